// The game's own readers set up for the generated world: the working folder, a warning log
// of its own, fatal stops turned into exceptions, and the route loaded as the race loads it.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <string>

#include "display/device.h"
#include "display/image.h"
#include "display/mask.h"
#include "display/material.h"
#include "display/surface.h"
#include "tools/worldgen/textures/texture_painters.h"
#include "display/view_environment.h"
#include "engine/diagnostics.h"
#include "engine/name_registry.h"
#include "physics/tech_data.h"
#include "platform/process.h"
#include "scene/formats/byte_reader.h"
#include "scene/collision_record.h"
#include "scene/formats/readers.h"
#include "scene/module.h"
#include "scene/module_loading.h"
#include "scene/names.h"
#include "scene/node.h"
#include "scene/node_room.h"
#include "scene/room_view.h"
#include "scene/world_part.h"
#include "tools/worldgen/routes/route.h"
#include "tools/worldgen/textures/sprites.h"
#include "tools/worldgen/textures/textures.h"
#include "tools/worldgen/routes/track.h"
#include "tools/worldgen/trucks/truck_model.h"
#include "world_fixture.h"
namespace worldgen_test {

struct Stopped {
    std::string message;
};

// Block types of the route whose node classes the block factory does not build yet: such a
// block is refused right after its name and type, before any of its payload is read.
inline std::string missing_node_classes() {
    std::string missing;
    for (uint32_t type : {3u, 5u, 6u, 7u, 8u, 10u, 13u, 19u, 20u, 21u, 23u, 24u, 30u}) {
        std::vector<uint8_t> block(36 + 256, 0);
        std::memcpy(&block[32], &type, 4);
        ByteReader in(block.data(), block.size());
        int32_t kind = 0;
        vrNode* node = vrNode::createFromStream(in, nullptr, kind);
        if (node) {
            delete node;
        } else if (in.pos() == 36) {
            missing += " " + std::to_string(type);
        }
    }
    return missing;
}

class GameReaders : public ::testing::Test {
protected:
    void SetUp() override {
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(world());
        log_ = fresh_folder("warnings");
        std::filesystem::create_directories(log_);
        set_warn_log_name((log_ / "warn.log").string().c_str());
        platform::set_message_box_handler([this](const char*, const char* text) {
            shown_ = text ? text : "";
            return 0;
        });
        platform::set_exit_interceptor([this](int) { throw Stopped{shown_}; });
    }
    void TearDown() override {
        modules_.clear();
        scene_set_owner(nullptr);
        name_registry().purge();
        platform::set_exit_interceptor(nullptr);
        platform::set_message_box_handler(nullptr);
        set_warn_log_name("");
        std::filesystem::current_path(old_);
        std::filesystem::remove_all(log_);
    }
    std::string warnings() const {
        return std::filesystem::exists(log_ / "warn.log") ? read_text(log_ / "warn.log") : "";
    }
    // Loads the route as the race does (its folder, scene file and description) and resolves
    // the names; the stop message, or "" when it loaded.
    std::string load_route(const char* scene_file, const char* description) {
        try {
            module_ = load_b3d(modules_, "circuit\\", scene_file, description, options_);
            const char* unresolved = scene_resolve();
            if (unresolved) return std::string("unresolved ") + unresolved;
        } catch (const Stopped& s) {
            return s.message.empty() ? "(stopped)" : s.message;
        }
        return "";
    }
    // Loads the world parts of the route whose main scene is `scene` behind its doors, as the
    // loader places them, and links their doors; the stop message, or "" when they loaded.
    std::string load_parts(const worldgen::SceneVariant& variant = kSoftware) {
        struct Channel : WorldPartChannel {
            ModuleList* list = nullptr;
            vrViewer* view = nullptr;
            ModuleList& modules() override { return *list; }
            vrViewer* viewer() override { return view; }
        } channel;
        channel.list = &modules_;
        channel.view = module_ ? module_->viewer() : nullptr;
        try {
            for (int k : part_rooms(circuit())) {
                const std::string part = circuit().part_module(k, variant);
                vrModule* loaded = load_b3d(modules_, ".\\", (part + ".b3d").c_str(), (part + ".res").c_str(), options_);
                if (const char* unresolved = scene_resolve()) return std::string("unresolved ") + unresolved;
                dl_module_link(channel, loaded);
            }
        } catch (const Stopped& s) {
            return s.message.empty() ? "(stopped)" : s.message;
        }
        return "";
    }
    // World-part doors of every loaded module that lead nowhere.
    int doors_leading_nowhere() {
        int count = 0;
        for (auto& m : modules_)
            m->forEachRoot([&](vrNode* n) {
                if (n->nodeType() == NT_DOOR && (n->flags & NODE_WORLD_PART_DOOR) &&
                    !static_cast<vrNodeDoor*>(n)->roomBehind)
                    ++count;
                return 0;
            });
        return count;
    }
    // A room of the route in whichever module holds it.
    vrNode* find_room(const std::string& name) {
        for (auto& m : modules_)
            if (auto* room = static_cast<vrNode*>(m->findObject(name.c_str()))) return room;
        return nullptr;
    }
    void expect_route_complete() {
        ASSERT_NE(module_, nullptr);
        EXPECT_EQ(module_->materialCount, static_cast<int32_t>(worldgen::world_materials().size()));
        // The world's textures, then each make's cab board, deferred (its overlay cluster loads it).
        EXPECT_EQ(module_->textures.size(), worldgen::kWorldTextures + worldgen::truck_makes().size());
        EXPECT_EQ(module_->backgrounds.size(), worldgen::kSkyCases);
        ASSERT_EQ(module_->palettes.size(), 1u);
        for (int32_t i = 0; i < module_->materialCount; ++i) {
            const ibMaterial& m = module_->materials[i];
            if (m.flags & kMatTextured) {
                EXPECT_NE(m.texture, nullptr) << i;
            }
        }
        for (size_t i = 0; i < module_->textures.size(); ++i) {
            const auto& t = module_->textures[i];
            ASSERT_NE(t, nullptr);
            EXPECT_EQ((t->flags & kImageLoaded) != 0, i < worldgen::kWorldTextures) << t->name;
            // The town's name sheets are twice the side of the tiling textures.
            const bool sheet = t->name.find("town_") != std::string::npos;
            EXPECT_EQ(t->width, sheet ? worldgen::painters::kTownSignSide : worldgen::painters::kSize) << t->name;
        }
        // The distant trees' silhouettes, smallest first, their rows coded as the blitter reads them,
        // then the lamps' glint; the race's pictures follow.
        ASSERT_GT(module_->masks.size(), std::size(worldgen::kSilhouetteHeights) + 1);
        EXPECT_EQ(worldgen::kFlareMask, static_cast<int>(std::size(worldgen::kSilhouetteHeights)));
        for (size_t i = 0; i < std::size(worldgen::kSilhouetteHeights); ++i) {
            ibMask* mask = module_->masks[i].get();
            ASSERT_NE(mask, nullptr);
            EXPECT_EQ(mask->height, worldgen::kSilhouetteHeights[i]);
            EXPECT_TRUE(mask->check_coding()) << i;
        }
        ASSERT_NE(module_->masks[worldgen::kFlareMask], nullptr);
        EXPECT_TRUE(module_->masks[worldgen::kFlareMask]->check_coding());
        vrViewer* viewer = module_->viewer();
        ASSERT_NE(viewer, nullptr);
        EXPECT_NE(viewer->room, nullptr);
        EXPECT_NE(viewer->firstObject, nullptr);
        EXPECT_NE(module_->findObject("road_099"), nullptr);
        for (const worldgen::TruckMake& make : worldgen::truck_makes())
            EXPECT_NE(module_->findObject(make.car_node), nullptr) << make.car_node;
    }

    std::filesystem::path old_, log_;
    std::string shown_;
    ModuleList modules_;
    ModuleLoadOptions options_;
    vrModule* module_ = nullptr;
};

}  // namespace worldgen_test
