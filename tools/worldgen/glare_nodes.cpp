// The hardware renderer's sun and moon nodes.
#include "tools/worldgen/glare_nodes.h"

#include <cmath>
#include <string>

#include "tools/worldgen/route.h"
#include "tools/worldgen/wiper_nodes.h"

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

Block glowing_space(const std::string& name, double radius, const char* material, std::vector<Block> glare = {}) {
    const Mesh m = disc(radius, material);
    glare.insert(glare.begin(), static_object_block("", {&m}));
    return space_block(name, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {}, glare);
}

}  // namespace

std::vector<Block> glare_nodes() {
    // The source carries its two glare nodes; the flare spots shrink along the line through the
    // view's centre. All are placed in the viewer's own frame, so they hang under the foreground.
    std::vector<Block> spots;
    const Mesh sun_glow = disc(9.0, "truck_lamp"), sun_haze = disc(16.0, "light_yellow");
    spots.push_back(glowing_space("sun_s0", 4.0, "truck_lamp",
                                  {static_object_block("sun_g0", {&sun_glow}), static_object_block("sun_g1", {&sun_haze})}));
    for (int i = 1; i <= 8; ++i) spots.push_back(glowing_space("sun_s" + std::to_string(i), 1.2 / (1 + 0.3 * i), "truck_lamp"));
    const Mesh moon_glow = disc(6.0, "light_off");
    // The moon's second glare shimmers through six frames, each a slightly larger halo.
    std::vector<std::vector<Block>> frames;
    for (int f = 0; f < 6; ++f) {
        const Mesh halo = disc(7.0 + 0.5 * f, "light_off");
        frames.push_back({static_object_block("", {&halo})});
    }
    spots.push_back(glowing_space("moon_s0", 3.0, "light_off",
                                  {static_object_block("moon_g0", {&moon_glow}), case_block("moon_g1", {{}, 10.0}, 0, frames)}));
    for (int i = 1; i <= 6; ++i) spots.push_back(glowing_space("moon_s" + std::to_string(i), 0.8, "light_off"));
    spots.push_back(glass_key_node());
    return {static_group_block("Foreground_object", {{}, 100.0}, "", spots)};
}

}  // namespace worldgen
