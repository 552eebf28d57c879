// The driver's controls into steering, pedals, gear and drive force: torque curve, clutch and gearbox.
#include <algorithm>
#include <cmath>

#include "physics/car_v.h"
#include "physics/sim_time.h"
#include "physics/tech_data.h"

using namespace carm;

namespace {
// Turns keys or axes into steering, pedals and gear, and those into a force at the driven wheels.
// control_step settles the steering and key states, then calls drive_controls, which goes from
// road speed through the clutch to engine speed, then to throttle, gear choice and drive_force.
// Gear 0 is reverse, 1 neutral and 2 the first forward gear. The torque functions depend on
// engine_speed and clutch_state, so clutch_engine_speed has to run before them in a step.
constexpr double kTwoPi = 6.28318530718;
float clamp01(float v) { return std::fmax(0.0f, std::fmin(1.0f, v)); }
}  // namespace

// Peaks at torque_max when w equals W. At w = 0.5 W the three factors are 0.988, 0.707 and 0.871,
// about 0.61 of the peak. The floor of 0.1 W also catches zero and negative speeds.
float _Car_V::engine_torque(float w) const {
    const float W = max_power_speed;
    if (w < 0.1f * W) w = 0.1f * W;
    float x = std::fabs(w - W) / (1.5f * W);
    float T = torque_max * std::exp(-(x * x * x * x));
    if (w < W) {
        T *= std::sin(0.5f * 3.1415926f * w / W);
        T *= std::pow(w / W, 0.2f);
    }
    return T;
}

float _Car_V::engine_brake_torque(float w) const {
    if (clutch_state == 1) return 0.0f;
    float B = -engine_brake_coeff * w;
    if (clutch_state > 1) B *= 1.0f - (clutch_state - 2) / 1000.0f;
    return B;
}

float _Car_V::engine_torque_blend(float w, float t) const {
    t = clamp01(t);
    return (1 - t) * engine_brake_torque(w) + t * engine_torque(w);
}

float _Car_V::wheel_force_in_gear(float torque, int g) const {
    if (g < 0 || g >= kGearWords) return 0.0f;
    return torque * gear_ratio[g] / rwheel;
}

float _Car_V::drive_grip_limit() const {
    float L = 0;
    for (int i = 0; i < 4; ++i)
        if (driving_wheels[i] && !wheel_airborne[i]) L += wheel_load[i] * friction_share[i];
    return L;
}

// Finds the throttle at which the blended force reaches the grip limit, from Fb + k (Fm - Fb) = L,
// and keeps 0.9 of it. With Fm = 10000, Fb = -1000 and L = 4500, k is 0.5 and the result 0.45. In
// neutral, with full throttle within grip, or with L at 0, there is nothing to limit and it
// returns 1.
float _Car_V::get_engine_load() const {
    if (gear == 1 || engine_speed < 1.0f) return 1.0f;
    float Fm = wheel_force(engine_torque(engine_speed));
    float Fb = wheel_force(engine_brake_torque(engine_speed));
    float L = drive_grip_limit();
    if (std::fabs(Fm) < L || L == 0.0f) return 1.0f;
    float k;
    if (gear == 0) {
        float d = std::fabs(Fm - Fb);
        if (d == 0.0f) return 1.0f;
        k = (std::fabs(Fb) + L) / d;
    } else {
        if (Fm == Fb) return 1.0f;
        k = (L - Fb) / (Fm - Fb);
    }
    return std::fmax(0.0f, std::fmin(0.9f, 0.9f * k));
}

float _Car_V::drive_grip_fraction() const {
    if (gear == 1) return 1.0f;
    float F = std::fabs(wheel_force(engine_torque_blend(engine_speed, throttle)));
    float L = drive_grip_limit();
    // No force asks for no grip.
    if (L > F || F == 0.0f) return 1.0f;
    return L / F;
}

// In revolutions, hence the division by 2 pi; 0 in neutral, outside the gear table or with no
// driven wheel on the ground.
float _Car_V::wheel_engine_speed(int g) const {
    if (g == 1) return 0.0f;
    bool grounded = false;
    for (int i = 0; i < 4; ++i) grounded = grounded || (driving_wheels[i] && !wheel_airborne[i]);
    if (!grounded || g < 0 || g >= kGearWords) return 0.0f;
    return static_cast<float>(speed_forward / rwheel * gear_ratio[g] / kTwoPi);
}

