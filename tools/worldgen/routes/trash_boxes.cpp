// The loose cargo's kinds, models and technical data.
#include "tools/worldgen/routes/trash_boxes.h"

#include <cmath>
#include <cstdio>

#include "tools/worldgen/routes/route.h"
#include "tools/worldgen/trucks/truck_parts.h"

namespace worldgen {

// Holds the table of cargo kinds and turns an entry into node names, a model block and the keys of
// its technical data. A kind is known by its index in the table, which the model and key builders
// look up and the name functions write out as digits. Mesh and collision keys both come from the
// entry's half sizes, so a changed size reaches both.
const std::vector<TrashKind>& trash_kinds() {
    // The order matters: an entry's index goes into its names, and the burning drum is picked as
    // kind 1, so a new kind belongs at the end.
    static const std::vector<TrashKind> kKinds = {
        {"crate", "crate", {0.6, 0.6, 0.55}, false, 180.0, 0.3},
        {"drum", "drum", {0.3, 0.3, 0.45}, true, 120.0, 0.5},
        {"bale", "bale", {0.7, 0.5, 0.45}, false, 250.0, 0.15},
    };
    return kKinds;
}

namespace {

std::string formatted(const char* format, int a, int b = 0) {
    char text[32];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

// Joins the values with single spaces at four significant digits, so 1.0112 is written as 1.011.
std::string numbers(std::initializer_list<double> values) {
    std::string out;
    for (double v : values) {
        char text[32];
        std::snprintf(text, sizeof text, "%.4g", v);
        if (!out.empty()) out += ' ';
        out += text;
    }
    return out;
}

// A drum: an upright prism of twelve sides with its lids.
void drum_mesh(Mesh& m, double radius, double height, int material) {
    const int sides = 12;
    std::vector<Vec3> top, bottom;
    std::vector<TexCoord> uv;
    for (int k = 0; k < sides; ++k) {
        const double a0 = 2 * kPi * k / sides, a1 = 2 * kPi * (k + 1) / sides;
        const Vec3 p0{radius * std::cos(a0), radius * std::sin(a0), 0}, p1{radius * std::cos(a1), radius * std::sin(a1), 0};
        m.polygon({p0, p1, p1 + Vec3{0, 0, height}, p0 + Vec3{0, 0, height}}, {{0, 1}, {1, 1}, {1, 0}, {0, 0}}, material);
        top.push_back(p0 + Vec3{0, 0, height});
        uv.push_back({0.5 + 0.5 * std::cos(a0), 0.5 + 0.5 * std::sin(a0)});
    }
    m.polygon(top, uv, material);
    // Walks the rim backwards, from side 11 to side 0, so that the lower lid faces down.
    for (int k = sides; k-- > 0;) bottom.push_back({top[static_cast<size_t>(k)].x, top[static_cast<size_t>(k)].y, 0});
    m.polygon(bottom, uv, material);
}

}  // namespace

std::string trash_model_name(int kind) { return formatted("trash_box02%02d", kind); }
// Sections count from one while model names count from zero: kind 0 has trash_box0200 but
// TECH0201.
std::string trash_section(int kind) { return formatted("TECH02%02d", kind + 1); }
std::string trash_call_name(int kind, int number) { return formatted("anmobj02%02d%03d", kind + 1, number); }

std::vector<Block> trash_model_blocks() {
    std::vector<Block> out;
    for (size_t k = 0; k < trash_kinds().size(); ++k) {
        const TrashKind& kind = trash_kinds()[k];
        const int material = material_index(kind.material);
        Mesh m;
        if (kind.round) {
            drum_mesh(m, kind.half.x, 2 * kind.half.z, material);
        } else {
            box_mesh(m, {-kind.half.x, -kind.half.y, 0}, {kind.half.x, kind.half.y, 2 * kind.half.z}, all_sides(material));
        }
        out.push_back(static_object_block(trash_model_name(static_cast<int>(k)), {&m}));
    }
    return out;
}

std::vector<std::pair<std::string, std::string>> trash_tech_keys(int kind_index) {
    // An index outside the table throws here, a negative one included, since the cast makes it
    // huge.
    const TrashKind& kind = trash_kinds().at(static_cast<size_t>(kind_index));
    const Vec3 h = kind.half;
    const double m = kind.mass;
    std::vector<std::pair<std::string, std::string>> keys;
    keys.push_back({"mass", numbers({m})});
    keys.push_back({"CenterMassInB3D", numbers({0, 0, h.z})});
    keys.push_back({"CollisionCenter", numbers({0, 0, h.z})});
    // Half the box's diagonal, so the sphere about the centre just reaches the corners: 1.011 for
    // the crate.
    keys.push_back({"CollisionRadius", numbers({length(h)})});
    // A solid block's moments about its centre.
    keys.push_back({"I", numbers({m * (4 * h.y * h.y + 4 * h.z * h.z) / 12, m * (4 * h.x * h.x + 4 * h.z * h.z) / 12,
                                  m * (4 * h.x * h.x + 4 * h.y * h.y) / 12})});
    // x changes fastest, then y, then z, so marks 1 to 4 are the corners at the foot and 5 to 8
    // those at the top.
    int mark = 1;
    for (double z : {0.0, 2 * h.z})
        for (double y : {-h.y, h.y})
            for (double x : {-h.x, h.x}) keys.push_back({formatted("Corner_Mark_%d", mark++), numbers({x, y, z})});
    // The faces in the model's frame: outward normal and distance (the plane's point is -distance
    // times the normal).
    const double planes[6][4] = {{1, 0, 0, -h.x}, {-1, 0, 0, -h.x}, {0, 1, 0, -h.y},
                                 {0, -1, 0, -h.y}, {0, 0, 1, -2 * h.z}, {0, 0, -1, 0}};
    // For the crate, plane 0 becomes "1 0 0 -0.6" and plane 4, the top, "0 0 1 -1.1".
    for (int p = 0; p < 6; ++p)
        keys.push_back({formatted("CollisionPlane%d", p), numbers({planes[p][0], planes[p][1], planes[p][2], planes[p][3]})});
    keys.push_back({"rubber_collision_coeff", numbers({kind.bounce})});
    return keys;
}

}  // namespace worldgen
