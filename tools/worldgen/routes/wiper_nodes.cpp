// The windscreen wipers' blades.
#include "tools/worldgen/routes/wiper_nodes.h"

#include <string>

#include "tools/worldgen/formats/mesh.h"
#include "tools/worldgen/routes/route.h"

namespace worldgen {

namespace {

constexpr double kBladeLength = 0.9;

// An arm from the pivot and the wider rubber blade on its outer half, flat in the x-z plane and
// seen from both sides (the race draws it across the view, facing the camera).
Mesh blade(int material) {
    Mesh m;
    auto strip = [&](double from, double to, double half) {
        const std::vector<Vec3> front{{-from, 0, -half}, {-to, 0, -half}, {-to, 0, half}, {-from, 0, half}};
        const std::vector<Vec3> back{front[3], front[2], front[1], front[0]};
        for (const auto* corners : {&front, &back}) m.polygon(*corners, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, material);
    };
    strip(0.0, kBladeLength, 0.005);
    strip(0.35, kBladeLength, 0.012);
    for (MeshFace& f : m.faces) f.brightness = 0.25f;
    return m;
}

}  // namespace

std::vector<Block> wiper_nodes(int material) {
    const Mesh mesh = blade(material);
    std::vector<Block> out;
    for (const std::string suffix : {"", "1"}) {
        out.push_back(space_block("Wiper" + suffix + "Space", {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {}));
        out.push_back(object_block("Wiper" + suffix, "Wiper" + suffix + "Space", mesh));
    }
    return out;
}

std::vector<Block> cab_wiper_spaces() {
    // The glass texture is 128 pixels a side over a pane 2 wide and 1 high: a pixel is 1/128 high
    // and 2/128 wide. The race wipes round pivots a quarter and three quarters across, 50 pixels
    // above the foot, out to 3/4 of the height (96 pixels). Each space turns the blade (which lies
    // along -x) half a turn, shrinks it to that reach and stretches x by two, so that the race's
    // turn sweeps the blade's tip where the glass is wiped. The pane lies on the near plane, 1 unit
    // out; the blades just behind it.
    constexpr double k = (96.0 / 128.0) / kBladeLength;
    constexpr double kPivotZ = 0.4 - (128 - 50) / 128.0, kBehindGlass = 1.005;
    std::vector<Block> out;
    for (const auto& [suffix, x] : {std::pair<std::string, double>{"", -0.5}, {"1", 0.5}})
        out.push_back(space_block("Wiper" + suffix + "Space", {-2 * k, 0, 0}, {0, k, 0}, {0, 0, -k}, {x, kBehindGlass, kPivotZ}));
    return out;
}

Block glass_key_node(int blade_material) {
    // One metre ahead of the eye, across the band of the view where the windscreen lies.
    Mesh pane;
    pane.polygon({{-1.0, 1.0, -0.6}, {1.0, 1.0, -0.6}, {1.0, 1.0, 0.4}, {-1.0, 1.0, 0.4}}, {{0, 1}, {1, 1}, {1, 0}, {0, 0}},
                 material_index("glass"));
    for (MeshFace& f : pane.faces) f.brightness = 1.0f;
    // The blades are drawn after the pane (a list is drawn from its last node back).
    const Mesh b = blade(blade_material);
    return case_block("GlassKey", {{0, 1.0, -0.1}, 1.2}, 0,
                      {{}, {object_block("Wiper", "WiperSpace", b), object_block("Wiper1", "Wiper1Space", b),
                            static_object_block("", {&pane})}});
}

}  // namespace worldgen
