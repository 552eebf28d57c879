// The overlay descriptions beside the generated scenes, read by the game's module loader: the
// clusters the race, the cab channel and the town look up, each make's deferred cab board paged
// in by its cluster and out again by another make's, and lines the reader takes whole.
#include "game_readers.h"
#include "scene/overlay.h"
#include "tools/worldgen/trucks/overlays.h"

using namespace worldgen_test;

namespace {

Cluster* cluster_named(const std::string& name) { return static_cast<Cluster*>(findCluster(name.c_str())); }

}  // namespace

TEST_F(GameReaders, EveryMakesCabBoardIsPagedInByItsCluster) {
    if (const std::string missing = missing_node_classes(); !missing.empty())
        GTEST_SKIP() << "node classes of block types" << missing << " are not built yet";
    // Software rendering maps the clusters into the root overlay's block, in both depths.
    for (const auto& [format, scene, res] : {std::tuple{1, "circ.b3d", "circ.res"}, std::tuple{2, "circ2.b3d", "circ2.res"}}) {
        SCOPED_TRACE(scene);
        select_texture_format(format, 0);
        ASSERT_EQ(load_route(scene, res), "");
        ASSERT_NE(module_->overlays, nullptr);
        ASSERT_EQ(module_->overlays->roots.size(), 1u);
        Overlay* cabs = module_->overlays->roots[0];
        EXPECT_NE(cabs->memory, nullptr);
        std::vector<Cluster*> boards;
        for (const worldgen::TruckModel& truck : worldgen::truck_models()) {
            SCOPED_TRACE(truck.names.car_node);
            Cluster* cluster = cluster_named(truck.names.prefix + "_cab_cl");
            ASSERT_NE(cluster, nullptr);
            EXPECT_EQ(cluster->parent, cabs);
            ASSERT_EQ(cluster->images.size(), 1u);
            ibImage* board = cluster->images[0];
            EXPECT_EQ(board->name, worldgen::cab_board_file(truck.names.car_node));
            EXPECT_FALSE(board->flags & kImageLoaded) << "deferred until the cab is shown";
            ibMaterial* material = static_cast<ibMaterial*>(findMaterial(worldgen::cab_board_material(truck.names.car_node).c_str()));
            ASSERT_NE(material, nullptr);
            EXPECT_EQ(material->texture, board);
            boards.push_back(cluster);
        }
        // One cab is resident at a time: showing the second make's evicts the first's.
        ASSERT_GE(boards.size(), 2u);
        boards[0]->load();
        EXPECT_TRUE(boards[0]->images[0]->flags & kImageLoaded);
        EXPECT_EQ(boards[0]->images[0]->width, 128);
        EXPECT_NE(boards[0]->images[0]->pixel_at(64, 2), boards[0]->images[0]->pixel_at(64, 60)) << "trim and board";
        boards[1]->load();
        EXPECT_FALSE(boards[0]->images[0]->flags & kImageLoaded);
        EXPECT_TRUE(boards[1]->images[0]->flags & kImageLoaded);
        for (const char* name : {"sky_dn1_cl", "sky_dn2_cl", "fon_cl", "rain_cl"}) EXPECT_NE(cluster_named(name), nullptr) << name;
        EXPECT_EQ(cluster_named("eng_cl"), nullptr) << "only the town shows a language";
        EXPECT_EQ(warnings(), "");
        modules_.clear();
        name_registry().purge();
    }
}

TEST_F(GameReaders, TheTownHasItsLanguageClustersAndEveryDescriptionReadsWhole) {
    if (const std::string missing = missing_node_classes(); !missing.empty())
        GTEST_SKIP() << "node classes of block types" << missing << " are not built yet";
    select_texture_format(1, 0);
    try {
        module_ = load_b3d(modules_, "menu3d\\", "menu3d.b3d", "menu3d.res", options_);
    } catch (const Stopped& s) {
        FAIL() << s.message;
    }
    for (const char* name : {"eng_cl", "rus_cl", "sky_dn1_cl", "Zarech_cab_cl"}) EXPECT_NE(cluster_named(name), nullptr) << name;
    // Every scene's description: one beside each resource description of a scene file, every
    // line within the reader's 69 characters.
    int descriptions = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(world())) {
        if (entry.path().extension() != ".ovl") continue;
        ++descriptions;
        std::ifstream in(entry.path());
        std::string line;
        while (std::getline(in, line)) EXPECT_LE(line.size(), 69u) << entry.path() << ": " << line;
        std::filesystem::path res = entry.path();
        EXPECT_TRUE(std::filesystem::exists(res.replace_extension(".res"))) << entry.path();
    }
    EXPECT_EQ(descriptions, static_cast<int>(3 * (worldgen::places().size() + 1)));
}
