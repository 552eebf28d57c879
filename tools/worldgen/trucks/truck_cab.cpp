// The cab seen from the driver's seat, one for every make, and the dashboard the chase view
// shows: dash board, pillars and roof, a steering wheel and two needles on spaces of their own,
// and the gear, automatic, parking and odometer keys.
#include <algorithm>
#include <cmath>
#include <string>

#include "tools/worldgen/trucks/overlays.h"
#include "tools/worldgen/routes/route.h"
#include "tools/worldgen/trucks/truck_parts.h"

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

// A case node of one seven-segment figure per case.
Block segment_key(const std::string& name, Vec3 at, double h, const std::vector<uint8_t>& figures) {
    std::vector<std::vector<Block>> cases;
    const int lit = material_index("light_green");
    for (uint8_t segments : figures) {
        const Mesh m = digit_mesh(at, h, segments, lit);
        cases.push_back({static_object_block("", {&m})});
    }
    return case_block(name, {at, h}, 0, cases);
}

// The digits 0 to 9, one a case.
Block digit_key(const std::string& name, Vec3 at, double h) {
    return segment_key(name, at, h, std::vector<uint8_t>(kDigitSegments, kDigitSegments + 10));
}

// The gear: reverse "r", neutral "n", then the gears 1 to 5 (the game's gear index is the case).
Block gear_key(const std::string& name, Vec3 at, double h) {
    return segment_key(name, at, h, {0x50, 0x54, kDigitSegments[1], kDigitSegments[2], kDigitSegments[3],
                                     kDigitSegments[4], kDigitSegments[5]});
}

// A lamp on the dash of half-width `r`, lit in case `litCase` and dark in the other.
Block tell_tale(const std::string& name, Vec3 at, double r, const char* lit, int litCase) {
    std::vector<std::vector<Block>> cases;
    for (const char* material : {litCase ? "light_off" : lit, litCase ? lit : "light_off"}) {
        Mesh m;
        box_mesh(m, at - Vec3{r, 0.005, r}, at + Vec3{r, 0.005, r}, all_sides(material_index(material)));
        for (MeshFace& f : m.faces) f.brightness = 1.0f;
        cases.push_back({static_object_block("", {&m})});
    }
    return case_block(name, {at, 2.5 * r}, 0, cases);
}

// The instrument keys the cab and the dashboard both carry, along the dash in front of `eye`:
// the gear (reverse, neutral, five gears), automatic and parking lamps, five odometer digits;
// `k` times the cab's size; `low` keeps them within the cab's low instrument hood.
std::vector<Block> instrument_keys(Vec3 eye, double dash_y, double dash_z, double k = 1.0, bool low = false) {
    std::vector<Block> keys;
    // Heights above the row of the odometer, the gear and the lamps.
    const double row_z = low ? 0.005 : 0.02, odometer_z = low ? 0.01 : 0.02, gear_z = low ? 0.04 : 0.1,
                 gear_h = low ? 0.045 : 0.05, lamp_z = low ? 0.06 : 0.12;
    const Vec3 row{eye.x - 0.15 * k, dash_y - 0.02, dash_z + row_z * k};
    keys.push_back(gear_key("GearKey", row + Vec3{0.12 * k, 0, gear_z * k}, gear_h * k));
    // The game shows case 0 of the automatic lamp with the automatic gearbox on.
    keys.push_back(tell_tale("AvtoKey", row + Vec3{0.22 * k, 0, lamp_z * k}, 0.02 * k, "light_green", 0));
    keys.push_back(tell_tale("ParkKey", row + Vec3{0.28 * k, 0, lamp_z * k}, 0.02 * k, "light_red", 1));
    // Key 4 holds the odometer's first digit, key 0 its last.
    for (int d = 0; d < 5; ++d)
        keys.push_back(digit_key("KMeter" + std::to_string(d) + "Key", row + Vec3{0.02 * k * (4 - d), 0, odometer_z * k}, 0.018 * k));
    return keys;
}

// A needle lying along its space's z axis, turned by the gauge about y; `k` times the cab's.
Mesh needle(double k = 1.0) {
    Mesh m;
    const int red = material_index("light_red");
    m.polygon({{-0.005 * k, 0, 0}, {0.005 * k, 0, 0}, {0.0, 0, 0.07 * k}}, {{0, 1}, {1, 1}, {0.5, 0}}, red);
    m.polygon({{0.005 * k, 0, 0}, {-0.005 * k, 0, 0}, {0.0, 0, 0.07 * k}}, {{0, 1}, {1, 1}, {0.5, 0}}, red);
    for (MeshFace& f : m.faces) f.brightness = 1.0f;
    return m;
}

