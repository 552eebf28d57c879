// The route loads through the game's own scene readers without a warning, answers the wheels'
// collision query, and the game's software renderer draws it whole from the start and around
// the loop.
#include "game_readers.h"

using namespace worldgen_test;

TEST_F(GameReaders, RouteLoadsWithEightBitTextures) {
    if (const std::string missing = missing_node_classes(); !missing.empty())
        GTEST_SKIP() << "node classes of block types" << missing << " are not built yet";
    select_texture_format(1, 0);
    EXPECT_EQ(load_route("circ.b3d", "circ.res"), "");
    expect_route_complete();
    EXPECT_EQ(warnings(), "");

    // The wheels' question, asked the game's way: the start room's road tree, asked with a
    // collision query along a segment through the start pose, answers a road-surface contact
    // of asphalt just below the pose, its normal up.
    ASSERT_NE(module_, nullptr);
    auto* room = static_cast<vrNode*>(module_->viewer()->room);
    ASSERT_NE(room, nullptr);
    auto* road = static_cast<vrNode*>(findObject(room, ("road" + std::string(room->name()).substr(4)).c_str()));
    ASSERT_NE(road, nullptr);
    auto* start = static_cast<vrNodeSpace*>(module_->findObject(worldgen::kStartSpace));
    ASSERT_NE(start, nullptr);
    const T_Vector at = start->local.row[3];
    vrCollision record;
    record.start = {at.x, at.y, at.z + 2.0f};
    record.end = {at.x, at.y, at.z - 3.0f};
    ASSERT_TRUE(road->query(4, record) & 1);
    EXPECT_LT(record.contactPoint.z, at.z);
    EXPECT_GT(record.contactPoint.z, at.z - 1.5f);
    EXPECT_GT(record.contactNormal.z, 0.95f);
    // The event record: two words (kind 1 = road surface, surface type 1 = asphalt), then the count.
    ASSERT_NE(record.event, nullptr);
    EXPECT_EQ(static_cast<const uint32_t*>(record.event)[0], 1u);
    EXPECT_EQ(static_cast<const uint32_t*>(record.event)[1], 1u);

    // A query without the collision bit is a trace: the road tree does not answer it.
    vrCollision trace;
    trace.start = record.start;
    trace.end = record.end;
    EXPECT_EQ(road->query(0, trace) & 1, 0u);
}

// The first picture of a race, drawn by the game's own software path from just behind and above
// the start pose: sky at the top, the road in the middle of the lower half, grass beside it.
TEST_F(GameReaders, StartViewShowsSkyRoadAndGrass) {
    if (const std::string missing = missing_node_classes(); !missing.empty())
        GTEST_SKIP() << "node classes of block types" << missing << " are not built yet";
    select_texture_format(1, 0);
    ASSERT_EQ(load_route("circ.b3d", "circ.res"), "");
    ASSERT_NE(module_, nullptr);
    auto* room = static_cast<vrNode*>(module_->viewer()->room);
    auto* start = static_cast<vrNodeSpace*>(module_->findObject(worldgen::kStartSpace));
    ASSERT_TRUE(room && start);

    ibSurface surface(320, 200, 1, 0);
    surface.set_palette(module_->palettes[0].get());
    roomView context(&surface);
    context.beginFrame(0);
    ViewerView view;
    view.cameraWorld = start->local;
    const T_Vector f = start->local.row[1];
    view.cameraWorld.row[3] = {start->local.row[3].x - 10 * f.x, start->local.row[3].y - 10 * f.y,
                               start->local.row[3].z + 3.0f};
    view.viewWidth = 0.8f;
    view.viewHeight = 0.6f;
    vrEnvironment environment;
    std::vector<ibImage*> pictures;
    for (const auto& b : module_->backgrounds) pictures.push_back(b.get());
    environment.drawBackground(pictures.data(), static_cast<int>(pictures.size()), view, 0, 0, 0, context);
    environment.apply(&context, view);
    context.useModule(module_);
    room->render(1, &context);

    const ibPalette& palette = *module_->palettes[0];
    auto pixel = [&](int x, int y) {
        const uint8_t i = surface.page()[y * surface.pitch + x];
        return std::array<int, 3>{palette.colours[i][0], palette.colours[i][1], palette.colours[i][2]};
    };
    if (const char* shot = std::getenv("HAULWAY_WORLDGEN_SHOT")) {
        std::FILE* out = std::fopen(shot, "wb");
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) {
                const auto c = pixel(x, y);
                for (int k = 0; k < 3; ++k) std::fputc(c[static_cast<size_t>(k)], out);
            }
        std::fclose(out);
    }
    // Count kinds of pixel in three regions.
    auto count = [&](int x0, int y0, int x1, int y1, auto&& is) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += is(pixel(x, y)) ? 1 : 0;
        return n * 100 / ((x1 - x0) * (y1 - y0));
    };
    auto sky = [](const std::array<int, 3>& c) { return c[2] > c[0] + 15 || (c[0] > 190 && c[2] > 190); };
    auto grey = [](const std::array<int, 3>& c) {
        return std::abs(c[0] - c[1]) < 14 && std::abs(c[1] - c[2]) < 14 && c[0] > 20 && c[0] < 140;
    };
    auto green = [](const std::array<int, 3>& c) { return c[1] > c[0] + 8 && c[1] > c[2] + 8; };
    EXPECT_GT(count(0, 0, 150, 30, sky), 80) << "sky at the top, left of the start gantry";
    EXPECT_GT(count(130, 150, 190, 200, grey), 60) << "road ahead";
    EXPECT_GT(count(0, 110, 40, 200, green), 40) << "grass to the left";
    EXPECT_EQ(warnings(), "");
}

