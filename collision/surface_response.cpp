// The surface tables and the wheel surface response: per-kind drag with its low-speed limit, skid and bump walk.
#include "collision/surface_response.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "collision/bump_random.h"
#include "physics/sim_time.h"
#include "physics/tech_data.h"
#include "scene/node_test.h"

// Turns the event record under a wheel into that wheel's drag force, friction share, skid mark and
// ground bump. A record is first unpacked into a WheelSurface, which is then applied to one wheel,
// picking a drag formula by surface type and drawing coefficients from the two tables. The bump is
// a walk carried between steps in the car's ground offset and bump rate, so each wheel's result
// depends on its previous call.
float surface_grip_table[2][8];
float surface_drag_table[2][8];
int32_t road_wet = 0;

namespace {

// The first index is 0 for dry and 1 for wet, the second is the surface type. Column 0 is a
// filler, since types are accepted from 1 to 7.
void fill_surface_grip_table() {
    const float dry[8] = {0, 0.6f, 0.45f, 0.3f, 0.3f, 0.45f, 0.45f, 0.3f};
    const float wet[8] = {0, 0.5f, 0.35f, 0.3f, 0.3f, 0.2f, 0.35f, 0.3f};
    std::copy(dry, dry + 8, surface_grip_table[0]);
    std::copy(wet, wet + 8, surface_grip_table[1]);
}

void fill_surface_drag_table() {
    const float rolling[8] = {0, 0.1f, 0.3f, 0.2f, 0.3f, 0.1f, 0.2f, 0.3f};
    const float sideways[8] = {0, 0.15f, 3.0f, 0.4f, 0.6f, 0.15f, 1.0f, 0.6f};
    std::copy(rolling, rolling + 8, surface_drag_table[0]);
    std::copy(sideways, sideways + 8, surface_drag_table[1]);
}

// The comma expression fills the tables during static initialisation. Until it runs they hold
// zeros, so static initialisers elsewhere must not rely on them.
const bool tables_filled = (init_surface_tables(), true);

enum class Response { hard, loose, deep, wading, rough };

// Types 1 and 5 land in the default.
Response response_of(int32_t type) {
    switch (type) {
    case 2: return Response::loose;
    case 3: return Response::deep;
    case 4:
    case 7: return Response::wading;
    case 6: return Response::rough;
    default: return Response::hard;
    }
}

// The drag after the low-speed limit: scaled down while the wheel is slower than a multiple of
// the speed change the drag would cause in one step. No drag and no speed is no drag.
float limited(float F, float u, float dt, float mass, float e) {
    // With dt 0.02, F 500, mass 100 and e 0, S is 3.2; a wheel at 1.6 then gets a quarter of the
    // drag, 125.
    const float S = dt * 32.0f * F / mass + e;
    if (u > S) return F;
    if (!(S > 0.0f)) return 0.0f;
    return F * (u / S) * (u / S);
}

struct Bump {
    float A, R, G;
    bool linear_shape;
};

// A bounded random walk of the ground under the wheel, pulled back towards 0 near its limits.
void bump(_Car_V& car, int w, float h0, const Bump& b, float dt) {
    const float r = std::fabs(h0) / b.A;
    float& rate = car.bump_rate[w];
    rate = (1 - r) * rate;
    // Maps the offset from -A..A to 0..1. At 0.05 with A 0.1 the bias is 0.75, so a draw of 0 to
    // 32767 gives q between -0.75 and 0.25, mostly downward.
    const float bias = (h0 + b.A) / (2 * b.A);
    const float q = float(bump_random()) / 32767.0f - bias;
    const float s = b.linear_shape ? 0.9f * r + 0.1f : 0.9f * std::sqrt(r) + 0.1f;
    // R must not be negative, as clamp needs ordered bounds. An R of 0 stops the walk.
    rate = std::clamp(rate + q * b.G * s, -b.R, b.R);
    // The offset is recomputed from the rate, not accumulated; the walk's memory is the rate.
    car.ground_offset[w] = std::clamp(rate * dt, -b.A, b.A);
}

// Rule A: the wheel slides sideways, spins, or slides under throttle in the plain pass.
bool skids(const _Car_V& car, int w) {
    if (car.low_fidelity_on == 0 && car.wheel_slip[w] && std::fabs(car.wheel_slip_sin[w]) > 0.2f) return true;
    if (car.wheel_spin_dir[w] != 0) return true;
    return car.low_fidelity_on == 1 && car.wheel_slip[w] && car.throttle_effective > 0.1f;
}

void mark_skid(_Car_V& car, int w, bool skidding) {
    if (skidding && !car.wheel_airborne[w] && car.input.attached_to_viewer) car.wheel_skid[w] = 1;
}

}  // namespace

void init_surface_tables() {
    fill_surface_grip_table();
    fill_surface_drag_table();
}

