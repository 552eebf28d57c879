// The race and replay scenes' factories of announced objects: a truck or the start light (900)
// and a trash box (903); and the trash-box maker (the collision layer's boxes unless another is
// installed).
#pragma once

#include <cstdint>

#include "engine/math.h"

class Task;
class vrNode;
class vrSceneAppl;
struct Announcement;

struct RaceTrashCalls {
  // A trash box of a kind from its node in the scene; owned by this station when `owned` is 1;
  // `placement` is the announced pose of a received copy, null for the station's own.
  Task* (*make_trash_box)(vrSceneAppl* scene, vrNode* node, int kind, int owned, const T_Matrix* placement) = nullptr;
  // Clears collision flag 4 of a received copy in the replay scene.
  void (*clear_collision_flag)(Task* box, int flag) = nullptr;
};
RaceTrashCalls& race_trash_calls();

// Where the factories make their objects and what they do there.
struct RemoteScene {
  vrSceneAppl* scene = nullptr;
  bool raceScene = false;    // the light's state word is set only there
  bool replayScene = false;  // received objects do not collide with the world's boxes there
};

// Further kinds of announced objects (900) that later layers make: the copy, or null when the
// announcement is none of theirs.
struct RemoteKindCalls {
  Task* (*make_copy)(const RemoteScene& where, const Announcement& a) = nullptr;
};
RemoteKindCalls& remote_kind_calls();

// The room an announcement names or, when this scene has none of that name (a recording made in
// another colour depth), the room holding the announced place; null when neither is found.
vrNode* announced_room(vrSceneAppl* scene, const Announcement& a);
// Announcement 900: a truck of a model whose class name matches, an object of a further kind, else
// the start light (once, while a viewer exists); null otherwise.
Task* make_remote_object(const RemoteScene& where, const Announcement& a);
// Announcement 903: a trash box of the animated-object node named; a bad kind is dropped with a
// warning (the announcement comes from outside).
Task* make_remote_trash(const RemoteScene& where, const Announcement& a);
