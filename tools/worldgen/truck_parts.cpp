// Shapes of the truck models: boxes, crumpling panels and smoke.
#include "tools/worldgen/truck_parts.h"

#include <cmath>

#include "tools/worldgen/random.h"

namespace worldgen {

namespace {

// The eight corners of a box, x fastest, then y, then z.
std::array<Vec3, 8> corners_of(Vec3 lo, Vec3 hi) {
    return {Vec3{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z},
            Vec3{lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {lo.x, hi.y, hi.z}, {hi.x, hi.y, hi.z}};
}

// The six faces by corner, counter-clockwise seen from outside: -x, +x, -y, +y, +z, -z.
constexpr int kFaces[6][4] = {{2, 0, 4, 6}, {1, 3, 7, 5}, {0, 1, 5, 4}, {3, 2, 6, 7}, {4, 5, 7, 6}, {2, 3, 1, 0}};

const std::vector<TexCoord> kQuadUv{{0, 1}, {1, 1}, {1, 0}, {0, 0}};

DentedPart mirrored(const DentedPart& p) {
    DentedPart m = p;
    m.lo.x = -p.hi.x;
    m.hi.x = -p.lo.x;
    m.inward.x = -p.inward.x;
    std::swap(m.materials[0], m.materials[1]);
    return m;
}

}  // namespace

namespace {
// The box's eight corners added to the mesh once, for its faces to share.
std::array<uint16_t, 8> add_corners(Mesh& m, const std::array<Vec3, 8>& p) {
    std::array<uint16_t, 8> at{};
    for (size_t i = 0; i < 8; ++i) at[i] = m.vertex(p[i]);
    return at;
}
}  // namespace

void box_mesh(Mesh& m, Vec3 lo, Vec3 hi, const std::array<int, 6>& materials) {
    const std::array<uint16_t, 8> v = add_corners(m, corners_of(lo, hi));
    for (int face = 0; face < 6; ++face)
        m.polygon_on({v[kFaces[face][0]], v[kFaces[face][1]], v[kFaces[face][2]], v[kFaces[face][3]]}, kQuadUv,
                     materials[static_cast<size_t>(face)]);
}

void dented_box(Mesh& m, const DentedPart& part, double amount, uint64_t seed) {
    std::array<Vec3, 8> p = corners_of(part.lo, part.hi);
    if (amount > 0) {
        // The corners on the outside (against the way in) are pushed in, each by its own share,
        // and shifted a little aside: the panel buckles rather than moving back whole.
        Random random(seed);
        const Vec3 centre = (part.lo + part.hi) * 0.5;
        for (Vec3& c : p) {
            const double out = -dot(c - centre, part.inward);
            const double push = out > 0 ? 0.35 * amount * random.range(0.5, 1.0) : 0.05 * amount * random.unit();
            const Vec3 aside{random.range(-0.06, 0.06), random.range(-0.06, 0.06), random.range(-0.06, 0.06)};
            c = c + part.inward * push + aside * amount;
        }
    }
    // Triangles, as the buckled faces are no longer flat.
    const std::array<uint16_t, 8> v = add_corners(m, p);
    for (int face = 0; face < 6; ++face) {
        const uint16_t a = v[kFaces[face][0]], b = v[kFaces[face][1]], c = v[kFaces[face][2]], d = v[kFaces[face][3]];
        const int material = part.materials[static_cast<size_t>(face)];
        m.polygon_on({a, b, c}, {{0, 1}, {1, 1}, {1, 0}}, material);
        m.polygon_on({a, c, d}, {{0, 1}, {1, 0}, {0, 0}}, material);
    }
}

std::vector<DentedPart> damage_parts(const TruckFigures& f, int paint, int cargo, int chassis, int lamp, int tail,
                                     int glass) {
    const double hw = f.half_width;
    const Vec3 back_in{0, 1, 0}, front_in{0, -1, 0}, down{0, 0, -1}, from_right{-1, 0, 0};
    const Vec3 wf = f.wheel_centre[1], wb = f.wheel_centre[3];
    const double lamp_z = f.lamps[0].z;
    std::vector<DentedPart> out;
    auto add = [&](Vec3 lo, Vec3 hi, Vec3 inward, std::array<int, 6> materials) {
        out.push_back({lo, hi, inward, materials});
    };
    // "1", the whole front: bumper, grille, sun visor.
    add({-hw, f.front - 0.05, 0.35}, {hw, f.front + 0.2, lamp_z - 0.15}, front_in, all_sides(chassis));
    add({-0.8, f.front - 0.02, lamp_z + 0.2}, {0.8, f.front + 0.06, 1.7}, front_in, all_sides(chassis));
    add({-hw + 0.1, f.front - 0.3, f.cab_top}, {hw - 0.1, f.front + 0.05, f.cab_top + 0.12}, front_in, all_sides(paint));
    // "FC", the front centre: the panel under the windscreen, the windscreen's top rail, the roof fairing.
    add({-hw + 0.15, f.front - 0.12, 1.72}, {hw - 0.15, f.front - 0.02, 1.93}, front_in, all_sides(paint));
    add({-hw + 0.15, f.front - 0.14, f.cab_top - 0.2}, {hw - 0.15, f.front - 0.05, f.cab_top - 0.05}, front_in,
        all_sides(paint));
    add({-hw + 0.3, f.cab_back + 0.2, f.cab_top}, {hw - 0.3, f.front - 0.4, f.cab_top + 0.3}, down, all_sides(paint));
    // "FR", the front right: the mudguard over the wheel, the door, the mirror; "FL" the same on the left.
    const std::vector<DentedPart> right_front = {
        {{hw - 0.3, wf.y - 0.6, wf.z + 0.45}, {hw + 0.02, wf.y + 0.6, wf.z + 0.55}, from_right, all_sides(chassis)},
        {{hw - 0.08, f.cab_back + 0.2, 1.0}, {hw, f.front - 0.7, f.cab_top - 0.3}, from_right, all_sides(paint)},
        {{hw, f.front - 0.6, 2.3}, {hw + 0.12, f.front - 0.45, 2.7}, from_right, all_sides(glass)},
    };
    out.insert(out.end(), right_front.begin(), right_front.end());
    for (const DentedPart& p : right_front) out.push_back(mirrored(p));
    // "R" and "L", the sides: the box's side panel, the skirt between the axles, the tank.
    const std::vector<DentedPart> right_side = {
        {{hw - 0.03, f.back + 0.2, 1.1}, {hw + 0.01, f.cab_back - 0.25, f.box_top - 0.1}, from_right, all_sides(cargo)},
        {{hw - 0.2, wb.y + 0.7, 0.5}, {hw - 0.05, wf.y - 0.7, 0.9}, from_right, all_sides(chassis)},
        {{hw - 0.5, f.cab_back - 0.9, 0.6}, {hw - 0.1, f.cab_back - 0.3, 1.0}, from_right, all_sides(chassis)},
    };
    out.insert(out.end(), right_side.begin(), right_side.end());
    for (const DentedPart& p : right_side) out.push_back(mirrored(p));
    // "BR" and "BL", the back corners: the box's corner post, the mudguard, the lamp housing.
    const std::vector<DentedPart> right_back = {
        {{hw - 0.12, f.back, 1.0}, {hw + 0.02, f.back + 0.12, f.box_top}, back_in, all_sides(cargo)},
        {{hw - 0.35, wb.y - 0.6, wb.z + 0.5}, {hw, wb.y + 0.6, wb.z + 0.6}, from_right, all_sides(chassis)},
        {{hw - 0.4, f.back - 0.05, 0.7}, {hw - 0.05, f.back + 0.02, 0.78}, back_in, all_sides(lamp)},
    };
    out.insert(out.end(), right_back.begin(), right_back.end());
    for (const DentedPart& p : right_back) out.push_back(mirrored(p));
    // "BC", the back centre: the doors, the under-run bar, the marker bar.
    add({-hw + 0.12, f.back - 0.02, 1.05}, {hw - 0.12, f.back + 0.04, f.box_top - 0.05}, back_in, all_sides(cargo));
    add({-hw + 0.1, f.back - 0.1, 0.5}, {hw - 0.1, f.back + 0.05, 0.7}, back_in, all_sides(chassis));
    add({-hw + 0.3, f.back - 0.02, f.box_top}, {hw - 0.3, f.back + 0.1, f.box_top + 0.08}, back_in, all_sides(tail));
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
