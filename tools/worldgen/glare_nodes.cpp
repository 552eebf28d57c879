// The hardware renderer's sun and moon nodes.
#include "tools/worldgen/glare_nodes.h"

#include <cmath>
#include <string>

#include "tools/worldgen/route.h"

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

Block glowing_space(const std::string& name, double radius, const char* material) {
    const Mesh m = disc(radius, material);
    return space_block(name, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {}, {static_object_block("", {&m})});
}

}  // namespace

std::vector<Block> glare_nodes() {
    std::vector<Block> out;
    // The source, then flare spots that shrink along the line through the view's centre.
    for (int i = 0; i <= 8; ++i)
        out.push_back(glowing_space("sun_s" + std::to_string(i), i == 0 ? 4.0 : 1.2 / (1 + 0.3 * i), "truck_lamp"));
    for (int i = 0; i <= 6; ++i)
        out.push_back(glowing_space("moon_s" + std::to_string(i), i == 0 ? 3.0 : 0.8, "light_off"));
    const Mesh sun_glow = disc(9.0, "truck_lamp"), sun_haze = disc(16.0, "light_yellow");
    out.push_back(static_object_block("sun_g0", {&sun_glow}));
    out.push_back(static_object_block("sun_g1", {&sun_haze}));
    const Mesh moon_glow = disc(6.0, "light_off");
    out.push_back(static_object_block("moon_g0", {&moon_glow}));
    // The moon's second glare shimmers through six frames, each a slightly larger halo.
    std::vector<std::vector<Block>> frames;
    for (int f = 0; f < 6; ++f) {
        const Mesh halo = disc(7.0 + 0.5 * f, "light_off");
        frames.push_back({static_object_block("", {&halo})});
    }
    out.push_back(case_block("moon_g1", {{}, 10.0}, 0, frames));
    return out;
}

}  // namespace worldgen
