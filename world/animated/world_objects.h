// The route's own animated objects, made from its animated-object nodes ("anmobj" and a seven-digit
// id) when a scene that shows the route starts its tasks. The class in the id's first two digits
// says what a node becomes (class 2, the loose cargo, is the race's own):
//   3  a fire: a looping flame burns on top of the node's model, which stays where it stands;
//   4  a turning object: the node gives way to an animated call node that turns about its up axis;
//   5  a cruising object: the node's own placing space is flown round a circle about where the
//      route put it, each step a collision-tested move that stops at a contact and keeps its room.
// Every station and every replay computes the same pose from the scene's clock, so nothing of them
// goes over the network. Only the scene's first module is walked: a world part's rooms come and go,
// and its objects would go with them.
#pragma once

#include <cstdint>

#include "world/animated/animated_objects.h"

class vrNodeCall;
class vrSceneAppl;

// Animated-object classes of the route's own objects.
enum WorldObjectClass : int32_t { world_fire = 3, world_turning = 4, world_cruising = 5 };

// A turning object: turns about its up axis by `rate` radians a second from the pose its node gave.
class WorldTurning : public _AnmObject {
public:
    static constexpr int32_t kPriority = 100;
    WorldTurning(vrApplication* scene, vrNodeCall* node, float rate);
    void run() override;

    T_Matrix rest;     // the pose the node gave
    double angle = 0;  // turned so far
};

// A cruising object: its centre goes round a circle of `reach` metres about where its node stood,
// at `speed` metres a second, facing along its way.
class WorldCruising : public _MotionObject {
public:
    static constexpr int32_t kPriority = 100;
    WorldCruising(vrApplication* scene, vrNodeCall* node, float reach, float speed);
    ~WorldCruising() override;
    void run() override;
    // The pose at `time` seconds of the scene's clock.
    T_Matrix pose_at(double time) const;

    T_Matrix rest;
    float reach, speed;
};

// What the walk made.
struct WorldObjectCount {
  int fires = 0, turning = 0, cruising = 0;
};

// Makes the scene's fires, turning and cruising objects from the nodes of its first module. They are
// tasks of the scene, which deletes them with its tasks.
WorldObjectCount make_world_objects(vrSceneAppl* scene);
