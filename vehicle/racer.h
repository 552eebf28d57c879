// The computer-driven racer truck: its driving decisions on the road network, its laps and finish,
// and the glide along the road without physics while no camera is near.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>

#include "engine/math.h"
#include "vehicle/racer_game.h"

// A racer's distance: the float dot product's root, taken in double (the driver's choices and the
// glide measure with it).
inline double racer_length(const T_Vector& v) { return std::sqrt(double(dot(v, v))); }

struct _Car_V;
class _Road;
class vrNode;

// Below this speed (m/s) the driver counts its truck as standing.
constexpr double kStuckSpeed = 2.0;
// An overturned truck that has lain still (below the stuck watch's speed) this long is put back on
// the road; backing out cannot right it.
constexpr double kLyingSeconds = 5.0;

// A racing truck that stays within this reach (m) of one place this long (s) is wedged, and is put
// back on the road as an overturned one is.
constexpr double kWedgedReach = 5.0;
constexpr double kWedgedSeconds = 40.0;

// Gear requests a driver writes.
constexpr int16_t kGearReverse = 10000;
constexpr int16_t kGearFirst = 10002;

// The rival drives its physics model through the model's step (which the racer takes over); the
// truck that carries it overrides the hooks that act on the truck rather than on the bare model.
class AIVehicle {
public:
    // The model is not owned; its step is the racer's from now on.
    AIVehicle(_Car_V* model, const RacerRecord& record, int32_t racerIndex);
    AIVehicle(const AIVehicle&) = delete;
    AIVehicle& operator=(const AIVehicle&) = delete;
    virtual ~AIVehicle();

    // One driving decision and exactly one step of the physics model.
    void steer_step();
    // The frame: zones, road, laps, level of detail, the glide; then the truck's frame
    // (run_truck_frame), which follows the glide's reference pose while gliding.
    void run();
    // The frame of a driver whose truck is always simulated and whose laps are counted for it (the
    // computer's driver of the player's truck): the road it is on, and the put-back once it has
    // lain overturned.
    void keep_on_road();
    // The last lap done: on to the truck's own bay of the depot at the finished pace.
    void finish();
    // The race start.
    void start() {
        driveMode = 1;
        raceState = 1;
    }

    // Hooks on the truck. The defaults act on the bare model: the frame is the model's step, the
    // glide places the model itself and reports no contacts.
    virtual void run_truck_frame();
    virtual void set_control_mode(int mode);
    // Control mode 2: the truck follows this pose.
    virtual void follow_reference(const T_Matrix& pose);
    virtual void hand_back(const T_Vector& velocity);
    // The moving box's contact flags this frame.
    virtual uint32_t contact_flags() const { return contactFlags; }
    // The computer racer blocking this one in the glide (its racer index), or -1.
    virtual int32_t blocking_racer() const { return -1; }
    // Whether the moving box reports something attached (a glide may not end then).
    virtual bool attached() const { return false; }
    // Puts the overturned truck back on its wheels at `pose` (upright on the road, facing along it)
    // in `space`; false when the place is taken. The default places the bare model there.
    virtual bool put_back_on_road(vrNode* space, const T_Matrix& pose);

    _Car_V* model;
    RacerRecord record;
    int32_t racerIndex;
    bool removed = false;  // a zone took it out: its owner deletes it
    uint32_t contactFlags = 0;

    // The driver's state (the model's part).
    _Road* road = nullptr;
    int32_t driverSection = 0;
    int32_t stuckArmed = 0;
    double roadOffset = 0.0;
    double prevRoadOffset = 0.0;
    double speedFactor = 1.0;
    double driveTimer = 0.0;
    T_Vector heading;
    int32_t driveMode = 0;  // 0 stopped, 1 driving, 2 backing out, 3 turning back
    double lyingTime = 0.0;  // how long the truck has lain overturned and still, seconds
    T_Vector lyingAt;        // where it lay the frame before
    double wedgedTime = 0.0;  // how long it has raced without getting away from wedgedAt, seconds
    T_Vector wedgedAt;

    // The truck's part.
    _Road* roadPath = nullptr;
    int32_t roadSection = 0;
    int32_t branchChosen = 0;
    int32_t kinematic = 0;
    uint32_t branchType = 0;
    int32_t wasKinematic = 0;
    T_Vector positionHistory[3];
    T_Vector referenceHistory[3];
    int32_t raceState = 0;  // 0 waiting, 1 racing, 4 finished
    double pace = 15.0;
    double side = 1.0;
    T_Matrix reference;  // the pose the glide moves
    double frameRoadOffset = 0.0;
    T_Vector frameRoadPoint;
    // Where along its route the truck last drove on the road: its path and section there. A put-back
    // goes onto the route from here, not onto whichever stretch lies nearest: where the route passes
    // a place twice the nearest may be the pass it drove long before. A stretch the truck turns up on
    // without having driven there (a put-back elsewhere) becomes its place once it has driven on it
    // for a while (the rejoin run).
    // Each is read only while the room it was found from (by name) still holds it.
    _Road* reachedPath = nullptr;
    int32_t reachedSection = 0;
    T_Vector reachedAt;       // where the truck stood then
    std::string reachedRoom;  // the room it stood in
    _Road* rejoinPath = nullptr;
    int32_t rejoinSection = 0;
    std::string rejoinRoom;
    double rejoinRun = 0.0;

private:
    void count_laps();
    void find_road(const T_Matrix& pose);
    // Follows the truck's place along its route with this frame's road.
    void follow_route(const T_Matrix& pose);
    // The route's point nearest the truck within reach of the place it last drove on the road, the
    // road's direction there and the room that holds it; null, with both left as they are, without
    // such a place.
    vrNode* route_point(const T_Matrix& pose, T_Vector& point, T_Vector& along) const;
    // The same point and direction without the room; false without such a place.
    bool pass_point(const T_Matrix& pose, T_Vector& point, T_Vector& along) const;
    // Puts the truck back on the road at its route's point (the put-back); true when it did.
    bool set_on_route(const T_Matrix& pose);
    // A gliding truck off the road of its pass is put back on it rather than glided across the land.
    void set_down_on_its_pass(const T_Matrix& pose);
    void choose_detail(const T_Matrix& pose);
    void glide(const T_Matrix& pose);
    // Puts the truck back on the road once it has lain overturned or wedged long enough; true when
    // it did.
    bool watch_lying(const T_Matrix& pose);
    // The direction of the road at the truck's section of it (a negative section number n stands for
    // section -1 - n); nothing without a road.
    T_Vector road_direction(const T_Matrix& pose) const;
};

// The racer that drives a model, or null (the model's step finds its driver through it).
AIVehicle* racer_of(const _Car_V* model);
