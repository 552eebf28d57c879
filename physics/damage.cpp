// The truck's damage channels and wear: impacts spread over the channels by where they strike, the
// setters, the 22-value state, and the channels' effects on the truck once per frame.
#include <cmath>

#include "engine/diagnostics.h"
#include "engine/frame_timing.h"
#include "physics/car_v.h"
#include "physics/car_world.h"

namespace {

constexpr float kLeastHit = 2.0f;

// Signed channels (the per-wheel ones and the steering pull) run from -1 to 1.
bool is_signed(const CarvDamage& c) { return c.lowest_level < 0; }

void set_level_from_value(CarvDamage& c) { c.level = static_cast<int32_t>(float(c.top_level) * c.value); }

void add_to_channel(CarvDamage& c, float amount) {
    float v = c.value + amount;
    if (v > 1.0f) v = 1.0f;
    if (is_signed(c) && v < -1.0f) v = -1.0f;
    c.value = v;
    set_level_from_value(c);
}

bool at_top(const CarvDamage& c) { return c.level == c.top_level; }

}  // namespace

void _Car_V::add_channel_damage(int j, float h) {
    add_to_channel(damage[CARVDAMAGE_RIM_FL + j], h * damage[CARVDAMAGE_RIM_FL + j].sensitivity);
    CarvDamage& s = damage[CARVDAMAGE_SIGNED_FL + j];
    add_to_channel(s, (s.level > 0 ? 1.0f : -1.0f) * h * s.sensitivity);
    add_to_channel(damage[CARVDAMAGE_BRAKE_FL + j], h * damage[CARVDAMAGE_BRAKE_FL + j].sensitivity);
    add_to_channel(damage[CARVDAMAGE_DAMPER_FL + j], h * damage[CARVDAMAGE_DAMPER_FL + j].sensitivity);
}

void _Car_V::add_impact_damage(const T_Vector& p, float hit) {
    // A hit that is not a number damages nothing (the comparison below is false for NaN).
    if (input.damage_enabled == 0 || !(hit >= kLeastHit) || !std::isfinite(hit)) return;
    const float ax = std::fabs(p.x), ay = std::fabs(p.y), az = std::fabs(p.z);
    if (ay < az && ax < az) return;  // roof or underside
    const float h = hit - 1.0f;
    CarvDamage& engine = damage[CARVDAMAGE_ENGINE];
    CarvDamage& gearbox = damage[CARVDAMAGE_GEARBOX];
    if (0.36f * p.y > ax) {
        // A frontal blow moves the engine at most to just past its next level.
        float v = engine.value + h * h * engine.sensitivity;
        int m = engine.level + 1;
        if (m > engine.top_level) m = engine.top_level;
        if (v > float(m) / float(engine.top_level)) v = float(m) / float(engine.top_level) * 1.0001f;
        if (v > 1.0f) v = 1.0f;
        engine.value = v;
        set_level_from_value(engine);
        add_to_channel(gearbox, h * gearbox.sensitivity);
        add_channel_damage(0, h / 2);
        add_channel_damage(1, h / 2);
    } else if (1.75f * p.y > ax) {
        add_channel_damage(p.x > 0 ? 1 : 0, h);
        const float h2 = h / 2;
        add_to_channel(engine, h2 * engine.sensitivity);
        add_to_channel(gearbox, h2 * h2 * gearbox.sensitivity);
        add_channel_damage(0, h2 / 2);
        add_channel_damage(1, h2 / 2);
    } else if (0.24f * -p.y > ax) {
        add_channel_damage(2, h / 2);
        add_channel_damage(3, h / 2);
    } else if (0.85f * -p.y > ax) {
        add_channel_damage(p.x > 0 ? 3 : 2, h);
    }
}

void _Car_V::set_damage_value(int i, float v) {
    if (input.damage_enabled == 0 || i < 0 || i >= MAX_CARVDAMAGE) return;
    // The signed channels take their negative values too: impacts make them, and a saved state
    // must bring them back.
    const float low = is_signed(damage[i]) ? -1.0f : 0.0f;
    if (!(v >= low && v <= 1.0f)) return;
    damage[i].value = v;
    set_level_from_value(damage[i]);
}

void _Car_V::set_damage_level(int i, int n) {
    if (input.damage_enabled == 0 || i < 0 || i >= MAX_CARVDAMAGE) return;
    CarvDamage& c = damage[i];
    if (n < c.lowest_level || n > c.top_level) return;
    c.level = n;
    c.value = float(n) / float(c.top_level);
}

int _Car_V::set_damage_values(const float v[MAX_CARVDAMAGE]) {
    for (int i = 0; i < MAX_CARVDAMAGE; ++i) set_damage_value(i, v[i]);
    return MAX_CARVDAMAGE;
}

