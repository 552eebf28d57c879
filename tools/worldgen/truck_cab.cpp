// The cab seen from the driver's seat, one for every make, and the dashboard the chase view
// shows: dash board, pillars and roof, a steering wheel and two needles on spaces of their own,
// and the gear, automatic, parking and odometer keys.
#include <cmath>
#include <string>

#include "tools/worldgen/overlays.h"
#include "tools/worldgen/route.h"
#include "tools/worldgen/truck_parts.h"

namespace worldgen {

namespace {

// The segments a seven-segment digit lights, a to g.
constexpr uint8_t kDigitSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};

// A digit of height h facing the driver (-y), its lower left corner at `at`.
Mesh digit_mesh(Vec3 at, double h, uint8_t segments, int material) {
    Mesh m;
    const double w = h * 0.5, t = h * 0.12;
    // Segment rectangles in the digit's plane (x across, z up): a top, b upper right, c lower
    // right, d bottom, e lower left, f upper left, g middle.
    const double rects[7][4] = {{0, h - t, w, h}, {w - t, h / 2, w, h}, {w - t, 0, w, h / 2}, {0, 0, w, t},
                                {0, 0, t, h / 2}, {0, h / 2, t, h},     {0, h / 2 - t / 2, w, h / 2 + t / 2}};
    for (int s = 0; s < 7; ++s) {
        if (!(segments & (1 << s))) continue;
        const double* r = rects[s];
        const Vec3 a = at + Vec3{r[0], 0, r[1]}, b = at + Vec3{r[2], 0, r[1]};
        const Vec3 c = at + Vec3{r[2], 0, r[3]}, d = at + Vec3{r[0], 0, r[3]};
        m.polygon({a, b, c, d}, {{0, 1}, {1, 1}, {1, 0}, {0, 0}}, material);
    }
    for (MeshFace& f : m.faces) f.brightness = 1.0f;
    return m;
}

// A case node of one digit per case, the digits 0 to `count` - 1.
Block digit_key(const std::string& name, Vec3 at, double h, int count) {
    std::vector<std::vector<Block>> cases;
    const int lit = material_index("light_green");
    for (int d = 0; d < count; ++d) {
        const Mesh m = digit_mesh(at, h, kDigitSegments[d % 10], lit);
        cases.push_back({static_object_block("", {&m})});
    }
    return case_block(name, {at, h}, 0, cases);
}

// A lamp on the dash: case 0 dark, case 1 lit.
Block tell_tale(const std::string& name, Vec3 at, const char* lit) {
    std::vector<std::vector<Block>> cases;
    for (const char* material : {"light_off", lit}) {
        Mesh m;
        box_mesh(m, at - Vec3{0.02, 0.005, 0.02}, at + Vec3{0.02, 0.005, 0.02}, all_sides(material_index(material)));
        for (MeshFace& f : m.faces) f.brightness = 1.0f;
        cases.push_back({static_object_block("", {&m})});
    }
    return case_block(name, {at, 0.05}, 0, cases);
}

// The instrument keys the cab and the dashboard both carry, along the dash in front of `eye`:
// the gear (reverse, neutral, five gears), automatic and parking lamps, five odometer digits.
std::vector<Block> instrument_keys(Vec3 eye, double dash_y, double dash_z) {
    std::vector<Block> keys;
    const Vec3 row{eye.x - 0.15, dash_y - 0.02, dash_z + 0.02};
    keys.push_back(digit_key("GearKey", row + Vec3{0.12, 0, 0.1}, 0.05, 7));
    keys.push_back(tell_tale("AvtoKey", row + Vec3{0.22, 0, 0.12}, "light_green"));
    keys.push_back(tell_tale("ParkKey", row + Vec3{0.28, 0, 0.12}, "light_red"));
    for (int k = 0; k < 5; ++k)
        keys.push_back(digit_key("KMeter" + std::to_string(k) + "Key", row + Vec3{0.02 * k, 0, 0.02}, 0.018, 10));
    return keys;
}

// A needle lying along its space's z axis, turned by the gauge about y.
Mesh needle() {
    Mesh m;
    const int red = material_index("light_red");
    m.polygon({{-0.005, 0, 0}, {0.005, 0, 0}, {0.0, 0, 0.07}}, {{0, 1}, {1, 1}, {0.5, 0}}, red);
    m.polygon({{0.005, 0, 0}, {-0.005, 0, 0}, {0.0, 0, 0.07}}, {{0, 1}, {1, 1}, {0.5, 0}}, red);
    for (MeshFace& f : m.faces) f.brightness = 1.0f;
    return m;
}

// A steering wheel round its space's origin, in the x-z plane.
Mesh steering_wheel() {
    Mesh m;
    const int sides = 12;
    const int rim = material_index("truck_chassis");
    for (int k = 0; k < sides; ++k) {
        const double a0 = 2 * kPi * k / sides, a1 = 2 * kPi * (k + 1) / sides;
        const Vec3 p0{0.2 * std::cos(a0), 0, 0.2 * std::sin(a0)}, p1{0.2 * std::cos(a1), 0, 0.2 * std::sin(a1)};
        const Vec3 q0 = p0 * 0.8, q1 = p1 * 0.8;
        m.polygon({p0, p1, q1, q0}, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, rim);
        m.polygon({q0, q1, p1, p0}, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, rim);
    }
    // The spokes.
    for (double a : {0.0, kPi}) {
        const Vec3 out{0.16 * std::cos(a), 0, 0.16 * std::sin(a)}, side{0, 0, 0.02};
        m.polygon({side * -1.0, out - side, out + side, side}, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, rim);
    }
    return m;
}

const Vec3 kX{1, 0, 0}, kY{0, 1, 0}, kZ{0, 0, 1};

}  // namespace