// A steering wheel round its space's origin, in the space's x-y plane: the space's z axis is the
// column, about which the game turns the wheel.
Mesh steering_wheel() {
    Mesh m;
    const int sides = 12;
    const int rim = material_index("truck_chassis");
    for (int k = 0; k < sides; ++k) {
        const double a0 = 2 * kPi * k / sides, a1 = 2 * kPi * (k + 1) / sides;
        const Vec3 p0{0.2 * std::cos(a0), 0.2 * std::sin(a0), 0}, p1{0.2 * std::cos(a1), 0.2 * std::sin(a1), 0};
        const Vec3 q0 = p0 * 0.8, q1 = p1 * 0.8;
        m.polygon({p0, p1, q1, q0}, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, rim);
        m.polygon({q0, q1, p1, p0}, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, rim);
    }
    // The spokes.
    for (double a : {0.0, kPi}) {
        const Vec3 out{0.16 * std::cos(a), 0.16 * std::sin(a), 0}, side{0, 0.02, 0};
        m.polygon({side * -1.0, out - side, out + side, side}, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, rim);
    }
    return m;
}

const Vec3 kX{1, 0, 0}, kY{0, 1, 0}, kZ{0, 0, 1};

// Where the cab's parts stand from the driver's eye (x across, y ahead, z up): the dash's near
// face and top, its far edge where the windscreen begins, and the roof's header above the glass.
// The game draws the world between the glass's two edges (19 degrees above the eye, 17 below).
constexpr double kDashNear = 0.55, kDashFar = 0.9, kDashTop = -0.28, kGlassTop = 0.33, kHeaderAhead = 0.95;
// The instruments' hood on the dash stays below the sight line over the dash's far edge, so that
// the road just ahead shows above it.
constexpr double kHoodHeight = 0.1;
static_assert(kHoodHeight <= -kDashTop * (1.0 - (kDashNear + 0.01) / kDashFar), "the hood hides the road");
// Looking ahead the world is drawn only in the rows between the glass's two edges, and the side
// window beside the driver, nearer the eye, would show above and below those rows: from the
// pillar back to this far ahead of the eye (where that glass leaves the view ahead) its frames
// close in on it along the lines of sight over the header and the dash, a little inside them.
constexpr double kSideFrameFrom = 0.5, kSideFrameInside = 0.97;

}  // namespace

std::array<double, 4> cab_front_window() { return {kHeaderAhead, kGlassTop, kDashFar, kDashTop}; }

