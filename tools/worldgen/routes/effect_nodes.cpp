// The effects' nodes of every route.
#include "tools/worldgen/routes/effect_nodes.h"

#include <cmath>
#include <string>

#include "tools/worldgen/formats/random.h"
#include "tools/worldgen/routes/route_site.h"
#include "tools/worldgen/routes/world_objects.h"

namespace worldgen {

namespace {

constexpr uint32_t kFunctionBlock = 40;
constexpr int kSwayValues = 10;

// A tree the generator grows at `foot`: its sphere's radius is the tree's height; kind 0 a broad
// tree, 1 a slender one; the first and fifth values lean it (x, y), the rest start its sway at rest.
Block tree_node(Vec3 foot, double height, uint32_t kind, double lean_x, double lean_y) {
    Block b = block_start("", kFunctionBlock);
    put_sphere(b.bytes, {foot, height});
    b.bytes.name("");
    b.bytes.name("$$TreeGenerator");
    b.bytes.u32(kind);
    b.bytes.u32(0);
    b.bytes.u32(kSwayValues);
    for (int i = 0; i < kSwayValues; ++i)
        b.bytes.f32(i == 0 ? static_cast<float>(lean_x) : i == 4 ? static_cast<float>(lean_y) : 0.0f);
    return b;
}

}  // namespace

void build_effect_nodes(RouteSite& site) {
    site.top_nodes_.push_back(space_block("ShadowSpace", {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {}));
    build_world_objects(site);
    // A few trees on the verges, every 150 m or so, on whichever side is free.
    Random random(site.seed_ + 900);
    const auto& stations = site.track_.stations();
    double next = 80.0;
    for (const Station& st : stations) {
        if (st.s < next) continue;
        next = st.s + random.range(120, 180);
        const double side = random.unit() < 0.5 ? -1.0 : 1.0;
        const Vec3 at = st.centre + st.right * (side * random.range(16, 24));
        const double height = random.range(8, 12);
        if (!site.clear(at, 3.0, road::kCorridor + 6)) continue;
        const Vec3 foot{at.x, at.y, site.terrain_.height(at.x, at.y) - 0.2};
        site.add_room_node(foot, tree_node(foot, height, random.unit() < 0.5 ? 0u : 1u, random.range(-0.1, 0.1),
                                           random.range(-0.1, 0.1)));
        site.obstacles_.push_back({foot, 3.0});
    }
}

}  // namespace worldgen
