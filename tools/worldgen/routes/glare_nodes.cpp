// The hardware renderer's sun and moon nodes.
#include "tools/worldgen/routes/glare_nodes.h"

#include <cmath>
#include <string>

#include "tools/worldgen/formats/random.h"
#include "tools/worldgen/routes/route.h"
#include "tools/worldgen/routes/wiper_nodes.h"

namespace worldgen {

namespace {

// A flat disc of `radius` facing the viewer's side of its space (-y), glowing at full brightness.
Mesh disc(double radius, const char* material) {
    Mesh m;
    std::vector<Vec3> rim;
    std::vector<TexCoord> uv;
    const int sides = 10;
    for (int k = 0; k < sides; ++k) {
        const double a = 2 * kPi * k / sides;
        rim.push_back({radius * std::cos(a), 0, radius * std::sin(a)});
        uv.push_back({0.5 + 0.5 * std::cos(a), 0.5 - 0.5 * std::sin(a)});
    }
    m.polygon(rim, uv, material_index(material));
    for (MeshFace& f : m.faces) f.brightness = 1.0f;
    return m;
}

// Faint discs placed by one space, one before the other, the largest furthest back: where they
// overlap they add up, so the glow brightens towards its middle.
std::vector<Block> halo(const std::string& space, std::initializer_list<double> radii, const char* material) {
    std::vector<Block> layers;
    int k = 0;
    for (double r : radii) {
        Mesh m = disc(r, material);
        for (Vec3& p : m.positions) p.y -= 0.05 * k;
        // A list is drawn from its last node back: the largest goes last.
        layers.insert(layers.begin(), object_block("", space, m));
        ++k;
    }
    return layers;
}

// A glare node: a group the race shows and hides, holding what it places in the view.
Block glare_group(const std::string& name, std::vector<Block> children) {
    return static_group_block(name, {{}, 100.0}, "", children);
}

Block plain_space(const std::string& name, Vec3 at = {}, std::vector<Block> children = {}) {
    return space_block(name, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, at, children);
}

// The falling rain of the views from outside the cab: sheets of streaks a few metres round the
// eye, in the viewer's frame, so that every view that draws the foreground (the chase view, the
// monitor) sees rain before it wherever it looks. The streaks fall as the sheets' texture scrolls;
// the nearer sheets tile it more coarsely, so their streaks are longer and fall faster in the view.
Block rain_node() {
    Mesh sheets;
    const int material = material_index("rain_streaks");
    struct Sheet {
        double ahead, half_width, half_height, tiles_across, tiles_down;
    };
    for (const Sheet& s : {Sheet{2.0, 2.4, 1.8, 2.0, 1.5}, Sheet{3.5, 4.0, 3.0, 3.0, 2.25}, Sheet{6.0, 7.0, 5.0, 4.0, 3.0}}) {
        const double x = s.half_width, z = s.half_height, u = s.tiles_across, v = s.tiles_down;
        // Wound to face the eye (-y); v grows downwards, as the texture's rows do.
        sheets.polygon({{-x, s.ahead, z}, {-x, s.ahead, -z}, {x, s.ahead, -z}, {x, s.ahead, z}},
                       {{0, 0}, {0, v}, {u, v}, {u, 0}}, material);
    }
    for (MeshFace& f : sheets.faces) f.brightness = 1.0f;
    return static_object_block("RainNode", {&sheets});
}

}  // namespace

std::vector<Block> glare_nodes() {
    // The race places the source's space in its direction 50 units out and the spots' spaces in a
    // row space 50 units ahead on the view's axis; the moon's reflection on the horizon is placed
    // in the moon's own space. What is seen of them hangs in the glare nodes, so that it goes when
    // the race hides them (the source out of view, or rain). All are in the viewer's own frame,
    // under the foreground.
    std::vector<Block> out;
    std::vector<Block> sun_row, moon_row;
    // Until the race first places them (and for the light that is not in this race's sky) every
    // space stands behind the eye, where nothing it places is seen.
    const Vec3 behind{0, -100, 0};
    for (int i = 1; i <= 8; ++i) sun_row.push_back(plain_space("sun_s" + std::to_string(i), behind));
    for (int i = 2; i <= 6; ++i) moon_row.push_back(plain_space("moon_s" + std::to_string(i), behind));
    out.push_back(plain_space("sun_s0", behind));
    out.push_back(plain_space("sun_row", {0, 50, 0}, sun_row));
    out.push_back(plain_space("moon_s0", behind, {plain_space("moon_s1")}));
    out.push_back(plain_space("moon_row", {0, 50, 0}, moon_row));

    // The sun: its disc in its glow; then a wider haze with the lens's spots across the view.
    std::vector<Block> sun = halo("sun_s0", {8.0, 6.0, 4.5, 3.2}, "glare_sun");
    sun.insert(sun.begin(), object_block("", "sun_s0", disc(2.5, "truck_lamp")));
    out.push_back(glare_group("sun_g0", sun));
    std::vector<Block> flare = halo("sun_s0", {16.0, 12.0}, "glare_sun");
    for (int i = 1; i <= 8; ++i)
        flare.push_back(object_block("", "sun_s" + std::to_string(i), disc(0.6 + 0.9 * ((i * 5) % 8) / 8.0, "glare_spot")));
    out.push_back(glare_group("sun_g1", flare));

    // The moon: its disc in a faint glow; its second glare shimmers through six frames, each a
    // slightly larger halo with the reflection below on the horizon a little wider.
    std::vector<Block> moon = halo("moon_s0", {4.0, 3.0}, "glare_moon");
    moon.insert(moon.begin(), object_block("", "moon_s0", disc(2.0, "moon_disc")));
    out.push_back(glare_group("moon_g0", moon));
    std::vector<std::vector<Block>> frames;
    for (int f = 0; f < 6; ++f) {
        std::vector<Block> frame = halo("moon_s0", {7.0 + 0.5 * f, 5.0}, "glare_moon");
        const double w = 1.2 + 0.15 * f;
        Mesh shimmer;
        shimmer.polygon({{-w, 0, 0}, {-0.3 * w, 0, -6}, {0.3 * w, 0, -6}, {w, 0, 0}}, {{0, 0}, {0, 1}, {1, 1}, {1, 0}},
                        material_index("glare_moon"));
        for (MeshFace& face : shimmer.faces) face.brightness = 1.0f;
        frame.push_back(object_block("", "moon_s1", shimmer));
        frames.push_back(std::move(frame));
    }
    out.push_back(case_block("moon_g1", {{}, 100.0}, 0, frames));

    out.push_back(glass_key_node(material_index("truck_tread")));
    for (Block& space : cab_wiper_spaces()) out.push_back(std::move(space));
    out.push_back(rain_node());
    return {static_group_block("Foreground_object", {{}, 100.0}, "", out)};
}

}  // namespace worldgen
