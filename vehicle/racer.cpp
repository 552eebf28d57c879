// The computer racer's frame: zones and the road it is on, its laps and finish, the level of detail
// by the camera's distance, and the glide along the road while it is not simulated.
#include "vehicle/racer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "collision/bump_random.h"
#include "collision/contact_queries.h"
#include "engine/frame_timing.h"
#include "engine/name_registry.h"
#include "physics/car_math.h"
#include "physics/car_v.h"
#include "physics/sim_time.h"
#include "scene/node.h"
#include "scene/roads/room_roads.h"
#include "scene/scene_services.h"
#include "vehicle/racer_rules.h"

namespace {

constexpr double kFarFromCamera = 100.0, kNearCamera = 50.0, kArrivalSeconds = 5.0;
constexpr double kGlidePace = 20.0, kFinishedPace = 5.0;
constexpr double kHandBackSpeed = 10.0;
// The world height of a truck's up axis below which it lies on its roof, for the glide.
constexpr float kOnItsRoof = -0.1f;

// Which racer drives which model: the model's step is the racer's while it lives.
std::vector<AIVehicle*>& racers() {
    // Never destroyed: a race still open at exit deletes its racers from the application's own
    // static destructor, which may run after a static list here would be gone.
    static auto* list = new std::vector<AIVehicle*>;
    return *list;
}

void racer_model_step(_Car_V& car) {
    if (AIVehicle* r = racer_of(&car)) r->steer_step();
    else car.run();
}
const _Car_V::RunEntry kRacerRunTable[1] = {&racer_model_step};

// How far along the route from the place where a truck last drove on the road it may be put back or
// take up the road again as its own: ahead as far as a truck that ran off could have got before it
// lay still or wedged, behind a back-out's length. A pass of the route driven long before, or one
// still to come, lies beyond them.
constexpr double kRouteAhead = 300.0, kRouteBehind = 50.0;
// Off the road's line by less than this (m), a truck drives on it.
constexpr double kOnTheRoad = 6.0;
// A truck that turns up on a stretch of road it did not drive to takes that stretch for its place
// once it has driven this far (m) along it.
constexpr double kRejoinRun = 150.0;

bool on_route(const _Road* path, uint32_t mask) { return path->typeMask == 0 || (path->typeMask & mask) != 0; }

// Whether a path is among the paths around a room: its own, or linked to them through a door.
bool path_around(const RoadList* network, const _Road* path) {
    if (!network || !path) return false;
    for (const _Road* p = network->first; p; p = p->nextInChain()) {
        if (p == path) return true;
        for (int32_t k = 0; k < p->startLinkCount; ++k)
            if (p->startLinks[k] == path) return true;
        for (int32_t k = 0; k < p->endLinkCount; ++k)
            if (p->endLinks[k] == path) return true;
    }
    return false;
}

// The room of that name, when it still holds a path kept from an earlier frame (or links to it);
// else null. Only then is the path read: a room's paths go with its world part. Where the route
// passes a place twice the passes may lie in rooms that overlap, so the room the truck stands in
// now need not be the one it drove in.
vrNode* room_around(const std::string& name, const _Road* path) {
    if (!path || name.empty()) return nullptr;
    auto* room = static_cast<vrNode*>(findObject(nullptr, name.c_str()));
    return room && path_around(room_road_list(room), path) ? room : nullptr;
}

const char* room_name(const _Car_V* car) {
    vrNode* room = car->space_node ? car->space_node->getRoot() : nullptr;
    return room && room->name() ? room->name() : "";
}

double section_length(const _Road* path, int32_t i) { return path->cumulative(i) - (i > 0 ? path->cumulative(i - 1) : 0.0); }

int32_t plain_section(const _Road* path, int32_t section) {
    return std::clamp(section < 0 ? -1 - section : section, 0, path->count() - 2);
}

// Visits the route's sections within the reaches of section `section` of `path` (which has one):
// ahead through the paths that begin where one ends, behind through those that end where one
// begins, each with the distance along the route from the first section's start to its own
// (negative behind). Stops when `visit` returns true, and then returns true.
template <class Visit>
bool walk_route(_Road* path, int32_t section, uint32_t mask, Visit visit) {
    struct Step {
        _Road* path;
        int32_t section;
        double along;
    };
    // Paths without length never use up a reach: the walk takes at most this many steps.
    int steps = 4096;
    std::vector<Step> todo{{path, section, 0.0}};
    while (!todo.empty() && steps-- > 0) {
        const Step s = todo.back();
        todo.pop_back();
        if (visit(s.path, s.section, s.along)) return true;
        const double end = s.along + section_length(s.path, s.section);
        if (s.along >= 0.0 && end <= kRouteAhead) {
            if (s.section + 2 < s.path->count()) todo.push_back({s.path, s.section + 1, end});
            else
                for (int32_t k = 0; k < s.path->endLinkCount; ++k) {
                    _Road* next = s.path->endLinks[k];
                    if (next->count() >= 2 && on_route(next, mask) && road_link_kind(next, s.path) == 2)
                        todo.push_back({next, 0, end});
                }
        }
        if (s.along <= 0.0 && s.along > -kRouteBehind) {
            if (s.section > 0) {
                todo.push_back({s.path, s.section - 1, s.along - section_length(s.path, s.section - 1)});
            } else {
                for (int32_t k = 0; k < s.path->startLinkCount; ++k) {
                    _Road* before = s.path->startLinks[k];
                    const int32_t last = before->count() - 2;
                    if (last >= 0 && on_route(before, mask) && road_link_kind(before, s.path) == 1)
                        todo.push_back({before, last, s.along - section_length(before, last)});
                }
            }
        }
    }
    return false;
}

// The distance along the route from one section to another within the reaches; false beyond them.
bool route_gap(_Road* from, int32_t fromSection, const _Road* to, int32_t toSection, uint32_t mask, double& gap) {
    return walk_route(from, fromSection, mask, [&](const _Road* p, int32_t i, double along) {
        if (p != to || i != toSection) return false;
        gap = along;
        return true;
    });
}

// The signed distance from a position to a road point where the road runs along `along`, left of
// the road positive, as the road search measures a truck's road offset.
double offset_from(const T_Vector& position, const T_Vector& point, const T_Vector& along) {
    const T_Vector d = position - point;
    const double distance = racer_length(d);
    return along.x * d.y - along.y * d.x < 0 ? -distance : distance;
}

bool in_room(const _Car_V* car, const char* name) {
    vrNode* room = car->space_node ? car->space_node->getRoot() : nullptr;
    return room && room->name() && std::strcmp(room->name(), name) == 0;
}

}  // namespace