std::vector<Block> cab_blocks(const TruckModel& truck) {
    const TruckFigures& f = truck.figures;
    const std::string& p = truck.names.prefix;
    const int paint = material_index("paint_" + truck.names.car_node), chassis = material_index("truck_chassis");
    const double hw = f.half_width - 0.1;
    const int lining = material_index("metal");
    // The dash board in front of the seat with the instruments' hood on it, the doors below and
    // above the side windows, slim pillars at the windscreen's corners, the roof lining with the
    // header over the glass, and the back wall; nothing reaches out past the cab's sides, where
    // the driver looking aside sees through the side windows.
    const double dash_y = f.eye.y + kDashNear, dash_z = f.eye.z + kDashTop;
    const double glass_y = f.eye.y + kDashFar, header_y = f.eye.y + kHeaderAhead, glass_z = f.eye.z + kGlassTop;
    // Drawn without a depth buffer, a list is drawn from its last entry to its first: the nearer
    // of two parts that overlap on the screen comes first (the board before the hood it lies on,
    // the hood before the dash, the doors before the dash and header they meet).
    Mesh inside;
    // The instrument board on the hood's face before the driver, behind the needles, a deferred
    // texture of the make's own.
    const double bx = f.eye.x, bz0 = dash_z + 0.005, bz1 = dash_z + kHoodHeight - 0.005, by = dash_y + 0.005;
    inside.polygon({{bx - 0.25, by, bz0}, {bx + 0.25, by, bz0}, {bx + 0.25, by, bz1}, {bx - 0.25, by, bz1}},
                   {{0, 1}, {1, 1}, {1, 0}, {0, 0}}, material_index(cab_board_material(truck.names.car_node)));
    box_mesh(inside, {f.eye.x - 0.25, dash_y + 0.01, dash_z}, {f.eye.x + 0.6, dash_y + 0.08, dash_z + kHoodHeight},
             all_sides(chassis));
    for (double side : {-1.0, 1.0}) {
        const double p0 = side * (hw - 0.07), p1 = side * hw;
        box_mesh(inside, {std::min(p0, p1), glass_y - 0.06, dash_z}, {std::max(p0, p1), glass_y, glass_z}, all_sides(paint));
    }
    for (double side : {-1.0, 1.0}) {
        const double outer = side * (hw + 0.02), inner = side * (hw - 0.05);
        const double x0 = std::min(outer, inner), x1 = std::max(outer, inner);
        box_mesh(inside, {x0, f.cab_back, 1.0}, {x1, glass_y, dash_z}, all_sides(paint));
        // Up to the pillar's front, as the pillar: drawn after the header (nearer in the list),
        // a door reaching on to the header's front showed past the pillar over the header.
        box_mesh(inside, {x0, f.cab_back, glass_z}, {x1, glass_y, f.cab_top}, all_sides(paint));
        // The frames over and under the side glass beside the driver, each a wedge from
        // kSideFrameFrom to the pillar (the far side's glass lies outside the view ahead).
        if (side * f.eye.x < 0) continue;
        const double y0 = f.eye.y + kSideFrameFrom;
        auto sight = [&](double y, double edge, double ahead) { return f.eye.z + kSideFrameInside * edge * (y - f.eye.y) / ahead; };
        Hex over = box_hex({x0, y0, 0}, {x1, glass_y, glass_z});
        Hex under = box_hex({x0, y0, dash_z}, {x1, glass_y, 0});
        for (size_t i = 0; i < 4; ++i) {
            const double y = over[i].y;
            over[i].z = sight(y, kGlassTop, kHeaderAhead);
            under[i + 4].z = sight(y, kDashTop, kDashFar);
        }
        hex_mesh(inside, over, all_sides(paint));
        hex_mesh(inside, under, all_sides(paint));
    }
    box_mesh(inside, {-hw, dash_y, dash_z - 0.5}, {hw, glass_y, dash_z}, all_sides(lining));
    box_mesh(inside, {-hw, dash_y, glass_z}, {hw, header_y, f.cab_top - 0.1}, all_sides(lining));
    box_mesh(inside, {-hw, f.cab_back, f.cab_top - 0.12}, {hw, header_y, f.cab_top - 0.02}, all_sides(lining));
    box_mesh(inside, {-hw, f.cab_back, 1.0}, {hw, f.cab_back + 0.05, f.cab_top - 0.1}, all_sides(chassis));
    const Vec3 wheel_at = f.eye + Vec3{0, 0.45, -0.38};
    const Vec3 tacho_at{f.eye.x - 0.12, dash_y, dash_z + 0.025}, speed_at{f.eye.x + 0.12, dash_y, dash_z + 0.025};
    const Mesh wheel = steering_wheel(), gauge_needle = needle();
    // The wheel nearest, then the needles and keys before the board, then the cab around them.
    std::vector<Block> children{object_block("", p + "RuleSpace", wheel), object_block("", p + "TachoSpace", gauge_needle),
                                object_block("", p + "SpeedSpace", gauge_needle)};
    // The gear, lamps and odometer to the right of the speedometer.
    for (Block& key : instrument_keys(f.eye + Vec3{0.4, 0, 0}, dash_y + 0.01, dash_z + 0.01, 1.0, true)) children.push_back(std::move(key));
    children.push_back(static_object_block("", {&inside}));
    std::vector<Block> blocks;
    blocks.push_back(static_group_block(p + "Cab", bounds_of(inside.positions), "", children));
    blocks.push_back(space_block(p + "CabSpace", kX, kY, kZ, {}));
    // The wheel's space: x across, y up, z along the column towards the driver.
    blocks.push_back(space_block(p + "RuleSpace", kX, kZ, Vec3{0, -1, 0}, wheel_at));
    blocks.push_back(space_block(p + "TachoSpace", kX, kY, kZ, tacho_at));
    blocks.push_back(space_block(p + "SpeedSpace", kX, kY, kZ, speed_at));
    return blocks;
}

std::vector<Block> dashboard_blocks() {
    // The game draws this dash in the chase view's camera frame (x across, y ahead, z up), moved by
    // (-1.1, 0, -1.1 h / w x 1.1) from "PanelSpace": laid out here so that in a 4:3 window it lies
    // along the window's foot, 1.7 m ahead (past the near plane), its instruments twice the cab's.
    constexpr double k = 2.0;
    const Vec3 shift{1.1, 0, 1.1 * 0.75 * 1.1};
    const double face_y = 1.7, top_z = -0.95;
    Mesh board;
    box_mesh(board, shift + Vec3{-0.8, face_y, -1.6}, shift + Vec3{0.8, face_y + 0.2, top_z},
             all_sides(material_index("truck_chassis")));
    const Vec3 tacho_at = shift + Vec3{-0.5, face_y - 0.01, -1.2}, speed_at = shift + Vec3{-0.15, face_y - 0.01, -1.2};
    const Mesh gauge_needle = needle(k);
    // The needles and keys before the board they stand on: the list is drawn from its end.
    std::vector<Block> children{object_block("", "TachoSpace", gauge_needle), object_block("", "SpeedSpace", gauge_needle)};
    // Gear, lamps and odometer to the right of the needles.
    for (Block& key : instrument_keys(shift + Vec3{0.35, 0, 0}, face_y, shift.z - 1.32, k)) children.push_back(std::move(key));
    children.push_back(static_object_block("", {&board}));
    std::vector<Block> blocks;
    blocks.push_back(static_group_block("Panel", bounds_of(board.positions), "", children));
    // The needles' spaces ride on the panel's: the game moves "PanelSpace" with the camera.
    blocks.push_back(space_block("PanelSpace", kX, kY, kZ, {},
                                 {space_block("TachoSpace", kX, kY, kZ, tacho_at), space_block("SpeedSpace", kX, kY, kZ, speed_at)}));
    return blocks;
}

}  // namespace worldgen