WheelSurface surface_of(const vrEventRecord* record) {
    WheelSurface s;
    if (!record) return s;
    (void)tables_filled;
    s.present = 1;
    s.kind = int32_t(record->word0);
    s.type = int32_t(record->word1);
    // Takes the smaller of the declared and stored counts, so a count of 3 with one stored value
    // reads one.
    const size_t n = std::min<size_t>(record->count, record->values.size());
    s.count = int32_t(std::min<size_t>(n, 2));
    for (int i = 0; i < s.count; ++i) std::memcpy(&s.values[i], &record->values[size_t(i)], 4);
    return s;
}

void apply_surface(_Car_V& car, int w, const WheelSurface& s) {
    // Read before the reset below, because the walk continues from the previous offset.
    const float h0 = car.ground_offset[w];
    car.ground_offset[w] = 0;
    car.surface_force[w] = T_Vector();
    car.wheel_skid[w] = 0;
    // Without a surface the friction share, bump rate and viewer bump keep their earlier values.
    if (!s.present) return;

    const float u = std::min(car.wheel_speed[w], 10.0f);
    float k = 0.01f;
    const float dt = car_frame_step();
    const float x = std::fabs(car.wheel_grip_factor[w]);
    const float v = car.speed_abs;
    const float N = car.wheel_load[w];
    const int wet = road_wet ? 1 : 0;
    float& grip = car.friction_share[w];
    grip = wet ? 0.5f * 0.6f : 0.5f;

    if (s.kind == kRoadSurfaceKind && s.type >= 1 && s.type <= 7) {
        const int t = s.type;
        // For type 2 with x at 0.75 this gives 0.75 * 0.3 + 0.25 * 3.0 = 0.975.
        k = x * surface_drag_table[0][t] + (1 - x) * surface_drag_table[1][t];
        grip = surface_grip_table[wet][t];
        const Response kind = response_of(t);
        // The record's overrides: a grip needs one value, a drag two.
        const bool grip_override = s.count >= 1 && std::isfinite(s.values[0]);
        if (grip_override) grip = s.values[0];
        if (s.count >= 2 && std::isfinite(s.values[1])) k = s.values[1];
        // Table grips already differ by wetness, so just an overriding grip is reduced here: 0.5
        // becomes 0.3.
        if (kind == Response::hard && grip_override && wet) grip *= 0.6f;

        if (kind == Response::hard || !car.wheel_airborne[w]) {
            const T_Vector& dir = car.wheel_vel_dir[w];
            const float ubump = u;
            switch (kind) {
            case Response::hard: {
                // The speed factor climbs from 0 at rest towards one half; at v = 10 it is 160 /
                // 780, about 0.2.
                const float F = k * N * v * (v + 6) / (2 * (v + 20) * (v + 3));
                car.surface_force[w] = -dir * F;
                mark_skid(car, w, skids(car, w));
                bump(car, w, h0, {0.1f, ubump, 0.1f * ubump / ((dt + 0.01f) * (ubump + 10)), false}, dt);
                break;
            }
            case Response::loose: {
                const float F = limited(k * N * v / (v + 10), u, dt, car.mass, 0.01f);
                car.surface_force[w] = -dir * F;
                mark_skid(car, w, car.loose_skid_always || skids(car, w));
                bump(car, w, h0, {0.1f, ubump, 0.3f * ubump / ((dt + 0.01f) * (ubump + 10)), false}, dt);
                break;
            }
            case Response::deep: {
                // This drag is k * N even at zero wheel speed, so the limiter is what brings it to
                // nothing at rest.
                const float F = limited(k * N * (u + 5) / 5, u, dt, car.mass, 0.0f);
                car.surface_force[w] = -dir * F;
                break;
            }
            case Response::wading: {
                // The coefficient is capped by the grip before the car's own scaling below.
                const float F = limited(std::min(k * v / (v + 20), grip) * N, u, dt, car.mass, 0.01f);
                car.surface_force[w] = -dir * F;
                bump(car, w, h0, {0.3f, 10.0f, 10 * ubump / (ubump + 10), true}, dt);
                break;
            }
            case Response::rough: {
                const float F = limited(k * N * v / (v + 20), u, dt, car.mass, 0.01f);
                car.surface_force[w] = -dir * F;
                bump(car, w, h0, {0.3f, 10.0f, 3 * ubump / (ubump + 10), false}, dt);
                break;
            }
            }
        }
    }

    grip = grip * car_settings.friction_coeff * car.grip_scale;
    // Rim drag is added on top of any surface drag and also applies to unrecognised surface kinds.
    // The damage entries must follow wheel order.
    if (car.damage[CARVDAMAGE_RIM_FL + w].level != 0 && car.wheel_radius[w] > 0)
        car.surface_force[w] += -car.wheel_vel_dir[w] * (0.5f * N * v / (v + 20));
    car.viewer_bump[w] = car.ground_offset[w];
}