RacerGame& racer_game() {
    static RacerGame game;
    return game;
}

AIVehicle* racer_of(const _Car_V* model) {
    for (AIVehicle* r : racers())
        if (r->model == model) return r;
    return nullptr;
}

AIVehicle::AIVehicle(_Car_V* model_, const RacerRecord& record_, int32_t racerIndex_)
    : model(model_), record(record_), racerIndex(racerIndex_) {
    racers().push_back(this);
    if (model) {
        model->run_table = kRacerRunTable;
        // The driver writes throttle and brake as analog values.
        model->input.analog_pedals = 1;
        model->input.analog_steering = 1;
        reference = model->body_matrix;
    }
}

AIVehicle::~AIVehicle() {
    auto& list = racers();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void AIVehicle::run_truck_frame() {
    // The bare model's glide has already placed it.
    if (model && !kinematic) model->run_table[0](*model);
}

void AIVehicle::set_control_mode(int) {}

void AIVehicle::follow_reference(const T_Matrix& pose) {
    _Car_V& car = *model;
    const double dt = car_frame_step();
    const T_Vector from = car.body_matrix.row[3];
    if (vrNode* moved = car.space_node ? FindTreeCollision(car.space_node, from, pose.row[3]) : nullptr)
        car.space_node = moved;
    car.velocity = dt > 0 ? (pose.row[3] - from) * float(1.0 / dt) : T_Vector();
    car.body_matrix = pose;
    car.body_matrix_inv.set_inverse(pose);
    car.speed_forward = dot(car.velocity, pose.row[1]);
    car.speed_abs = float(racer_length(car.velocity));
}

void AIVehicle::hand_back(const T_Vector& velocity) {
    // The glide stands a truck upright: a model frozen when it overturned takes it back, as the
    // truck's new pose step lets it once it is upright.
    if (model->parked) model->try_lift_off();
    model->velocity = velocity;
    model->angular_velocity = T_Vector();
}

bool AIVehicle::put_back_on_road(vrNode* space, const T_Matrix& pose) {
    _Car_V& car = *model;
    car.unpark();
    car.set_velocity(T_Vector());
    car.set_angular_velocity(T_Vector());
    car.place_on_ground(2, space, pose);
    car.select_gear1();
    return true;
}

bool AIVehicle::watch_lying(const T_Matrix& pose) {
    // The model freezes once it has overturned and nothing in the driver can right it: backing out
    // drives wheels that are off the ground. Lain still for a while, it is put back on the road as
    // the player's truck is, upright on the road line and facing along the route.
    // Still is judged by where it lies: a frozen model keeps the motion it froze with.
    const bool lying = model->parked && model->is_overturned();
    const float dt = car_frame_step();
    const bool moved = !(dt > 0) || racer_length(pose.row[3] - lyingAt) >= kStuckSpeed * dt;
    lyingAt = pose.row[3];
    // Wedged: racing, yet hardly away from one place for a long while, backing out again and again
    // (against a wall's end with another truck in the way, say); it too is put back on the road.
    if (raceState != 1 || racer_length(pose.row[3] - wedgedAt) > kWedgedReach) {
        wedgedAt = pose.row[3];
        wedgedTime = 0.0;
    } else if (dt > 0) {
        wedgedTime += dt;
    }
    const bool wedged = wedgedTime > kWedgedSeconds;
    if ((!lying || moved) && !wedged) {
        lyingTime = 0.0;
        return false;
    }
    if (!wedged) lyingTime += car_frame_step();
    if ((!wedged && lyingTime <= kLyingSeconds) || !roadPath) return false;
    lyingTime = 0.0;  // a place found taken is tried again after another while
    wedgedTime = 0.0;
    return set_on_route(pose);
}

bool AIVehicle::set_on_route(const T_Matrix& pose) {
    T_Vector at = frameRoadPoint;
    T_Vector along = road_direction(pose);
    vrNode* space = route_point(pose, at, along);
    along.z = 0;
    if (!(racer_length(along) > 0)) return false;
    T_Matrix upright;
    MakePoseMatrix(upright, at, float(-std::atan2(along.x, along.y)), 0, 0);
    if (!space && model->space_node) space = FindTreeCollision(model->space_node, pose.row[3], at);
    if (!put_back_on_road(space ? space : model->space_node, upright)) return false;
    stuckArmed = 0;
    if (driveMode == 2) driveMode = 1;
    return true;
}

void AIVehicle::set_down_on_its_pass(const T_Matrix& pose) {
    T_Vector at, along;
    if (raceState == 0 || !pass_point(pose, at, along)) return;
    if (std::hypot(pose.row[3].x - at.x, pose.row[3].y - at.y) < kOnTheRoad) return;
    // Off its road (it ran off while it was simulated), the glide would take it straight across
    // whatever lies between, at the road's height: through hills, and where the route comes by
    // again, onto another pass. A gliding truck is one no viewer is near (or one not yet back on
    // the road to be handed back): it is put back on its pass as an overturned truck is, and glides
    // on from there. With its place there taken it is simulated for the frame and tries again.
    kinematic = 0;
    set_control_mode(1);
    hand_back(T_Vector());
    set_on_route(pose);
}

void AIVehicle::count_laps() {
    // A lap counts in the finish room once the route's checkpoints are behind it: on a route with
    // checkpoints a road with code 7 (in the last one's room) has been passed since the last lap;
    // a route without any (the night city, the country) has only the finish room to reach.
    const int32_t due = race_last_checkpoint(racer_game().raceMode) > 0 ? 1 : 0;
    if (!in_room(model, "room_099") || raceState != 1 || !record.lastCheckpoint || *record.lastCheckpoint != due)
        return;
    *record.lastCheckpoint = 0;
    if (!record.lapsToGo || *record.lapsToGo <= 0) return;
    if (--*record.lapsToGo > 0) return;
    const RacerGame& game = racer_game();
    finish();
    const double time = (game.clock ? game.clock() : double(car_absolute_time())) - game.raceStartTime;
    if (record.finishTime) *record.finishTime = time;
    if (record.flags) *record.flags |= kRacerFinished;
    if (game.networkKind != 0 && game.sendFinish) game.sendFinish(record.index, float(time));
}

void AIVehicle::finish() {
    // On to its own bay of the depot, at the finished pace.
    raceState = 4;
    branchType = racerIndex >= 0 && racerIndex < 32 ? 1u << racerIndex : 0u;
    branchChosen = 0;
}

void AIVehicle::find_road(const T_Matrix& pose) {
    if (RoadList* network = room_road_list(model->space_node)) {
        set_current_racer(this);
        roadPath = road_find_nearest(network, pose, frameRoadOffset, roadSection, &frameRoadPoint, branchType,
                                     racer_choose_branch);
        set_current_racer(nullptr);
        if (roadPath && roadPath->roadCode == 7 && record.lastCheckpoint) *record.lastCheckpoint = 1;
        if (raceState == 4 && racer_route_ended(roadPath, roadSection, pose.row[3])) raceState = 0;
    } else {
        roadPath = nullptr;
    }
    follow_route(pose);
}

void AIVehicle::follow_route(const T_Matrix& pose) {
    if (!room_around(reachedRoom, reachedPath)) reachedPath = nullptr;
    if (!room_around(rejoinRoom, rejoinPath)) rejoinPath = nullptr;
    if (!roadPath || roadPath->count() < 2 || !on_route(roadPath, branchType) || !(std::fabs(frameRoadOffset) < kOnTheRoad))
        return;
    const int32_t section = plain_section(roadPath, roadSection);
    double gap = 0.0;
    bool reached = !reachedPath || route_gap(reachedPath, reachedSection, roadPath, section, branchType, gap);
    if (!reached) {
        // Off its own stretch, on another: that one is its place only once it has driven on along it.
        if (rejoinPath && route_gap(rejoinPath, rejoinSection, roadPath, section, branchType, gap)) rejoinRun += gap;
        else rejoinRun = 0.0;
        rejoinPath = roadPath;
        rejoinSection = section;
        if (rejoinRoom != room_name(model)) rejoinRoom = room_name(model);
        reached = rejoinRun > kRejoinRun;
    }
    if (!reached) return;
    reachedPath = roadPath;
    reachedSection = section;
    reachedAt = pose.row[3];
    if (reachedRoom != room_name(model)) reachedRoom = room_name(model);
    rejoinPath = nullptr;
    rejoinRun = 0.0;
}

vrNode* AIVehicle::route_point(const T_Matrix& pose, T_Vector& point, T_Vector& along) const {
    if (!pass_point(pose, point, along)) return nullptr;
    // The room behind the doors between where it last drove and that point.
    return FindTreeCollision(room_around(reachedRoom, reachedPath), reachedAt, point);
}

bool AIVehicle::pass_point(const T_Matrix& pose, T_Vector& point, T_Vector& along) const {
    if (!room_around(reachedRoom, reachedPath)) return false;
    const _Road* best = nullptr;
    int32_t bestSection = 0;
    double nearest = 0.0;
    T_Vector bestPoint;
    walk_route(reachedPath, reachedSection, branchType, [&](const _Road* p, int32_t i, double) {
        int32_t s = i;
        T_Vector q;
        road_section_distance(p, pose, s, &q);
        const double d = racer_length(q - pose.row[3]);
        if (!best || d < nearest) {
            best = p;
            bestSection = i;
            nearest = d;
            bestPoint = q;
        }
        return false;
    });
    if (!best) return false;
    T_Matrix at;
    at.row[3] = bestPoint;
    T_Vector direction;
    road_direction_at(best, direction, bestSection, at);
    if (!(racer_length(direction) > 0)) return false;
    point = bestPoint;
    along = direction;
    return true;
}

void AIVehicle::keep_on_road() {
    if (!model) return;
    const T_Matrix P = model->body_matrix;
    find_road(P);
    watch_lying(P);
}

void AIVehicle::choose_detail(const T_Matrix& pose) {
    const RacerGame& game = racer_game();
    // Where the rival is seen from: the race camera with the viewer's truck, or in a network game
    // every truck a viewer is attached to, each with its own position.
    RacerGame::ViewedTruck camera{game.camera, game.viewerTruck ? game.viewerTruck->velocity : T_Vector()};
    const RacerGame::ViewedTruck* from = &camera;
    size_t count = game.viewerTruck ? 1 : 0;
    if (game.networkKind != 0 && !game.viewed.empty()) {
        from = game.viewed.data();
        count = game.viewed.size();
    }
    bool glide;
    if (game.detailOverride > 0) {
        glide = true;
    } else if (game.detailOverride < 0) {
        glide = false;
    } else if (!kinematic) {
        bool far = racer_length(game.camera - pose.row[3]) >= kFarFromCamera;
        if (from != &camera) {
            far = true;
            for (size_t i = 0; i < count; ++i) far = far && racer_length(from[i].position - pose.row[3]) >= kFarFromCamera;
        }
        // A truck on its roof stays simulated until the lying watch, which only watches simulated
        // trucks, puts it back on its wheels: the glide steps in the truck's own axes, and with its
        // up axis pointing down the step toward the road's height carries it further away each
        // frame, faster than the glide rolls it upright (one on its side it stands up at once).
        glide = far && raceState != 0 && !(model->body_matrix.row[2].z < kOnItsRoof);
    } else {
        bool near = from == &camera && racer_length(game.camera - pose.row[3]) < kNearCamera;
        for (size_t i = 0; i < count && !near; ++i) {
            const T_Vector toViewer = from[i].position - pose.row[3];
            const double distance = racer_length(toViewer);
            near = distance < kNearCamera;
            if (!near && dot(toViewer, pose.row[1]) > 0 && distance > 0) {
                // The viewer's truck comes up from behind: near when it arrives within 5 s. Not
                // closing at all is not arriving.
                const T_Vector dv = from[i].velocity - model->velocity;
                const double closing = -dot(toViewer, dv) / distance;
                near = closing > 0 && distance / closing <= kArrivalSeconds;
            }
        }
        const T_Vector along = road_direction(pose);
        const double cosine = racer_length(along) > 0 ? dot(pose.row[1], along) / racer_length(along) : 0.0;
        glide = !((near || raceState == 0) && std::fabs(frameRoadOffset) < 4.0 * std::fabs(cosine) && !attached());
    }
    if (glide && !kinematic) {
        pace = kGlidePace;
        kinematic = 1;
        for (T_Vector& v : positionHistory) v = T_Vector();
        for (T_Vector& v : referenceHistory) v = T_Vector();
        side = (bump_random() & 1) ? 1.0 : -1.0;
        set_control_mode(2);
        reference = pose;
    } else if (!glide && kinematic) {
        kinematic = 0;
        set_control_mode(1);
        T_Vector motion = model->velocity;
        motion = racer_length(motion) > 1e-3 ? motion * float(1.0 / racer_length(motion)) : pose.row[1];
        hand_back(motion * float(kHandBackSpeed));
    }
}

T_Vector AIVehicle::road_direction(const T_Matrix& pose) const {
    T_Vector along;
    if (roadPath) road_direction_at(roadPath, along, roadSection < 0 ? -1 - roadSection : roadSection, pose);
    return along;
}

void AIVehicle::glide(const T_Matrix& pose) {
    const RacerGame& game = racer_game();
    const double dt = car_frame_step();
    double o = frameRoadOffset;
    T_Vector r = road_direction(pose);
    float roadHeight = frameRoadPoint.z;
    // Racing, it glides along the pass of its route it drives, not onto whichever road lies
    // nearest: where the route comes by a place again, that may be a pass driven long before or
    // one still to come.
    T_Vector passPoint, passAlong;
    if (raceState != 0 && pass_point(pose, passPoint, passAlong)) {
        o = offset_from(pose.row[3], passPoint, passAlong);
        r = passAlong;
        roadHeight = passPoint.z;
    }
    r = carm::turn(model->body_matrix_inv, r);  // into the truck's axes
    if (raceState == 0) {
        reference = pose;
        reference.row[3] += pose.row[0] * float(dt * o * r.y / 10.0);
    } else {
        double sideOffset = 0.0;
        const int32_t blocker = blocking_racer();
        if (blocker >= 0 && blocker >= game.humanCount) {
            side = blocker > racerIndex ? -1.0 : 1.0;
            sideOffset = side > 0 ? 3.0 : -3.0;
        }
        const double bonus = sideOffset;
        float first, second;
        T_Vector dir = r;
        if (racer_length(dir) > 0) dir.get_angles(first, second);
        else first = second = 1.5707963f;
        double yaw = first - 1.5707963;
        while (yaw > 3.1415926) yaw -= 2 * 3.1415926;
        while (yaw < -3.1415926) yaw += 2 * 3.1415926;
        const double pitch = 1.5707963 - second;
        const double lateral = std::clamp((o - sideOffset) / 10.0, -1.0, 1.0);
        double v = pace;
        const double d = racer_length(game.camera - pose.row[3]);
        const double viewerSpeed = game.viewerTruck ? racer_length(game.viewerTruck->velocity) : 0.0;
        if (pace < 6.0 && d < 500.0) v = std::max((500.0 - d) * viewerSpeed / 500.0, 8.0);
        if (d < 50.0) v = std::max(viewerSpeed, 8.0);
        v += bonus;
        T_Vector step;
        const double k = r.y;
        if (std::fabs(yaw) < 1.5707963)
            step = T_Vector(float(dt * lateral * v * k), float(dt * v * k), float((roadHeight - pose.row[3].z) * k));
        reference = pose;
        reference.row[3] += pose.row[0] * step.x + pose.row[1] * step.y + pose.row[2] * step.z;
        T_Matrix rz, rx;
        T_Matrix::rotation_z(rz, float(yaw * 2.0 * dt));
        T_Matrix::rotation_x(rx, float(pitch * 2.0 * dt));
        const T_Vector at = reference.row[3];
        reference.row[3] = T_Vector();
        reference = rx * rz * reference;
        // Roll back upright: the world's up in the truck's axes, its forward part dropped.
        T_Matrix inverse;
        inverse.set_inverse(reference);
        T_Vector u = carm::turn(inverse, T_Vector(0, 0, 1));
        u.y = 0;
        if (racer_length(u) > 1e-5) {
            u = u * float(1.0 / racer_length(u));
            double angle = std::acos(std::clamp(double(u.z), -1.0, 1.0));
            if (u.x < 0) angle = -angle;
            T_Matrix ry;
            T_Matrix::rotation_y(ry, float(angle * dt));
            reference = ry * reference;
        }
        reference.row[3] = at;
    }
    for (int i = 2; i > 0; --i) {
        positionHistory[i] = positionHistory[i - 1];
        referenceHistory[i] = referenceHistory[i - 1];
    }
    positionHistory[0] = model->body_matrix.row[3];
    referenceHistory[0] = reference.row[3];
    follow_reference(reference);
}

void AIVehicle::run() {
    if (!model || removed) return;
    const T_Matrix P = model->body_matrix;
    wasKinematic = kinematic;
    if (model->space_node) visit_tests_at_point(model->space_node->getRoot(), P.row[3], racer_zone_callback, this);
    if (removed) return;

    find_road(P);
    // The frame a truck is put back it stands on the road, no longer at P: the glide may take it from
    // the next frame's pose (from P it would glide on its roof).
    const bool putBack = !kinematic && watch_lying(P);
    if (!putBack) choose_detail(P);
    if (raceState == 4) pace = kFinishedPace;
    if (kinematic) set_down_on_its_pass(P);
    if (kinematic) glide(P);
    run_truck_frame();
    // The lap is counted where the frame's step has left the truck, as the race rules count the
    // player's after every truck's step: a rival and the player crossing into the finish room in the
    // same frame are stamped with the same time (counted from the pose before the step, a rival's
    // crossing was seen and stamped a frame after the player's would have been).
    if (!removed) count_laps();
}
