// The computer driver's step: the road ahead, the traffic around, backing out, turning back, the
// steering toward and along the road and the speed from curves, drops, forks and tilt.
#include <algorithm>
#include <cmath>

#include "physics/car_math.h"
#include "physics/car_v.h"
#include "physics/sim_time.h"
#include "scene/roads/room_roads.h"
#include "vehicle/racer.h"
#include "vehicle/racer_rules.h"

namespace {

constexpr double kTopSpeed = 25.0, kReferenceSpeed = 20.0, kFinishedSpeed = 5.0;
constexpr double kCurveThreshold = 3.1415926 / 300.0;
constexpr double kSharpTurnUnit = 3.1415926 / 800.0;
constexpr double kLateralScale = 10.0;
constexpr double kTrafficBand = 9.0;
// A truck slower than this (m/s) stands: parked in its bay, once finished.
constexpr double kStandingSpeed = 0.5;
constexpr double kNearestAhead = 50.0;
constexpr float kLookAhead = 15.0f;

T_Vector racer_unit(const T_Vector& v) {
    const double l = racer_length(v);
    return l > 0 ? v * float(1.0 / l) : T_Vector();
}

// The gentle brake: what stops the truck softly, from its own load, grip and brakes.
double gentle_brake(const _Car_V& car) {
    if (car.gravity_accel < 0) return 0.0;
    double b = 0.0;
    for (int i = 0; i < 4; ++i)
        if (car.load_fraction[i] > 0 && car.brake_strength[i] > 0)
            b += car.gravity_accel * car.load_fraction[i] * car.mass * car.tyre_grip * 0.2 / car.brake_strength[i];
    return b;
}

// The query pose: at the truck, turned to its direction of travel (to its heading while it stands).
T_Matrix travel_pose(const _Car_V& car) {
    T_Vector along = car.velocity;
    if (racer_length(along) < 0.5) along = car.body_matrix.row[1];
    T_Matrix pose;
    if (racer_length(along) > 0) {
        float a, b;
        along.get_angles(a, b);
        T_Matrix rz, rx;
        T_Matrix::rotation_z(rz, a - 1.5707963f);
        T_Matrix::rotation_x(rx, -(b - 1.5707963f));
        pose = rx * rz;
    }
    pose.row[3] = car.body_matrix.row[3];
    return pose;
}

void run_model(_Car_V& car) { car.run(); }

struct Traffic {
    bool ahead = false, behind = false;
    T_Vector aheadRel, behindRel;
};

}  // namespace

