// The route drive: the circuit and its world parts loaded as the game loads them, the truck model on
// the scene's ground, and a driver that holds the speed and follows the centre line.
#include "tools/route_drive/route_drive.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "collision/contact_queries.h"
#include "collision/named_trees.h"
#include "collision/scene_car_world.h"
#include "collision/trash_box.h"
#include "display/device.h"
#include "engine/diagnostics.h"
#include "engine/name_registry.h"
#include "physics/car_v.h"
#include "physics/sim_time.h"
#include "physics/tech_data.h"
#include "scene/module.h"
#include "scene/module_loading.h"
#include "scene/names.h"
#include "scene/node_test.h"
#include "scene/scene_appl.h"
#include "scene/scene_services.h"
#include "scene/viewer.h"
#include "scene/world_part.h"
#include "tools/worldgen/routes/places.h"
#include "tools/worldgen/routes/route.h"
#include "tools/worldgen/routes/track.h"
#include "tools/worldgen/worldgen.h"

using namespace carm;

namespace route_drive {

namespace {

// The command line turns seconds into steps with its own 0.02, so the two must change together.
constexpr uint16_t kStepMs = 20;
// Where the view stands: this far behind the first truck and this high above it.
constexpr float kViewBehind = 10.0f, kViewAbove = 3.0f;

// The module-request records of the tests at the view ask the loader for a world part.
void request_part(const vrEventRecord* record, void* loader) {
    char name[32];
    // The untyped pointer is the loader that view() passes along with this callback; the cast
    // holds for no other caller.
    if (record && module_request_name(*record, name)) static_cast<LoaderThread*>(loader)->post(name);
}

T_Vector to_vector(const worldgen::Vec3& v) { return T_Vector(float(v.x), float(v.y), float(v.z)); }

}  // namespace

// The channel of the drive: its module list, the viewer that stands on the truck, the loader.
struct Drive::World : WorldPartChannel {
    ModuleList list;
    vrModule* module_route = nullptr;
    // Declared after the module list, so it is also destroyed before it.
    LoaderThread loader;
    // The generator's own circuit: its centre line, rooms and world parts.
    const worldgen::Route route{worldgen::circuit_plan(), worldgen::kDefaultSeed};
    // Bound to the route above, which must therefore stay declared first.
    const worldgen::Track& track = route.track();
    const worldgen::SceneVariant scene{"circ", false};