std::vector<Block> cab_blocks(const TruckModel& truck) {
    const TruckFigures& f = truck.figures;
    const std::string& p = truck.names.prefix;
    const int paint = material_index("paint_" + truck.names.car_node), chassis = material_index("truck_chassis");
    const double hw = f.half_width - 0.1;
    // The dash board at chest height in front of the seat, pillars on both sides of the
    // windscreen, the roof lining and the back wall.
    const double dash_y = f.eye.y + 0.55, dash_z = f.eye.z - 0.45;
    Mesh inside;
    box_mesh(inside, {-hw, dash_y, dash_z - 0.5}, {hw, dash_y + 0.35, dash_z}, all_sides(chassis));
    box_mesh(inside, {-hw - 0.02, dash_y + 0.25, dash_z}, {-hw + 0.08, dash_y + 0.4, f.cab_top - 0.05}, all_sides(paint));
    box_mesh(inside, {hw - 0.08, dash_y + 0.25, dash_z}, {hw + 0.02, dash_y + 0.4, f.cab_top - 0.05}, all_sides(paint));
    box_mesh(inside, {-hw, f.cab_back, f.cab_top - 0.12}, {hw, dash_y + 0.4, f.cab_top - 0.02}, all_sides(chassis));
    box_mesh(inside, {-hw, f.cab_back, 1.0}, {hw, f.cab_back + 0.05, f.cab_top - 0.1}, all_sides(chassis));
    // The instrument board on the dash's face before the driver, a deferred texture of the make's own.
    const double bx = f.eye.x, bz0 = dash_z - 0.32, bz1 = dash_z - 0.04, by = dash_y - 0.005;
    inside.polygon({{bx - 0.3, by, bz0}, {bx + 0.3, by, bz0}, {bx + 0.3, by, bz1}, {bx - 0.3, by, bz1}},
                   {{0, 1}, {1, 1}, {1, 0}, {0, 0}}, material_index(cab_board_material(truck.names.car_node)));
    const Vec3 wheel_at = f.eye + Vec3{0, 0.45, -0.45};
    const Vec3 tacho_at{f.eye.x - 0.12, dash_y - 0.01, dash_z + 0.12}, speed_at{f.eye.x + 0.12, dash_y - 0.01, dash_z + 0.12};
    const Mesh wheel = steering_wheel(), gauge_needle = needle();
    std::vector<Block> children{static_object_block("", {&inside}), object_block("", p + "RuleSpace", wheel),
                                object_block("", p + "TachoSpace", gauge_needle),
                                object_block("", p + "SpeedSpace", gauge_needle)};
    for (Block& key : instrument_keys(f.eye, dash_y, dash_z)) children.push_back(std::move(key));
    std::vector<Block> blocks;
    blocks.push_back(static_group_block(p + "Cab", bounds_of(inside.positions), "", children));
    blocks.push_back(space_block(p + "CabSpace", kX, kY, kZ, {}));
    blocks.push_back(space_block(p + "RuleSpace", kX, kY, kZ, wheel_at));
    blocks.push_back(space_block(p + "TachoSpace", kX, kY, kZ, tacho_at));
    blocks.push_back(space_block(p + "SpeedSpace", kX, kY, kZ, speed_at));
    return blocks;
}

std::vector<Block> dashboard_blocks() {
    // A dash of a middling cab, seen in the chase view from behind and above the truck.
    const Vec3 eye{-0.55, 2.9, 2.55};
    const double dash_y = eye.y + 0.55, dash_z = eye.z - 0.45;
    Mesh board;
    box_mesh(board, {-1.1, dash_y, dash_z - 0.3}, {1.1, dash_y + 0.3, dash_z}, all_sides(material_index("truck_chassis")));
    const Vec3 tacho_at{eye.x - 0.12, dash_y - 0.01, dash_z + 0.12}, speed_at{eye.x + 0.12, dash_y - 0.01, dash_z + 0.12};
    const Mesh gauge_needle = needle();
    std::vector<Block> children{static_object_block("", {&board}), object_block("", "TachoSpace", gauge_needle),
                                object_block("", "SpeedSpace", gauge_needle)};
    for (Block& key : instrument_keys(eye, dash_y, dash_z)) children.push_back(std::move(key));
    std::vector<Block> blocks;
    blocks.push_back(static_group_block("Panel", bounds_of(board.positions), "", children));
    blocks.push_back(space_block("PanelSpace", kX, kY, kZ, {}));
    blocks.push_back(space_block("TachoSpace", kX, kY, kZ, tacho_at));
    blocks.push_back(space_block("SpeedSpace", kX, kY, kZ, speed_at));
    return blocks;
}

}  // namespace worldgen
