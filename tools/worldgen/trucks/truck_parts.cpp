// Shapes of the truck models: convex pieces, crumpling panels and smoke.
#include "tools/worldgen/trucks/truck_parts.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "tools/worldgen/formats/random.h"
#include "tools/worldgen/routes/route.h"

namespace worldgen {

namespace {

// The six faces by corner, counter-clockwise seen from outside: -x, +x, -y, +y, +z, -z.
constexpr int kFaces[6][4] = {{2, 0, 4, 6}, {1, 3, 7, 5}, {0, 1, 5, 4}, {3, 2, 6, 7}, {4, 5, 7, 6}, {2, 3, 1, 0}};

const std::vector<TexCoord> kQuadUv{{0, 1}, {1, 1}, {1, 0}, {0, 0}};

// The piece seen in a mirror across x = 0: corner i takes the place of corner i ^ 1.
Hex mirrored(const Hex& h) {
    Hex m{};
    for (size_t i = 0; i < 8; ++i) m[i ^ 1] = {-h[i].x, h[i].y, h[i].z};
    return m;
}

DentedPart mirrored(const DentedPart& p) {
    DentedPart m = p;
    m.corners = mirrored(p.corners);
    m.inward.x = -p.inward.x;
    std::swap(m.materials[0], m.materials[1]);
    return m;
}

// The box's eight corners added to the mesh once, for its faces to share.
std::array<uint16_t, 8> add_corners(Mesh& m, const Hex& p) {
    std::array<uint16_t, 8> at{};
    for (size_t i = 0; i < 8; ++i) at[i] = m.vertex(p[i]);
    return at;
}

Vec3 centre_of(const Hex& h) {
    Vec3 c;
    for (const Vec3& p : h) c = c + p;
    return c * 0.125;
}

}  // namespace

Hex box_hex(Vec3 lo, Vec3 hi) {
    return {Vec3{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z},
            Vec3{lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {lo.x, hi.y, hi.z}, {hi.x, hi.y, hi.z}};
}

Hex tapered_hex(Vec3 lo, Vec3 hi, double front_in, double back_in, double side_in) {
    Hex h = box_hex(lo, hi);
    for (size_t i = 4; i < 8; ++i) {
        h[i].x += (i & 1) ? -side_in : side_in;
        h[i].y += (i & 2) ? -front_in : back_in;
    }
    return h;
}

void hex_mesh(Mesh& m, const Hex& h, const std::array<int, 6>& materials) {
    const std::array<uint16_t, 8> v = add_corners(m, h);
    for (int face = 0; face < 6; ++face)
        m.polygon_on({v[kFaces[face][0]], v[kFaces[face][1]], v[kFaces[face][2]], v[kFaces[face][3]]}, kQuadUv,
                     materials[static_cast<size_t>(face)]);
}

void box_mesh(Mesh& m, Vec3 lo, Vec3 hi, const std::array<int, 6>& materials) { hex_mesh(m, box_hex(lo, hi), materials); }

void face_decal(Mesh& m, const Hex& h, int face, double u0, double u1, double v0, double v1, int material) {
    const int* k = kFaces[face];
    const Vec3 p0 = h[static_cast<size_t>(k[0])], p1 = h[static_cast<size_t>(k[1])];
    const Vec3 p2 = h[static_cast<size_t>(k[2])], p3 = h[static_cast<size_t>(k[3])];
    const Vec3 out = face_normal(p0, p1, p2) * 0.012;
    auto at = [&](double u, double v) { return lerp(lerp(p0, p1, u), lerp(p3, p2, u), v) + out; };
    m.polygon({at(u0, v0), at(u1, v0), at(u1, v1), at(u0, v1)}, kQuadUv, material);
}

void dented_box(Mesh& m, const DentedPart& part, double amount, uint64_t seed) {
    Hex p = part.corners;
    if (amount > 0) {
        // The corners on the outside (against the way in) are pushed in, each by its own share,
        // and shifted a little aside: the panel buckles rather than moving back whole.
        Random random(seed);
        const Vec3 centre = centre_of(part.corners);
        for (Vec3& c : p) {
            const double out = -dot(c - centre, part.inward);
            const double push = out > 0 ? 0.35 * amount * random.range(0.5, 1.0) : 0.05 * amount * random.unit();
            const Vec3 aside{random.range(-0.06, 0.06), random.range(-0.06, 0.06), random.range(-0.06, 0.06)};
            c = c + part.inward * push + aside * amount;
        }
    }
    // Intact, the part is its flat faces; buckled, triangles, as its faces are no longer flat.
    if (amount <= 0) {
        hex_mesh(m, p, part.materials);
        return;
    }
    const std::array<uint16_t, 8> v = add_corners(m, p);
    for (int face = 0; face < 6; ++face) {
        const uint16_t a = v[kFaces[face][0]], b = v[kFaces[face][1]], c = v[kFaces[face][2]], d = v[kFaces[face][3]];
        const int material = part.materials[static_cast<size_t>(face)];
        m.polygon_on({a, b, c}, {{0, 1}, {1, 1}, {1, 0}}, material);
        m.polygon_on({a, c, d}, {{0, 1}, {1, 0}, {0, 0}}, material);
    }
}

TruckStyle truck_style(const TruckModel& truck) {
    // Each make's front, load, roof and trim; the trim and load colours are the other makes'
    // paints and the world's crate, bale and metal colours.
    struct Look {
        const char* make;
        bool bonnet;
        TruckLoad load;
        bool high_roof, fairing;
        const char* accent;
        const char* load_paint;
    };
    static const Look kLooks[] = {
        {"zarech", false, TruckLoad::crates, false, false, "metal", "crate"},
        {"valkyr", true, TruckLoad::box, false, false, "paint_haul", "truck_cargo"},
        {"haul", false, TruckLoad::tarpaulin, true, false, "truck_chassis", "paint_valkyr"},
        {"nordika", true, TruckLoad::tank, false, false, "metal", "metal"},
        {"brax", false, TruckLoad::box, false, true, "truck_chassis", "truck_cargo"},
        {"torino", false, TruckLoad::tank, true, false, "paint_zarech", "paint_zarech"},
        {"king", true, TruckLoad::crates, true, false, "metal", "bale"},
        {"volgar", false, TruckLoad::tarpaulin, false, true, "paint_valkyr", "paint_nordika"},
        {"mistral", true, TruckLoad::box, false, true, "metal", "truck_cargo"},
    };
    const TruckFigures& f = truck.figures;
    Look look = kLooks[0];
    for (const Look& l : kLooks)
        if (truck.names.car_node == l.make) look = l;
    TruckStyle s;
    s.bonnet = look.bonnet;
    s.load = look.load;
    s.high_roof = look.high_roof;
    s.fairing = look.fairing;
    s.paint = material_index("paint_" + truck.names.car_node);
    s.accent = material_index(look.accent);
    s.load_paint = material_index(look.load_paint);
    // The wheels turn under the cab and the load with room to spare: floors a fifth of a metre
    // over the tyres' tops, the mudguards between.
    s.wheel_top = 2 * f.wheel_radius;
    s.cab_floor = s.wheel_top + 0.2;
    s.load_floor = s.wheel_top + 0.2;
    s.bed_top = s.load_floor + 0.18;
    s.roof = s.high_roof ? f.cab_top : f.cab_top - 0.3;
    s.cab_front = s.bonnet ? f.front - 0.95 : f.front - 0.08;
    s.nose_top = s.cab_floor + 0.75;
    s.belt = s.bonnet ? s.nose_top + 0.05 : s.cab_floor + 0.6;
    s.load_top = f.box_top;
    s.post_top = s.load == TruckLoad::crates ? s.bed_top + 0.7 : s.load == TruckLoad::tank ? s.bed_top + 0.4 : f.box_top;
    return s;
}

std::vector<DentedPart> damage_parts(const TruckFigures& f, const TruckStyle& st, int chassis, int lamp, int tail,
                                     int glass) {
    const double hw = f.half_width;
    const Vec3 back_in{0, 1, 0}, front_in{0, -1, 0}, down{0, 0, -1}, from_right{-1, 0, 0};
    const Vec3 wf = f.wheel_centre[1], wb = f.wheel_centre[3];
    const double r = f.wheel_radius, lamp_z = f.lamps[0].z;
    const int paint = st.paint, accent = st.accent;
    std::vector<DentedPart> out;
    auto add = [&](const Hex& h, Vec3 inward, std::array<int, 6> materials) { out.push_back({h, inward, materials}); };
    // "1", the whole front: the bumper, the grille between the lamps or on the bonnet's nose, the
    // sun visor over the windscreen.
    add(tapered_hex({-hw + 0.02, f.front - 0.05, 0.32}, {hw - 0.02, f.front + 0.18, lamp_z - 0.14}, 0.06, 0, 0.04),
        front_in, all_sides(accent));
    if (st.bonnet)
        add(box_hex({-0.55, f.front - 0.06, st.cab_floor + 0.08}, {0.55, f.front + 0.01, st.nose_top - 0.12}),
            front_in, all_sides(chassis));
    else
        add(box_hex({-hw + 0.58, f.front, lamp_z - 0.1}, {hw - 0.58, f.front + 0.05, st.cab_floor - 0.06}), front_in,
            all_sides(chassis));
    // The roof from the cab's back to its windscreen's top edge: the visor over that edge, the
    // rail behind it, and a fairing or a hatch behind.
    const double top_front = st.cab_front - (st.bonnet ? 0.18 : 0.28), roof_length = top_front - f.cab_back;
    add(tapered_hex({-hw + 0.14, top_front - 0.3, st.roof}, {hw - 0.14, top_front + 0.16, st.roof + 0.1}, 0.1, 0, 0.02),
        front_in, all_sides(paint));
    // "FC", the front centre: the panel under the windscreen (the bonnet's cowl), the windscreen's
    // top rail, the roof: a fairing up to the load's top on some makes, a hatch on the others.
    if (st.bonnet)
        add(box_hex({-hw + 0.2, st.cab_front, st.nose_top}, {hw - 0.2, st.cab_front + 0.12, st.nose_top + 0.08}),
            front_in, all_sides(chassis));
    else
        add(box_hex({-hw + 0.3, f.front - 0.08, st.cab_floor + 0.1}, {hw - 0.3, f.front - 0.03, st.belt - 0.12}),
            front_in, all_sides(chassis));
    add(box_hex({-hw + 0.2, top_front - 0.42, st.roof}, {hw - 0.2, top_front - 0.32, st.roof + 0.05}), front_in,
        all_sides(accent));
    if (st.fairing) {
        const double length = roof_length - 0.5;
        add(tapered_hex({-hw + 0.16, f.cab_back + 0.05, st.roof}, {hw - 0.16, f.cab_back + 0.05 + length, f.box_top - 0.06},
                        0.6 * length, 0.0, 0.12),
            down, all_sides(paint));
    } else {
        const double length = std::min(0.6, roof_length - 0.55);
        add(tapered_hex({-0.45, f.cab_back + 0.1, st.roof}, {0.45, f.cab_back + 0.1 + length, st.roof + 0.1}, 0.03, 0.03,
                        0.04),
            down, all_sides(accent));
    }
    // "FR", the front right: the mudguard over the wheel, the door, the mirror; "FL" the same on the left.
    const double door_back = f.cab_back + (st.bonnet ? 0.1 : 0.15), door_front = st.cab_front - (st.bonnet ? 0.1 : 0.35);
    Hex mudguard = tapered_hex({hw - 0.46, wf.y - r - 0.12, st.wheel_top + 0.03}, {hw + 0.03, wf.y + r + 0.12, st.cab_floor},
                               0.2, 0.2, 0);
    mudguard[4].x = mudguard[6].x = hw - 0.12;  // its top inside the cab's side stays clear of the cab
    const std::vector<DentedPart> right_front = {
        {mudguard, from_right, all_sides(chassis)},
        {box_hex({hw - 0.06, door_back, st.cab_floor + 0.06}, {hw - 0.02, door_front, st.belt - 0.04}), from_right,
         all_sides(paint)},
        {box_hex({hw - 0.02, st.cab_front + 0.02, st.belt + 0.15}, {hw + 0.1, st.cab_front + 0.1, st.belt + 0.6}),
         from_right, {chassis, glass, chassis, chassis, chassis, chassis}},
    };
    out.insert(out.end(), right_front.begin(), right_front.end());
    for (const DentedPart& p : right_front) out.push_back(mirrored(p));
    // "R" and "L", the sides: the load's side panel or board, the skirt between the axles, the tank.
    const double load_back = f.back + 0.04, load_front = f.cab_back - 0.15;
    Hex side;
    switch (st.load) {
        case TruckLoad::box: side = box_hex({hw - 0.03, load_back + 0.2, st.load_floor + 0.1}, {hw + 0.01, load_front - 0.1, f.box_top - 0.1}); break;
        case TruckLoad::tarpaulin: side = box_hex({hw - 0.03, load_back, st.bed_top}, {hw + 0.01, load_front, st.bed_top + 0.22}); break;
        case TruckLoad::tank: side = box_hex({hw - 0.06, load_back + 0.3, st.bed_top}, {hw - 0.02, load_front - 0.3, st.bed_top + 0.12}); break;
        case TruckLoad::crates: side = box_hex({hw - 0.05, load_back, st.bed_top}, {hw + 0.01, load_front, st.bed_top + 0.45}); break;
    }
    const int side_material = st.load == TruckLoad::box       ? material_index("truck_cargo")
                              : st.load == TruckLoad::tarpaulin ? st.load_paint
                              : st.load == TruckLoad::crates    ? accent
                                                                : chassis;
    const double tank_back = f.cab_back - 1.05;
    const std::vector<DentedPart> right_side = {
        {side, from_right, all_sides(side_material)},
        {box_hex({hw - 0.08, wb.y + r + 0.2, 0.45}, {hw - 0.03, tank_back - 0.05, st.load_floor - 0.05}), from_right,
         all_sides(chassis)},
        {tapered_hex({hw - 0.48, tank_back, 0.48}, {hw - 0.04, f.cab_back - 0.3, st.load_floor - 0.08}, 0, 0, 0.05),
         from_right, all_sides(material_index("metal"))},
    };
    out.insert(out.end(), right_side.begin(), right_side.end());
    for (const DentedPart& p : right_side) out.push_back(mirrored(p));
    // "BR" and "BL", the back corners: the load's corner post, the mudguard, the lamp housing.
    const double post_top = st.post_top;
    Hex back_guard = tapered_hex({hw - 0.46, wb.y - r - 0.1, st.wheel_top + 0.03}, {hw + 0.02, wb.y + r + 0.1, st.load_floor},
                                 0.2, 0.2, 0);
    back_guard[4].x = back_guard[6].x = hw - 0.12;
    const std::vector<DentedPart> right_back = {
        {box_hex({hw - 0.12, f.back, st.load_floor}, {hw + 0.02, f.back + 0.12, post_top}), back_in, all_sides(chassis)},
        {back_guard, from_right, all_sides(chassis)},
        {box_hex({hw - 0.4, f.back - 0.04, 0.68}, {hw - 0.06, f.back + 0.02, 0.76}), back_in, all_sides(lamp)},
    };
    out.insert(out.end(), right_back.begin(), right_back.end());
    for (const DentedPart& p : right_back) out.push_back(mirrored(p));
    // "BC", the back centre: the doors (the tarpaulin's end, the tank's valve box, the tail board),
    // the under-run bar, the marker bar.
    switch (st.load) {
        case TruckLoad::box:
            add(box_hex({-hw + 0.12, f.back - 0.02, st.load_floor + 0.05}, {hw - 0.12, f.back + 0.04, f.box_top - 0.05}),
                back_in, all_sides(material_index("truck_cargo")));
            break;
        case TruckLoad::tarpaulin:
            add(box_hex({-hw + 0.12, f.back - 0.02, st.bed_top + 0.05}, {hw - 0.12, f.back + 0.04, f.box_top - 0.12}),
                back_in, all_sides(st.load_paint));
            break;
        case TruckLoad::tank:
            add(box_hex({-0.5, f.back - 0.02, st.bed_top}, {0.5, f.back + 0.14, st.bed_top + 0.5}), back_in,
                all_sides(chassis));
            break;
        case TruckLoad::crates:
            add(box_hex({-hw + 0.12, f.back - 0.02, st.bed_top}, {hw - 0.12, f.back + 0.04, st.bed_top + 0.45}), back_in,
                all_sides(accent));
            break;
    }
    add(box_hex({-hw + 0.1, f.back - 0.12, 0.42}, {hw - 0.1, f.back, 0.58}), back_in, all_sides(chassis));
    const bool bar_on_top = st.load == TruckLoad::box || st.load == TruckLoad::tarpaulin;
    if (bar_on_top)
        add(box_hex({-hw + 0.3, f.back + 0.06, f.box_top}, {hw - 0.3, f.back + 0.18, f.box_top + 0.08}), back_in,
            all_sides(tail));
    else
        add(box_hex({-hw + 0.3, f.back - 0.02, st.load_floor - 0.1}, {hw - 0.3, f.back + 0.02, st.load_floor - 0.02}),
            back_in, all_sides(tail));
    return out;
}

void smoke_puff(Mesh& m, Vec3 centre, double radius, int material) {
    // An octahedron squashed a little: enough for a soft, dark cloud.
    const Vec3 x{radius, 0, 0}, y{0, radius, 0}, z{0, 0, radius * 0.8};
    const Vec3 top = centre + z, bottom = centre - z;
    const Vec3 ring[4] = {centre + x, centre + y, centre - x, centre - y};
    for (int i = 0; i < 4; ++i) {
        const Vec3 a = ring[i], b = ring[(i + 1) % 4];
        m.polygon({a, b, top}, {{0, 1}, {1, 1}, {0.5, 0}}, material);
        m.polygon({b, a, bottom}, {{0, 0}, {1, 0}, {0.5, 1}}, material);
    }
}

}  // namespace worldgen