// Expects clutch_state to be 0 on entry, as the free and locked cases leave it alone. Below hi the
// engine speed slides from lo towards the speed the wheels imply: with W = 40 in gear 2, hi is 20
// and lo 8, so an implied 10 gives r = 0.5, speed 9 and state 502.
void _Car_V::clutch_engine_speed(const float* implied) {
    const float W = max_power_speed;
    bool grounded = false;
    for (int i = 0; i < 4; ++i) grounded = grounded || (driving_wheels[i] && !wheel_airborne[i]);
    if (gear == 1 || !grounded) {
        engine_speed = throttle * 5.0f * W;  // the engine revs freely
        return;
    }
    const float t = *implied;
    const float hi = 0.5f * W;
    const float lo = (gear == 0 || gear == 2) ? W / 5 : W / 10;
    if (t < 0) {
        clutch_state = 1;
        engine_speed = lo;
    } else if (t >= hi) {
        engine_speed = t;
    } else {
        float r = t / hi;
        engine_speed = (1 - r) * lo + r * t;
        clutch_state = static_cast<int32_t>(r * 1000 + 2);
    }
}

void _Car_V::select_gear1() {
    gear = 1;
    gear_request = 0;
    engage_start_time = car_absolute_time();
    engine_speed = throttle * 2 * max_power_speed;
}

void _Car_V::control_step() {
    const float dt = car_frame_step();
    const float now = car_absolute_time();
    const float vf = std::fabs(speed_forward);
    // The steering limit that keeps the turn within the tyres' grip at speed v.
    auto assisted_limit = [&](float v) {
        if (std::fabs(v) < 0.1f) return 1.0f;
        float A = 0.5f + 0.5f * input.assist_strength;
        // A turn of radius wheelbase / tan(angle) needs a sideways acceleration of v * v / radius;
        // setting that equal to gravity times grip makes X the tangent of the largest angle the
        // tyres can hold. The assisted part takes 0.8 of that angle.
        float X = wheelbase * gravity_accel * grip_coeff / (v * v);
        return (1 - A) + A * 0.8f * std::atan(X) / kMaxSteerAngle;
    };

    if (input.analog_steering) {
        if (input.steer_assist) {
            float lim = std::fmin(1.0f, assisted_limit(speed_forward));
            input.steering = std::fmax(-lim, std::fmin(lim, input.steering));
        }
    } else {
        float s = input.steering;
        float z = input.steer_centring;
        // The share of steering left after one step of self-centring. Between the two end cases
        // the exponent makes it independent of the step length: with z = 0.5, 0.505 remains after
        // 0.15 of time.
        float d = z < 0.05f ? 1.0f : z > 0.95f ? 0.1f : std::pow(0.99f * (1 - z) + 0.01f, dt / 0.15f);
        float lim = 20.0f / (vf + 20.0f);
        if (car_settings.default_ASS_steering || input.steer_assist) lim = assisted_limit(speed_total);
        lim = std::fmin(lim, 1.0f);
        if (input.steer_assist && input.modifier_key) lim = 1.0f;
        if (input.steer_assist && input.modifier_key != modifier_prev) input.left_time = input.right_time = now - dt;
        const bool left_alone = input.left_key && !input.right_key;
        const bool right_alone = input.right_key && !input.left_key;
        // A zero step turns nothing (the ramp divides by the step).
        auto ramp = [&](double since) {
            // Grows with the time the key is held: at standstill with steer_rate 1, successive
            // steps add 0.2, 0.4 and 0.6. At speed 4 each is halved.
            return dt > 0 ? 0.2f * input.steer_rate * float(now - since) / ((1 + 0.25f * vf) * dt) : 0.0f;
        };
        if (!input.left_key && !input.right_key) {
            s *= d;
        } else if (left_alone) {
            if (s < 0) {
                s *= d * (1 - dt);
                if (s > 0) s = 0;
            }
            s = std::fmin(s + ramp(input.left_time), lim);
        } else if (right_alone) {
            if (s > 0) {
                s *= d * (1 - dt);
                if (s < 0) s = 0;
            }
            s = std::fmax(s - ramp(input.right_time), -lim);
        }
        input.steering = s;
        // A side not held alone has its clock reset, so its ramp starts small at the next press;
        // with both keys down the steering stays put.
        if (!left_alone) input.left_time = now;
        if (!right_alone) input.right_time = now;
    }
    modifier_prev = input.modifier_key;

    // States 2 and 3 mean applied, odd ones mean the key is down. A press toggles once, 0 to 3 or
    // 2 to 1, and holding it changes nothing more until release.
    int16_t& hb = input.handbrake_state;
    if (input.handbrake_key) {
        if (hb == 0) hb = 3;
        else if (hb == 2) hb = 1;
    } else {
        if (hb == 1) hb = 0;
        else if (hb == 3) hb = 2;
    }
    if (input.brake_key >= 2) {
        input.brake_key = 1;
        brake_key2 = 1;
    } else {
        brake_key2 = 0;
    }
    drive_controls();
    input.gear_request = 0;
}