void AIVehicle::steer_step() {
    _Car_V& car = *model;
    CarInput& in = car.input;
    const RacerGame& game = racer_game();
    const double frame = car_frame_step();
    double top = kTopSpeed * speedFactor, reference = kReferenceSpeed;
    const double lateralWindow = game.raceMode == 403 ? 9.0 : 10.0;
    const double curveGain = game.raceMode == 403 ? 0.1 : 2.0;
    const double speed = car.speed_forward;
    const double s = speed / 10.0;
    const double b0 = gentle_brake(car);
    const double load = car.get_engine_load();

    if (raceState == 4) top = reference = kFinishedSpeed;
    if (driveMode == 0 || raceState == 0) {
        in.throttle_axis = 0.0f;
        in.brake_axis = 1.0f;
        run_model(car);
        return;
    }
    const T_Matrix P = travel_pose(car);
    T_Matrix Q = P;
    Q.row[3] = P.row[3] + P.row[1] * kLookAhead;
    RoadList* network = room_road_list(car.space_node);
    if (!network) {
        in.throttle_axis = 0.0f;
        in.brake_axis = 1.0f;
        run_model(car);
        return;
    }

    set_current_racer(this);
    road = road_find_nearest(network, P, roadOffset, driverSection, nullptr, branchType, racer_choose_branch);
    set_current_racer(nullptr);
    if (raceState == 4 && racer_route_ended(road, driverSection, car.body_matrix.row[3])) driveMode = 0;
    if (driverSection < 0) driverSection = -1 - driverSection;
    T_Vector t;
    if (road) {
        heading = car.body_matrix.row[1];
        road_direction_at(road, t, driverSection, P);
    }

    // Traffic: the nearest truck ahead in the way, and the player coming up from behind to pass.
    Traffic traffic;
    double nearest = kNearestAhead;
    const T_Vector own = car.body_matrix.row[3];
    const double ownSpeed = racer_length(car.velocity);
    for (_Car_V* other : game.trucks) {
        if (!other || other == model) continue;
        const T_Vector line = other->body_matrix.row[3] - own;
        const double d = racer_length(line);
        if (!(d > 0)) continue;  // a truck in the same place is not arriving
        const T_Vector rel = carm::turn(car.body_matrix_inv, line);
        const T_Vector dv = other->velocity - car.velocity;
        const double closing = dot(line, dv) / d;
        if (std::fabs(closing) < 1e-5) continue;
        const double arrival = d / closing;
        if (rel.y < -kTrafficBand) {
            if (other == game.viewerTruck && std::fabs(roadOffset) <= lateralWindow * 0.5 && dot(car.velocity, dv) >= 0 &&
                ownSpeed >= 10.0 && rel.y >= -kTrafficBand * 5.0 && std::fabs(rel.x) >= 2.0 &&
                std::fabs(rel.x) <= lateralWindow && arrival <= 5.0) {
                traffic.behind = true;
                traffic.behindRel = rel;
            }
        } else if (raceState == 4 && racer_length(other->velocity) < kStandingSpeed) {
            // A finished truck on its way into its bay passes the trucks parked in the bays beside
            // it: dodging them took it off its own bay's road and in among the others.
        } else if (dot(car.velocity, dv) <= 0 && arrival <= 5.0 && std::fabs(rel.x) <= kTrafficBand && rel.y >= 0 &&
                   rel.y <= kTrafficBand * 20.0 && d < nearest) {
            nearest = d;
            traffic.ahead = true;
            traffic.aheadRel = rel;
        }
    }

    if (driveMode == 2) {  // backing out
        in.steering = 0.0f;
        const double f = std::min(driveTimer, 1.0);
        if (std::fabs(speed) > 5.0 * f) {
            in.brake_axis = float(b0);
            in.throttle_axis = 0.0f;
        }
        if (std::fabs(speed) < 4.0 * f) {
            in.throttle_axis = float(load);
            in.brake_axis = 0.0f;
        }
        driveTimer -= frame;
        if (driveTimer < 0) {
            in.gear_request = kGearFirst;
            driveMode = 1;
        }
        run_model(car);
        return;
    }
    if (speed < kStuckSpeed) {  // the stuck watch
        if (!stuckArmed) {
            stuckArmed = 1;
            driveTimer = 0.0;
        } else {
            const uint32_t flags = contact_flags();
            if ((driveTimer > 5.0 && (flags & 0x0C)) || (driveTimer > 15.0 && (flags & 0x10))) {
                stuckArmed = 0;
                driveTimer = 3.0;
                in.gear_request = kGearReverse;
                driveMode = 2;
                run_model(car);
                return;
            }
            driveTimer += frame;
        }
    } else {
        stuckArmed = 0;
    }
    if (driveMode == 3) {  // turning back, full lock kept
        if (speed > 5.0) {
            in.throttle_axis = 0.0f;
            in.brake_axis = float(b0);
        }
        if (speed < 4.0) {
            in.brake_axis = 0.0f;
            in.throttle_axis = float(load);
        }
        run_model(car);
        if (dot(heading, t) > 0) driveMode = 1;
        return;
    }

    double kappa = 0.0;
    // Without a road direction (a section outside the path) nothing corrects the steering.
    if (road && racer_length(t) > 0) {
        const double q = dot(heading, t);
        const T_Vector tx = cross(t, heading);
        T_Vector n = racer_unit(tx);
        if (n.z < 0) n = -n;
        if (q <= 0) {
            in.steering = roadOffset > 0 ? 1.0f : -1.0f;
            run_model(car);
            driveMode = 3;
            return;
        }
        const double sigma = dot(tx, n);
        kappa = road_turn_angle(road, Q, driverSection);
        double S;
        // The road's own turn, which every target keeps following.
        const double k = curveGain * (1 + s) * (1 + s) / 0.31415926 * kappa;
        if (traffic.ahead) {
            double dir;
            if (q > 0.7) dir = std::fabs(roadOffset) < 5.0 ? (traffic.aheadRel.x < 0 ? 1 : -1) : (roadOffset >= 0 ? 1 : -1);
            else dir = sigma > 0 ? 1 : -1;
            double a = dir * 0.3;
            if (speed > 5.0) a *= 5.0 / speed;
            // Moving aside keeps to the road's bend: alone, the sideways nudge runs a truck that
            // closes up on another in a bend straight off the road.
            S = -a + k;
        } else if (traffic.behind) {
            double e = -q * traffic.behindRel.x / 2.0;
            if (speed > 3.0) e *= 3.0 / speed;
            // Held to the road's direction as on a free road: without it the truck swings across
            // the line, into the side the player passes on, before it settles on the other.
            S = -(roadOffset + e) / (kLateralScale * 0.5) - (1 + s) * sigma + k;
        } else {
            double o = roadOffset;
            if (std::fabs(roadOffset) < std::fabs(prevRoadOffset)) o *= 0.5;
            prevRoadOffset = roadOffset;
            S = -o / (kLateralScale * 0.5) - (1 + s) * sigma + k;
        }
        S = std::clamp(S, -1.0, 1.0);
        if (speed >= 5.0) {
            S *= speed < 15.0 ? 1.0 - (speed - 5.0) * 0.5 / 10.0 : 0.5;
            S = std::clamp(S, -0.4, 0.4);
        }
        const double h = std::min(frame, 0.3);
        const double alpha = kinematic != wasKinematic ? 0.0 : std::pow(0.7, h / 0.1);
        in.steering = float((1 - alpha) * S + alpha * in.steering);
    }

    // Speed.
    in.brake_axis = 0.0f;
    in.throttle_axis = float(load);
    const double c2 = dot(heading, t);
    const double steering = std::fabs(in.steering);
    if (std::fabs(kappa) > kCurveThreshold) {
        const double v = reference * kCurveThreshold / std::fabs(kappa);
        if (speed > v) in.throttle_axis = 0.0f;
        if (speed > 0.5 * v && steering > 0.1) in.throttle_axis = 0.0f;
        if (speed > v && std::fabs(c2) > 0.9) {
            in.throttle_axis = 0.0f;
            in.brake_axis = float(b0 * 0.25);
        }
    } else if (steering >= 0.2 || c2 <= 0.9) {
        if (speed > reference || (speed > 0.75 * reference && steering > 0.1)) in.throttle_axis = 0.0f;
    } else {
        double V = top;
        if (road) {
            double A = kSharpTurnUnit, B = kCurveThreshold, distance = 5.0 * speed;
            const uint32_t flags = road_look_ahead(road, P, driverSection, A, B, distance);
            if (flags & ROAD_AHEAD_TURN) V = top / std::pow(std::fabs(A) / kSharpTurnUnit, 0.25);
            if (V > 5.0) {
                if (flags & ROAD_AHEAD_DROP) V = (V - 5.0) * 0.5 + 5.0;
                if (flags & (ROAD_AHEAD_FORK | ROAD_AHEAD_END)) V = (V - 5.0) / 1.5 + 5.0;
            }
        }
        const double e = car.body_matrix.row[2].z;
        if (V > 3.0) V = e < 0.8 ? 3.0 : (V - 3.0) * std::pow((e - 0.8) * 5.0, 6) + 3.0;
        if (speed > V) {
            in.brake_axis = float(b0);
            in.throttle_axis = 0.0f;
        } else if (speed > 0.75 * V) {
            in.throttle_axis = 0.0f;
        } else if (speed < 0.5 * V) {
            speedFactor = 1.2;
        } else {
            speedFactor = 1.0;
        }
    }
    for (int i = 0; i < 4; ++i)
        if (car.wheel_slip[i]) in.throttle_axis = 0.0f;
    if (car.speed_forward < 0) in.steering = -in.steering;
    run_model(car);
}