int _Car_V::get_damage_values(float v[MAX_CARVDAMAGE]) const {
    for (int i = 0; i < MAX_CARVDAMAGE; ++i) v[i] = damage[i].value;
    return MAX_CARVDAMAGE;
}

int _Car_V::get_state(float* out, int count) const {
    if (count != kCarvStateCount) FatalError("_Car_V::get_state();i!=MAX_CARVADDDAMAGE++MAX_CARVDAMAGE");
    get_damage_values(out);
    out[MAX_CARVDAMAGE] = float(odometer);
    out[MAX_CARVDAMAGE + 1] = float(tyre_distance);
    out[MAX_CARVDAMAGE + 2] = float(brake_work);
    return kCarvStateCount;
}

int _Car_V::set_state(const float* in, int count) {
    if (count != kCarvStateCount) FatalError("_Car_V::get_state();i!=MAX_CARVADDDAMAGE++MAX_CARVDAMAGE");
    // A state from a career file or a peer is taken whole or not at all: a value that is not a
    // number, or a negative wear (which would make the brake efficiency NaN), refuses it.
    for (int i = 0; i < kCarvStateCount; ++i)
        if (!std::isfinite(in[i]) || (i >= MAX_CARVDAMAGE && in[i] < 0.0f)) {
            warn_log_count("_Car_V::set_state: refused a state with a bad value at", int64_t(i));
            return 0;
        }
    set_damage_values(in);
    odometer = in[MAX_CARVDAMAGE];
    tyre_distance = in[MAX_CARVDAMAGE + 1];
    brake_work = in[MAX_CARVDAMAGE + 2];
    update_brake_factor();
    return kCarvStateCount;
}

void _Car_V::check_damage() {
    for (int i = 0; i < 4; ++i) {
        if (at_top(damage[CARVDAMAGE_RIM_FL + i])) {
            // A broken rim swings the radius by 0.1 once per turn of the wheel.
            const float a = f2pi(wheel_spin_angle[i] + kPiShort / 2, "_Car_V:check_damage") + kPiShort;
            wheel_radius[i] = wheel_radius_base[i] + 0.1f * DegreeTableLookup(a);
        } else {
            wheel_radius[i] = wheel_radius_base[i];
        }
    }

    CarvDamage& pull = damage[CARVDAMAGE_STEERING];
    const bool left = at_top(damage[CARVDAMAGE_RIM_FL]), right = at_top(damage[CARVDAMAGE_RIM_FL + 1]);
    if (left && right) {
        if (std::abs(pull.level) != pull.top_level) {
            int n = pull.level > 0   ? pull.top_level
                    : pull.level < 0 ? pull.lowest_level
                                     : pull.top_level * (car_world().random_draw() > 16000 ? 1 : -1);
            set_damage_level(CARVDAMAGE_STEERING, n);
        }
    } else if (left) {
        pull.level = pull.top_level / 2;
    } else if (right) {
        pull.level = pull.lowest_level / 2;
    } else {
        pull.level = 0;
    }

    switch (damage[CARVDAMAGE_ENGINE].level) {
    case 0:
    case 1: torque_max = torque_max_rated * engine_factor; break;
    case 2: torque_max = torque_max_rated / 3.0f * engine_factor; break;
    case 3: torque_max = torque_max_rated / 12.0f * engine_factor; break;
    default: break;
    }

    for (int i = 0; i < 4; ++i)
        brake_strength[i] = brake_strength_rated[i] * (damage[CARVDAMAGE_BRAKE_FL + i].level == 0 ? 1.0f : 0.2f) *
                            brake_efficiency;

    float shift_scale = 1.0f;
    switch (damage[CARVDAMAGE_GEARBOX].level) {
    case 2:
        gear_top = gear_top_rated - 3 < 1 ? 1 : gear_top_rated - 3;
        shift_scale = 5.0f;
        break;
    case 1:
        gear_top = gear_top_rated - 1;
        shift_scale = 2.0f;
        break;
    default: gear_top = gear_top_rated; break;
    }
    shift_time_neutral = shift_times_rated[0] * shift_scale;
    shift_time_manual = shift_times_rated[1] * shift_scale;
    shift_time_auto = shift_times_rated[2] * shift_scale;

    for (int i = 0; i < 4; ++i) {
        const int level = damage[CARVDAMAGE_DAMPER_FL + i].level;
        // The damper as built is the wheel's static load (the body placing damps with it).
        const float rated = static_wheel_force[i];
        cs[i] = level == 2 ? rated * 0.125f : level == 1 ? rated / 3.0f : rated;
    }
}
