// How the route's rooms are split between the main scene and its world parts, and what dresses
// them: the requests for the parts, the fog and ambient light, the lamps and the trees' detail
// levels, read back from the files with the strict walker.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "scene_walk.h"
#include "tools/worldgen/routes/route.h"
#include "tools/worldgen/formats/palette.h"
#include "tools/worldgen/textures/sprites.h"
#include "world_fixture.h"

using namespace worldgen_test;
using scene_walk::Node;

namespace {

std::filesystem::path file_of(const std::string& module, const char* extension) {
    std::string path = module;
    std::replace(path.begin(), path.end(), '\\', '/');
    return world() / (path + extension);
}

// Every scene file of the 8-bit route by module name: the main scene's and its parts'.
const std::map<std::string, scene_walk::Scene>& modules() {
    static const std::map<std::string, scene_walk::Scene> m = [] {
        std::map<std::string, scene_walk::Scene> out;
        out["circ"] = scene_walk::Walker(read_file(world() / worldgen::files::kCircuitScene)).walk();
        for (int k : part_rooms(circuit())) {
            const std::string part = circuit().part_module(k, kSoftware);
            out[part] = scene_walk::Walker(read_file(file_of(part, ".b3d"))).walk();
        }
        return out;
    }();
    return m;
}

std::vector<const Node*> nodes_of(const Node& n) {
    std::vector<const Node*> out;
    scene_walk::collect(n, out);
    return out;
}

std::string values_text(const std::vector<uint32_t>& values) {
    std::string s;
    for (uint32_t v : values)
        for (int i = 0; i < 4; ++i) s += static_cast<char>(v >> (8 * i) & 0xFF);
    return s;
}

TEST(RoomDressing, FarRoomsStandInPartsBehindDoorsThatNameThem) {
    // Which module holds each room.
    std::map<std::string, std::string> home;
    for (const auto& [module, scene] : modules())
        for (const Node& r : scene.roots)
            if (r.type == 19) home[r.name] = module;
    ASSERT_EQ(home.size(), static_cast<size_t>(circuit().rooms().count()));
    for (const auto& [module, scene] : modules()) {
        if (module == "circ") continue;
        SCOPED_TRACE(module);
        // A part is a room and nothing else, with its resources beside it.
        ASSERT_EQ(scene.roots.size(), 1u);
        EXPECT_EQ(scene.materials, modules().at("circ").materials);
        // Its resources are the route's but for the race's pictures (in their picture-set folders)
        // and the windscreen's effect lines (only the scene's own module starts them).
        const std::vector<ResItem> own = parse_res(read_file(file_of(module, ".res")));
        std::vector<ResItem> route = parse_res(read_file(world() / worldgen::files::kCircuitResources));
        std::erase_if(route, [](const ResItem& i) {
            return (i.section == "MASKFILES" && i.line.find('\\') != std::string::npos) || i.section == "EFFECTS";
        });
        ASSERT_EQ(own.size(), route.size());
        for (size_t i = 0; i < own.size(); ++i) {
            EXPECT_EQ(own[i].line, route[i].line);
            EXPECT_EQ(own[i].data, route[i].data) << own[i].line;
        }
        for (int k : part_rooms(circuit()))
            EXPECT_TRUE(std::filesystem::exists(file_of(circuit().part_module(k, kHardware), ".b3d")));
    }
    EXPECT_EQ(home.at(worldgen::kFinishRoom), "circ");

    for (const auto& [module, scene] : modules())
        for (const Node& r : scene.roots) {
            if (r.type != 19) continue;
            SCOPED_TRACE(r.name);
            int requests = 0;
            for (const Node* n : nodes_of(r)) {
                if (n->type == 30) {
                    // Within a module a door names the room; across modules, "module:room".
                    const std::string room = n->target.substr(n->target.find(':') + 1);
                    ASSERT_TRUE(home.count(room)) << n->target;
                    if (home.at(room) == module) {
                        EXPECT_EQ(n->target, room);
                    } else {
                        EXPECT_EQ(n->target, home.at(room) + ":" + room);
                    }
                }
                if (n->type == 14 && n->word0 == worldgen::b3d::kPartRequestCode) {
                    ++requests;
                    const std::string text = values_text(n->values);
                    const std::string part = text.substr(0, text.find('\0'));
                    EXPECT_EQ(text.size(), (part.size() / 4 + 1) * 4) << "one terminating zero word at most";
                    EXPECT_TRUE(modules().count(part)) << part;
                }
            }
            // Every room of the main scene asks for one part; the parts ask for none.
            EXPECT_EQ(requests, module == "circ" ? 1 : 0);
        }
}

TEST(RoomDressing, RoomsDrawUnderFogWithLampsAndTreesInTwoForms) {
    int lamps = 0, details = 0;
    for (const auto& [module, scene] : modules())
        for (const Node& r : scene.roots) {
            if (r.type != 19) continue;
            SCOPED_TRACE(r.name);
            // The room's drawing sits under one environment: fog towards the sky's haze entry.
            const Node* env = nullptr;
            for (const Node& c : r.lists.at(0))
                if (c.type == 39) env = &c;
            ASSERT_NE(env, nullptr);
            EXPECT_EQ(env->fog_colour, worldgen::pal::kFog);
            EXPECT_LT(env->fog_start, env->fog_end);
            EXPECT_GT(env->ambient, 0.0f);
            EXPECT_LE(env->ambient, 1.0f);
            ASSERT_EQ(env->lists.at(0).size(), 1u);
            EXPECT_EQ(env->lists[0][0].type, 3u) << "the room's sort node";

            for (const Node* n : nodes_of(r)) {
                if (n->type == 33) {
                    ++lamps;
                    // A local point light that is on, lighting the lamp's own post.
                    EXPECT_EQ(n->enabled, 1u);
                    EXPECT_EQ(n->global, 0u);
                    EXPECT_EQ(n->lamp_kind, worldgen::b3d::kLampPoint);
                    EXPECT_GT(n->light[2], 0.0f) << "falls off with distance";
                    EXPECT_EQ(n->lists.at(0).size(), 1u);
                }
                if (n->type == 29) {
                    ++details;
                    // Near form first, then the plain one out to a farther depth; measured by depth.
                    ASSERT_EQ(n->lists.size(), 2u);
                    EXPECT_EQ(n->measure, 0u);
                    ASSERT_EQ(n->thresholds.size(), 2u);
                    EXPECT_LT(n->thresholds[0], n->thresholds[1]);
                    size_t faces[2] = {0, 0};
                    for (size_t l = 0; l < 2; ++l)
                        for (const Node& o : n->lists[l])
                            for (const Node* seg : nodes_of(o)) faces[l] += seg->faces.size();
                    EXPECT_GT(faces[0], faces[1]) << "the far form is the plainer";
                    EXPECT_GT(faces[1], 0u);
                }
            }
        }
    EXPECT_EQ(lamps, 6) << "four at the pits, two at the start";
    EXPECT_GT(details, 5);
}

TEST(RoomDressing, DistantTreesAreSpritesThatGrowWithTheirSizeOnTheScreen) {
    int sprites = 0;
    for (const auto& [module, scene] : modules())
        for (const Node& r : scene.roots)
            for (const Node* n : nodes_of(r)) {
                if (n->type != 31) continue;
                ++sprites;
                // Projected, standing on its foot; one level per silhouette, larger from larger sizes.
                EXPECT_EQ(n->mode, 7u << 1);
                ASSERT_EQ(n->masks.size(), std::size(worldgen::kSilhouetteHeights));
                for (size_t i = 0; i < n->masks.size(); ++i) {
                    EXPECT_EQ(n->masks[i], i);
                    if (i > 0) {
                        EXPECT_LT(n->thresholds[i - 1], n->thresholds[i]);
                    }
                }
                EXPECT_NEAR(n->corner_a.z, n->test[2] - n->test[3], 1e-3) << "the size sphere stands on the foot";
            }
    EXPECT_GT(sprites, 50);
}

}  // namespace
