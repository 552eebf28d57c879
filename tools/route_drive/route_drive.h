// The generator's truck driven round the circuit on the route's own ground, headless: fixed 20 ms
// steps, automatic gearbox, throttle up to 50 km/h, steered towards the centre line, with the view
// on the truck so that world parts load ahead of it as in the game.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/math.h"
#include "engine/task.h"

struct _Car_V;
class vrNode;
class _TrashBox;

namespace route_drive {

// What the drive shows of one moment.
struct Report {
    double time = 0;
    T_Vector position;
    float speed_kmh = 0;
    int gear = 0;
    std::string room;
    int surface[4] = {};   // surface type under each wheel, 0 where none
    int hanging[4] = {};
    float ride = 0;        // the shortest suspension of the wheels that touch (their height over the road)
    int touching = 0;      // wheels in contact
    bool submerged = false;
    double progress = 0;   // metres along the centre line since the start
};

// Where a trash box lies.
struct BoxReport {
    int type = 0;
    T_Vector position;
    float sink = 0;  // how far its deepest corner lies in what is below it (0 when none does)
    float v2 = 0, w2 = 0;
    bool resting = false;
    bool asleep = false;  // its task has stopped
};

class Drive {
public:
    // Reads truck.ini, the technical data and the circuit from the working directory, and stands
    // the trucks one behind the other from the route's start pose, 15 m apart; hifi 2 or 3 chooses
    // the body placing. The view rides on the first. One truck meets the world parts as the view
    // asks for them; several have every part in place from the start, since a part dropped behind
    // the first would go from under the others.
    explicit Drive(int hifi = 3, int trucks = 1);
    ~Drive();
    Drive(const Drive&) = delete;
    Drive& operator=(const Drive&) = delete;

    // One step: drive(), the boxes' tasks, then view().
    void step();
    // Every truck's controls and its model's step.
    void drive();
    // The view follows the first truck from behind, room by room; the tests where it stands ask
    // for the parts ahead.
    void view();

    Report report(int truck = 0) const;
    double time() const { return steps_ * 0.02; }
    double lap_length() const;
    int trucks() const { return int(trucks_.size()); }
    _Car_V& car(int truck = 0) { return *trucks_[size_t(truck)].car; }

    // Controls: the speed the throttle holds (km/h), and the brake held instead of driving.
    float target_kmh = 50.0f;
    bool braking = false;

    // How far along the centre line from the start the road climbs most steeply in the driving
    // direction, and that climb's grade (rise over run).
    double steepest_climb(double* grade = nullptr) const;
    // The rooms the first truck has been in, in order, each change once; and the route's rooms in
    // the order the road enters them from the start.
    const std::vector<std::string>& rooms() const { return rooms_; }
    std::vector<std::string> room_order() const;
    // The rooms the centre line passes through from the start, round to the start room again.
    std::vector<std::string> centre_line_rooms() const;
    // How far the centre line rises from its lowest point to its highest.
    double road_rise() const;
    // Whether a room belongs to a world part rather than the route's own scene.
    bool in_world_part(const vrNode* room) const;

    // Trash boxes: n of the technical data's kinds in turn, their feet 2 m above the start straight
    // ahead of the trucks, three abreast in rows 3 m apart.
    void drop_boxes(int n);
    // One box of a kind with its model's foot at `foot`, falling from there; null when refused.
    _TrashBox* drop_box(int type, const T_Vector& foot);
    // Box k lifted to fall again from `foot`, still, and awake.
    void redrop_box(int k, const T_Vector& foot);
    // One tick of the boxes' tasks alone.
    void run_boxes() { tasks_.run(); }
    int boxes() const { return int(boxes_.size()); }
    _TrashBox& box(int k) { return *boxes_[size_t(k)]; }
    BoxReport box_report(int k) const;
    bool boxes_asleep() const;
    // A point of the centre line `metres` ahead of the start, `across` to its right, on the road.
    T_Vector on_start_straight(float metres, float across) const;

private:
    struct World;
    struct Truck {
        std::unique_ptr<_Car_V> car;
        size_t station = 0;  // nearest station of the centre line
        double progress = 0;
    };
    std::unique_ptr<World> world_;
    std::vector<Truck> trucks_;
    mutable TaskManager tasks_;  // asking for a task's requests walks its queue
    std::vector<std::unique_ptr<_TrashBox>> boxes_;
    size_t start_station_ = 0;
    long steps_ = 0;
    std::vector<std::string> rooms_;
    vrNode* view_room_ = nullptr;  // the room the view stands in, and where
    T_Vector eye_;

    void steer(Truck& truck);
    void follow_progress(Truck& truck);
};

// The command line: route_drive <world> [--seconds N] [--hifi 0..3] [--boxes N]; prints the track
// every 0.1 s and a summary; with boxes, the truck stands braked while they fall, and where each
// comes to rest. Answers the exit status.
int main(int argc, char** argv);

}  // namespace route_drive