void _Car_V::drive_controls() {
    const float now = car_absolute_time();
    const float W = max_power_speed;
    brake = 0;
    steer_copy = input.steering;
    if (elapsed < kStartDelay) {
        throttle = 0.05f;
        gear = 1;
        return;
    }

    const float held = now - time_throttle;
    const float ws = wheel_engine_speed(gear);
    // clutch_state must be cleared first, and get_engine_load must come after this call because it
    // works from the engine speed set here.
    clutch_state = 0;
    clutch_engine_speed(&ws);
    const float k = get_engine_load();

    if (input.analog_pedals) {
        throttle = input.throttle_axis;
        if (input.traction_assist && throttle > k && input.throttle_key <= 1) throttle = 0.9f * k;
    } else {
        const int u = input.throttle_key;
        throttle = u > 0 ? 1.0f : 0.0f;
        if (u >= 2) {
            // Half throttle comes after 0.2 of holding here, but after 1.2 for key code 1. Code 2
            // also skips the traction cap.
            throttle = clutch_state != 0 ? 1.0f : held / (held + 0.2f);
        } else if (u == 1) {
            throttle = clutch_state != 0 ? 1.0f : held / (held + 1.2f);
            if (input.traction_assist && throttle > k) throttle = k;
        } else {
            time_throttle = now;
        }
    }
    if (throttle < 0.05f) throttle = gear == 1 ? 0.05f : 0.001f;

    // Codes 1 and -1 step from the present gear; those from 10000 name one: 10000 reverse, 10001
    // neutral, 10003 first, 10005 gear 4. 10002 asks for first only when no forward gear is in.
    int q = input.gear_request;
    if (auto_gear && gear > 0 && gear_request == 0) {
        if (q == -1) q = 10000;  // in automatic the down key asks for reverse
        if ((q == 1 || q == 10002) && gear > 1) q = 0;
        if (gear == 1) {
            if (input.enabled && ((!input.analog_pedals && input.throttle_key > 0) ||
                                  (input.analog_pedals == 1 && input.throttle_axis > 0.1f)))
                q = 1;
        } else {
            auto force_at = [&](int g, float w) { return wheel_force_in_gear(engine_torque(w), g); };
            const float Fcur = force_at(gear, engine_speed);
            if (std::fabs(ws) < 3.0f && throttle < 0.1f) q = 10001;  // stopping with no throttle: neutral
            if (gear >= 3) {
                float Fdown = force_at(gear - 1, wheel_engine_speed(gear - 1));
                float M1 = force_at(gear - 1, W);
                float M0 = force_at(gear, W);
                // With forces of 9000 and 6000 at W in the two gears, the lower one must gain more
                // than 1500.
                if (Fdown - Fcur > 0.5f * std::fabs(M1 - M0)) q = -1;
            }
            float best = 0;
            for (int g = gear + 1; g <= gear_top && g < kGearWords; ++g) {
                float Fg = force_at(g, wheel_engine_speed(g));
                // The 10 percent margin keeps the box from hunting between gears. The strongest
                // candidate wins, so gears can be skipped, and it replaces a downshift chosen
                // above.
                if (Fg > 1.1f * Fcur && Fg > best) {
                    best = Fg;
                    q = 10001 + g;
                }
            }
        }
    }

    if (q != 0) {
        if (q == 10001) {
            gear_target = 1;
        } else if (q == 10003) {
            gear_target = gear == 2 ? kNoGearTarget : 2;
        } else if (q >= 10004 && q <= 10002 + gear_top) {
            gear_target = (q - 10001 == gear) ? kNoGearTarget : q - 10001;
        } else if (q == 10002) {
            gear_target = gear >= 2 ? kNoGearTarget : 2;
        } else if (q == 10000) {
            gear_target = gear == 0 ? kNoGearTarget : 0;
        } else {
            // gear reads 1 during a shift, so a further press counts on from gear_target: from
            // gear 3, two quick ups aim at 5.
            if (gear_request == 0) gear_target = gear;
            gear_target += q;
        }
        if (gear_target >= 0 && gear_target <= gear_top) {
            gear_request = q;
            shift_start_engine_speed = engine_speed;
            shift_start_time = now;
        }
    }

    shift_indicator = 0;
    if (gear_request != 0) {
        float D = gear_target == 1 ? shift_time_neutral : auto_gear ? shift_time_auto : shift_time_manual;
        if (now - shift_start_time > D) {
            // Presses during the shift, or damage lowering gear_top, can have left gear_target out
            // of range by now.
            gear = std::clamp(gear_target, 0, std::min(gear_top, kGearWords - 1));
            engine_speed = throttle * 2.0f * W;
            last_shift_request = gear_request;
            gear_request = 0;
            engage_start_time = now;
        } else {
            float f = (now - shift_start_time) / D;
            gear = 1;  // the box is in neutral while shifting
            engine_speed = (1 - f) * shift_start_engine_speed + f * W;
            shift_indicator = gear_request;
        }
    }

    drive_force = wheel_force(engine_torque_blend(engine_speed, throttle));
    const float e = now - engage_start_time;
    // For a while after a change, engine speed and force blend from their values at W to the
    // settled ones, so the load comes on gradually; the cap keeps a positive force at 0.9 of the
    // grip.
    if (e < engage_duration) {
        float f = e / engage_duration;
        float L = drive_grip_limit();
        float before = drive_force;
        engine_speed = (1 - f) * W + f * engine_speed;
        drive_force = (1 - f) * wheel_force(engine_torque_blend(engine_speed, throttle)) + f * before;
        drive_force = std::fmin(drive_force, 0.9f * L);
    } else if (gear == 0 && engine_speed < 0.5f * W) {
        engine_speed += (0.5f * W - engine_speed) * throttle;
        drive_force = wheel_force(engine_torque_blend(engine_speed, throttle));
    }

    const float held_brake = now - time_brake;
    if (input.analog_pedals == 0) {
        brake = input.brake_key == 1 ? (held_brake + 0.001f) / (held_brake + 1.0f) : 0.0f;
    } else if (input.analog_pedals == 1) {
        brake = (input.handbrake_state >= 2) ? 1.0f : input.brake_axis;
    }
    if (brake <= 0.001f) time_brake = now;
}

// Modes 0 and 1 only flip the switch; 2 and 3 place the truck and set its velocities while the old
// mode is still in force.
void _Car_V::set_mode_at(int v, vrNode* space, const T_Matrix& m, const T_Vector& vel, const T_Vector& ang) {
    if (v == 0 || v == 1) {
        HIFI = v;
    } else if (v == 2 || v == 3) {
        place_on_ground(2, space, m);
        set_velocity(vel);
        set_angular_velocity(ang);
        HIFI = v;
    }
}

// Unlike set_mode_at, this sets HIFI before placing, places the truck for mode 1 too, and does
// nothing when that mode is already on.
void _Car_V::change_mode(int v, vrNode* space, const T_Matrix& m, const T_Vector& vel, const T_Vector& ang) {
    if (v == 0) {
        HIFI = 0;
    } else if (v >= 1 && v <= 3 && v != HIFI) {
        HIFI = v;
        place_on_ground(2, space, m);
        set_velocity(vel);
        set_angular_velocity(ang);
    }
}