// Views along the whole loop, each drawn from the room it stands in: every pixel below the sky
// is covered by ground, road or objects, also where the view runs on through doors into the
// rooms beyond; uncovered pixels keep the frame's clear colour, black.
TEST_F(GameReaders, ViewsAroundTheLoopLeaveNoHoles) {
    if (const std::string missing = missing_node_classes(); !missing.empty())
        GTEST_SKIP() << "node classes of block types" << missing << " are not built yet";
    select_texture_format(1, 0);
    ASSERT_EQ(load_route("circ.b3d", "circ.res"), "");
    ASSERT_NE(module_, nullptr);
    ASSERT_EQ(load_parts(), "");
    const worldgen::Track& track = circuit().track();
    const size_t n = track.stations().size();
    for (size_t view_index = 0; view_index < 12; ++view_index) {
        const worldgen::Station& st = track.stations()[view_index * n / 12];
        SCOPED_TRACE(st.s);
        vrNode* room = nullptr;
        for (int k = 0; k < circuit().rooms().count() && !room; ++k) {
            const std::string name = circuit().room_name(k, kSoftware);
            vrNode* candidate = find_room(name);
            auto* tree = static_cast<vrNode*>(findObject(candidate, ("road" + name.substr(4)).c_str()));
            vrCollision probe;
            probe.start = {float(st.centre.x), float(st.centre.y), float(st.centre.z + 2)};
            probe.end = {float(st.centre.x), float(st.centre.y), float(st.centre.z - 2)};
            if (tree && (tree->query(4, probe) & 1)) room = candidate;
        }
        ASSERT_NE(room, nullptr);

        ibSurface surface(320, 200, 1, 0);
        surface.set_palette(module_->palettes[0].get());
        roomView context(&surface);
        context.beginFrame(0);
        ViewerView view;
        const worldgen::Vec3 r = st.right, f = st.forward;
        view.cameraWorld = T_Matrix({float(r.x), float(r.y), 0}, {float(f.x), float(f.y), 0}, {0, 0, 1},
                                    {float(st.centre.x), float(st.centre.y), float(st.centre.z + 2.5)});
        view.viewWidth = 0.8f;
        view.viewHeight = 0.6f;
        vrEnvironment environment;
        std::vector<ibImage*> pictures;
        for (const auto& b : module_->backgrounds) pictures.push_back(b.get());
        environment.drawBackground(pictures.data(), static_cast<int>(pictures.size()), view, 0, 0, 0, context);
        environment.apply(&context, view);
        context.useModule(module_);
        room->render(1, &context);
        int black = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) black += surface.page()[y * surface.pitch + x] == 0 ? 1 : 0;
        EXPECT_LT(black, 320 * 200 / 200) << "uncovered pixels";
    }
    EXPECT_EQ(warnings(), "");
}

TEST_F(GameReaders, RouteLoadsWithSixteenBitTextures) {
    if (const std::string missing = missing_node_classes(); !missing.empty())
        GTEST_SKIP() << "node classes of block types" << missing << " are not built yet";
    select_texture_format(2, 0);
    EXPECT_EQ(load_route("circ2.b3d", "circ2.res"), "");
    expect_route_complete();
    // Its doors lead into parts of its own depth, and each of them back.
    size_t part_doors = 0;
    for (int k : part_rooms(circuit())) part_doors += circuit().rooms().borders(k).size();
    EXPECT_EQ(doors_leading_nowhere(), static_cast<int>(part_doors));
    EXPECT_EQ(load_parts(kHardware), "");
    EXPECT_EQ(modules_.size(), 1 + part_rooms(circuit()).size());
    EXPECT_EQ(doors_leading_nowhere(), 0);
    EXPECT_EQ(warnings(), "");
    select_texture_format(1, 0);
}

// The route's description read against its material names (a scene file holding only those),
// in both texture formats: palette, textures with their levels, sky and material lines.