    ModuleList& modules() override { return list; }
    // Null until the circuit is loaded, so callers have to check it before use.
    vrViewer* viewer() override { return module_route ? module_route->viewer() : nullptr; }
    void moduleChanged(vrModule* part) override {
        // The new part is linked before its rooms are set up. The constructor calls this itself
        // for the parts it loads directly.
        dl_module_link(*this, part);
        run_room_setups(part);
    }
    ~World() override {
        // The loader was started on this channel, so it has to stop before the modules it works
        // with are cleared.
        loader.stop();
        list.clear();
        name_registry().purge();
    }
};

// The clock, texture format, configuration and truck geometry are set up before anything is
// loaded. The circuit follows, its names are resolved and its rooms set up, and only then are the
// trucks placed in them.
Drive::Drive(int hifi, int trucks) : world_(std::make_unique<World>()) {
    sim_time::set_fixed_step(kStepMs);
    sim_time::reset_clock(0.0);
    select_texture_format(1, 0);
    LoadGameConfig();
    LoadTechGeometry("TECH%d");
    install_scene_car_world();

    World& w = *world_;
    w.module_route = load_b3d(w.list, "circuit\\", "circ.b3d", "circ.res", ModuleLoadOptions{});
    if (const char* unresolved = scene_resolve()) internal_error("Unresolved name ", unresolved);
    run_room_setups(w.module_route);
    vrViewer* viewer = w.viewer();
    vrNode* start = w.module_route->findObject(worldgen::kStartSpace);
    if (!viewer || !viewer->room || !start) internal_error("route_drive: ", "the route has no start pose");
    T_Matrix pose;
    get_space_world_matrix(start, pose);
    // Parts are requested only around the view, which follows the first truck. Other trucks could
    // reach rooms that were never asked for, so with several trucks every part is loaded now and
    // the loader is not started.
    if (trucks > 1) {
        for (int k : w.route.summary().room_order) {
            // Rooms that belong to the circuit module itself are loaded already.
            if (!w.route.in_world_part(k)) continue;
            const std::string part = w.route.part_module(k, w.scene);
            vrModule* loaded = load_b3d(w.list, ".\\", (part + ".b3d").c_str(), (part + ".res").c_str(),
                                        ModuleLoadOptions{});
            if (const char* unresolved = scene_resolve()) internal_error("Unresolved name ", unresolved);
            w.moduleChanged(loaded);
        }
    } else {
        w.loader.start(w);
    }
    // The zero point for distances along the lap in steepest_climb() and on_start_straight().
    start_station_ = w.track.nearest(pose.row[3].x, pose.row[3].y, nullptr);

    for (int k = 0; k < trucks; ++k) {
        T_Matrix at = pose;
        // Row 1 is the heading, so the trucks queue backwards from the start: the third, k = 2,
        // stands 30 m behind the first.
        at.row[3] -= pose.row[1] * (15.0f * float(k));
        // A truck further back may stand in another room, found by walking from the start pose to
        // its place.
        vrNode* room = FindTreeCollision(static_cast<vrNode*>(viewer->room), pose.row[3], at.row[3]);
        Truck t;
        t.car = std::make_unique<_Car_V>(room, at, car_settings.tech_number);
        t.car->set_mode(hifi);
        t.car->input.analog_pedals = 1;
        t.car->input.analog_steering = 1;
        t.car->input.attached_to_viewer = k == 0;  // the view is on the first truck
        // Each truck starts from its own nearest station, so its progress counts from where it
        // stands and not from the first truck.
        t.station = w.track.nearest(at.row[3].x, at.row[3].y, nullptr);
        trucks_.push_back(std::move(t));
    }
    rooms_.push_back(car().space_node ? car().space_node->name() : "");
}

Drive::~Drive() {
    // Trucks and boxes stand in the world's rooms and go before it. The task list holds plain
    // pointers to the boxes, so each is taken off the list before it is freed.
    trucks_.clear();
    for (auto& b : boxes_) tasks_.remove(b.get());
    boxes_.clear();
    world_.reset();
    // These hooks are not members and would outlive the drive if they were not taken back here.
    set_car_world(nullptr);
    remove_room_setup(collision_room_setup);
}

double Drive::lap_length() const { return world_->track.length(); }

std::vector<std::string> Drive::centre_line_rooms() const {
    const auto& st = world_->track.stations();
    std::vector<std::string> names;
    // The bound is inclusive, so the walk ends on the station it began with. A lap through rooms A
    // and B gives A, B, A, with neighbouring repeats folded into one.
    for (size_t n = 0; n <= st.size(); ++n) {
        const auto& c = st[(start_station_ + n) % st.size()].centre;
        const std::string name = world_->route.room_name(world_->route.rooms().room_of(c.x, c.y), world_->scene);
        if (names.empty() || names.back() != name) names.push_back(name);
    }
    return names;
}

// The difference between the highest and lowest points, not the sum of the climbs.
double Drive::road_rise() const { return world_->route.summary().max_height - world_->route.summary().min_height; }

// A room counts as a world part's when its owner is not the circuit module; a null room gives
// false.
bool Drive::in_world_part(const vrNode* room) const { return room && room->owner != world_->module_route; }

std::vector<std::string> Drive::room_order() const {
    std::vector<std::string> names;
    for (int k : world_->route.summary().room_order) names.push_back(world_->route.room_name(k, world_->scene));
    return names;
}

// Relies on truck.station being current, which follow_progress() sees to after each step. The
// search for the target starts there.
void Drive::steer(Truck& truck) {
    _Car_V& car = *truck.car;
    const auto& st = world_->track.stations();
    const T_Vector p = row(car.body_matrix, 3);
    // Pure pursuit: a point of the centre line some way ahead, further at speed.
    const float ahead = 12.0f + 0.6f * std::fabs(car.speed_forward);
    size_t i = truck.station;
    // At 10 m/s the target is the first station at least 12 + 6 = 18 m away, measured flat. The
    // search covers one lap at most; if nothing is far enough, it comes back to the truck's own
    // station.
    for (size_t n = 0; n < st.size(); ++n, i = (i + 1) % st.size()) {
        const T_Vector c = to_vector(st[i].centre);
        if (std::hypot(c.x - p.x, c.y - p.y) >= ahead) break;
    }
    // In the truck's frame y points ahead and x to the right, hence the minus sign below. A target
    // straight ahead gives angle 0, and one as far left as ahead gives about 0.79 rad.
    const T_Vector to = turn(car.body_matrix_inv, to_vector(st[i].centre) - p);
    const float angle = std::atan2(-to.x, to.y);  // left positive
    // The gain of 1.5 reaches full lock when the angle is two thirds of kMaxSteerAngle; beyond
    // that it is clamped.
    car.input.steering = std::clamp(1.5f * angle / kMaxSteerAngle, -1.0f, 1.0f);

    const float kmh = car.speed_forward * 3.6f;
    // The throttle is all or nothing. Above the target speed the truck only coasts, as the brake
    // is used for standing still alone.
    car.input.throttle_axis = !braking && kmh < target_kmh ? 1.0f : 0.0f;
    car.input.brake_axis = braking ? 1.0f : 0.0f;
}

void Drive::follow_progress(Truck& truck) {
    const auto& st = world_->track.stations();
    const T_Vector p = row(truck.car->body_matrix, 3);
    const size_t now = world_->track.nearest(p.x, p.y, nullptr);
    const double L = world_->track.length();
    // Station distances start again at zero each lap. On a 1000 m lap, going from 995 to 5 gives
    // -990, which becomes +10; backing over the line gives +990, which becomes -10. This holds
    // while a step moves the truck less than half a lap.
    double d = st[now].s - st[truck.station].s;
    if (d > L / 2) d -= L;
    if (d < -L / 2) d += L;
    truck.progress += d;
    truck.station = now;
}

// The order matters: the trucks move first, then the boxes' tasks run, and the view comes last
// because it follows where the truck ended up.
void Drive::step() {
    drive();
    tasks_.run();
    view();
}

void Drive::drive() {
    // The clock advances once per step, however many trucks there are. Each truck is steered
    // before it runs, so it uses the inputs meant for this step, and its station is updated
    // afterwards for the next.
    sim_time::tick();
    for (Truck& t : trucks_) {
        steer(t);
        t.car->run();
        follow_progress(t);
    }
    ++steps_;
}

void Drive::view() {
    World& w = *world_;
    _Car_V& car = this->car();
    // Only changes of room are recorded, so a room entered again later is listed again.
    if (car.space_node && (rooms_.empty() || rooms_.back() != car.space_node->name()))
        rooms_.push_back(car.space_node->name());
    vrViewer* viewer = w.viewer();
    if (!viewer) return;
    // The camera follows the first truck from behind and above, as the game's chase view does, and
    // moves from room to room through the doors it passes.
    T_Vector back = row(car.body_matrix, 1);
    // Flattened before it is made a unit vector, so that the eye stays 10 m behind horizontally on
    // a slope too.
    back.z = 0;
    back = carm::unit(back) * -kViewBehind;
    const T_Vector eye = row(car.body_matrix, 3) + back + T_Vector(0, 0, kViewAbove);
    // On the first call the walk starts from the truck, whose room is known; the eye behind it may
    // already be in another one. Later calls start from the last eye position.
    if (!view_room_) {
        view_room_ = car.space_node;
        eye_ = row(car.body_matrix, 3);
    }
    vrNode* moved = FindTreeCollision(view_room_, eye_, eye);
    // When the walk finds no room, the last one is kept.
    if (moved) view_room_ = moved;
    eye_ = eye;
    viewer->room = view_room_;
    // With several trucks the loader was never started, so there is nothing to ask or wait for.
    if (trucks_.size() > 1) return;  // every part is in place
    // The tests at the view ask for the parts ahead. A part being read is waited for, so that the
    // same drive always meets the same world.
    visit_tests_at_point(view_room_, eye_, request_part, &w.loader);
    while (w.loader.busy()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The index is not checked, so it must be below the number of trucks.
Report Drive::report(int truck) const {
    const Truck& t = trucks_[size_t(truck)];
    const _Car_V& car = *t.car;
    Report r;
    r.time = time();
    r.position = row(car.body_matrix, 3);
    r.speed_kmh = car.speed_forward * 3.6f;
    r.gear = car.gear;
    r.room = car.space_node && car.space_node->name() ? car.space_node->name() : "";
    r.ride = 1e9f;
    for (int i = 0; i < 4; ++i) {
        const Ground& g = car.ground[i];
        r.hanging[i] = car.wheel_airborne[i];
        // The surface type is passed on only for a touching wheel whose surface is present and of
        // kind 1; everything else reads as 0.
        r.surface[i] = g.contact && g.surface.present && g.surface.kind == 1 ? g.surface.type : 0;
        if (!g.contact) continue;
        ++r.touching;
        // The contact point's height in the truck's own frame, so that the truck's tilt doesn't
        // distort the measure.
        const float below = point_through(car.body_matrix_inv, g.point).z;
        // The smallest value over the touching wheels counts. A wheel point at 1.0, hmin of -0.2,
        // radius 0.5 and ground at 0.1 give 1.0 - 0.2 - 0.5 - 0.1 = 0.2 m.
        r.ride = std::min(r.ride, car.wheel_points[i].z + car.hmin[i] - car.wheel_radius[i] - below);
    }
    // Replaces the large starting value when no wheel touches; touching tells this 0 from a
    // measured one.
    if (r.touching == 0) r.ride = 0;
    r.submerged = car.submerged != 0;
    r.progress = t.progress;
    return r;
}

// Answers how far past the start the steepest rise begins, and its slope through grade unless that
// is null. Descents are ignored, and the span from the last station back to the first is included.
double Drive::steepest_climb(double* grade) const {
    const auto& st = world_->track.stations();
    size_t best = 0;
    double steepest = 0;
    for (size_t i = 0; i < st.size(); ++i) {
        const auto& a = st[i];
        const auto& b = st[(i + 1) % st.size()];
        const double run = std::hypot(b.centre.x - a.centre.x, b.centre.y - a.centre.y);
        // Two stations at the same place count as level, which avoids a division by zero.
        const double slope = run > 0 ? (b.centre.z - a.centre.z) / run : 0;
        if (slope > steepest) steepest = slope, best = i;
    }
    if (grade) *grade = steepest;
    const double L = world_->track.length();
    // fmod keeps the sign of its argument, so whole laps are added first. With a 1000 m lap, a
    // climb at 100 and the start at 900, -800 + 2000 = 1200 leaves 200 m.
    return std::fmod(st[best].s - st[start_station_].s + 2 * L, L);
}

// Positive values of across lie to the right of the centre line, negative ones to the left.
T_Vector Drive::on_start_straight(float metres, float across) const {
    const auto& st = world_->track.stations();
    const double L = world_->track.length();
    // Distance from the start station in driving direction, at least 0 and less than a lap.
    auto ahead = [&](size_t i) {
        double d = st[i].s - st[start_station_].s;
        return d < 0 ? d + L : d;
    };
    // The span of the centre line that holds the point, and the point within it.
    size_t i = start_station_;
    for (size_t n = 0; n + 1 < st.size(); ++n) {
        const size_t j = (i + 1) % st.size();
        if (ahead(j) > metres || j == start_station_) break;
        i = j;
    }
    const size_t j = (i + 1) % st.size();
    double span = ahead(j) - ahead(i);
    // The span that ends at the start station runs from, say, 990 back to 0; adding the 1000 m lap
    // makes it 10.
    if (span <= 0) span += L;
    // The clamp keeps the point on the span: negative metres give the start station itself.
    const float t = float(std::clamp((metres - ahead(i)) / span, 0.0, 1.0));
    const T_Vector centre = to_vector(st[i].centre) * (1 - t) + to_vector(st[j].centre) * t;
    const T_Vector right = to_vector(st[i].right) * (1 - t) + to_vector(st[j].right) * t;
    return centre + right * across;
}

void Drive::drop_boxes(int n) {
    // At least 1, so that the remainder below never divides by zero.
    const int kinds = std::max(1, int(trash_box_count));
    for (int k = 0; k < n; ++k) {
        // Rows of three, 3 m apart from 20 m on, at 2.5 m left, centre and 2.5 m right. Box 4
        // lands in the second row, at 23 m on the centre line.
        const T_Vector foot = on_start_straight(20.0f + 3.0f * float(k / 3), 2.5f * float(k % 3 - 1));
        drop_box(k % kinds, foot + T_Vector(0, 0, 2));
    }
}

_TrashBox* Drive::drop_box(int type, const T_Vector& foot) {
    World& w = *world_;
    vrViewer* viewer = w.viewer();
    vrNode* start = static_cast<vrNode*>(viewer->room);
    vrNode* room = FindTreeCollision(start, row(car().body_matrix, 3), foot);
    // The type is padded to two digits: type 3 looks for trash_box0203 in the circuit module.
    char model_name[40];
    std::snprintf(model_name, sizeof model_name, "trash_box02%02d", type);
    vrNode* model = w.module_route->findObject(model_name);
    const T_Matrix at = translation(foot);
    _TrashBox* box = _TrashBox::construct_sender(model_name, model, room ? room : start, at, type);
    if (!box) return nullptr;
    // The list owns the box and the task list only points to it, so whoever removes a box must
    // take it off the task list first.
    boxes_.emplace_back(box);
    tasks_.add(box);
    // The set-up put it on the ground; it is dropped from where it was asked for.
    redrop_box(boxes() - 1, foot);
    return box;
}

void Drive::redrop_box(int k, const T_Vector& foot) {
    _TrashBox& box = *boxes_[size_t(k)];
    box.set_velocity(T_Vector());
    box.set_angular_velocity(T_Vector());
    // The foot is a place for the model's node while the pose is that of the body, so body_to_node
    // is applied first.
    box.set_pose(box.item_space, box.body_to_node * translation(foot));
    box.save_previous();
    box.get_state();
    box.resting = 0;
    box.contact_flags = 0;
    // A sleeping box has no request and would hang where it was put, so one is posted. A box that
    // already has one gets no second.
    if (tasks_.count_requests(&box) == 0) box.post(1);
}

// Asleep means that no task is running and no request is waiting; with no boxes at all the answer
// is true.
bool Drive::boxes_asleep() const {
    for (const auto& b : boxes_)
        if (b->task_running || tasks_.count_requests(b.get())) return false;
    return true;
}

BoxReport Drive::box_report(int k) const {
    const _TrashBox& b = *boxes_[size_t(k)];
    BoxReport r;
    r.type = b.type;
    r.position = row(b.matrix, 3);
    r.v2 = len2(b.velocity);
    r.w2 = len2(b.angular_velocity);
    r.resting = b.resting != 0;
    r.asleep = !b.task_running && tasks_.count_requests(boxes_[size_t(k)].get()) == 0;
    // Each corner against what lies under it, the box itself aside.
    for (int i = 0; i < b.active_count(); ++i) {
        // The probe runs from 0.5 m above the corner to 0.5 m below it, so it can still meet a
        // surface the corner has sunk into. A corner that meets nothing adds nothing.
        const T_Vector c = point_through(b.matrix, b.active_points()[i]);
        vrCollision rec;
        if (!WalkTreeForContact2(b.item_space, c + T_Vector(0, 0, 0.5f), c - T_Vector(0, 0, 0.5f), rec, b.ownerTag))
            continue;
        // Depth along the contact normal. Over flat ground at height 0, a corner at -0.004 gives
        // 0.004, while one at 0.1 gives -0.1 and cannot raise a maximum that is already 0.
        r.sink = std::max(r.sink, dot(rec.contactPoint - c, rec.contactNormal));
    }
    return r;
}

}  // namespace route_drive
