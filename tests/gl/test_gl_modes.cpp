// The OpenGL device in the running scene: switching to it and back leaves nothing of it behind, and
// a world part loaded on the loader thread is drawn with its textures made once it is placed.
#include <algorithm>
#include <cmath>

#include "circuit_shots.h"
#include "display/image.h"
#include "engine/input.h"
#include "engine/widgets/dialog.h"
#include "menus/game_display.h"
#include "platform/clock.h"
#include "platform/keys.h"
#include "platform/window.h"
#include "scene/module.h"
#include "scene/scene_services.h"
#include "scene/world_part.h"
#include "tools/worldgen/routes/places.h"
#include "tools/worldgen/routes/route.h"
#include "tools/worldgen/routes/track.h"

namespace {

// Share of pixels whose colours lie within `tolerance` of each other in every channel.
double alike(const Shot& a, const Shot& b, int tolerance)
{
    if (a.rgb.size() != b.rgb.size() || a.rgb.empty())
        return 0.0;
    long same = 0;
    for (size_t i = 0; i < a.rgb.size(); ++i) {
        bool near = true;
        for (int k = 0; k < 3; ++k)
            near = near && std::abs(int(a.rgb[i] >> (8 * k) & 0xFF) - int(b.rgb[i] >> (8 * k) & 0xFF)) <= tolerance;
        same += near;
    }
    return double(same) / double(a.rgb.size());
}

class GlModes : public CircuitShots {};

TEST_F(GlModes, SwitchingToTheDeviceAndBackLeavesNothingBehind)
{
    start(false);
    const Shot before = shoot();
    const uint32_t software = app->displayFlags;
    ASSERT_EQ(app->set_screen_mode(640, 480, 2, int(software | 0x1A00)), 1);
    ASSERT_TRUE(app->rootWindow->surface->surface()->is_hardware());
    const Shot device = shoot();
    EXPECT_GT(alike(before, device, 48), 0.85);
    EXPECT_GT(texture_memory_count(), 0);

    ASSERT_EQ(app->set_screen_mode(640, 480, 2, int(software)), 1);
    ASSERT_FALSE(app->rootWindow->surface->surface()->is_hardware());
    EXPECT_EQ(display_device().d3dTextures, 0);
    EXPECT_EQ(texture_memory_count(), 0);
    const Shot after = shoot();
    EXPECT_GT(alike(before, after, 8), 0.99);

    // And to the device once more: the textures of the closed device are made again.
    ASSERT_EQ(app->set_screen_mode(640, 480, 2, int(software | 0x1A00)), 1);
    const Shot again = shoot();
    EXPECT_GT(alike(device, again, 8), 0.99);
}

TEST_F(GlModes, AFadeOfNoTimeBlacksTheDevicesPictureAtOnce)
{
    start(true);
    const Shot before = shoot();
    ASSERT_TRUE(std::any_of(before.rgb.begin(), before.rgb.end(), [](uint32_t p) { return p != 0; }));
    const double clock = platform::clock_ms();
    fade_screen_to_black(0);
    EXPECT_EQ(platform::clock_ms(), clock) << "nothing to wait for";
    const platform::FrameCopy& shown = platform::last_frame();
    ASSERT_FALSE(shown.rgb.empty());
    for (uint32_t p : shown.rgb)
        ASSERT_EQ(p & 0xFFFFFF, 0u);
}

TEST_F(GlModes, TheSceneMenuIsDrawnOverTheDevicesPicture)
{
    start(true);
    scene->open_menu();
    const Shot plain = shoot();
    key(kbmo_key_down, platform::vk::escape);
    key(kbmo_key_up, platform::vk::escape);
    const Shot menu = shoot();
    // The menu lies in the middle of the upper half; the rest of the picture is as it was.
    int inside = 0, outside = 0;
    for (int y = 0; y < plain.height; ++y)
        for (int x = 0; x < plain.width; ++x) {
            const bool changed = plain.at(x, y) != menu.at(x, y);
            const bool middle = x > plain.width / 3 && x < plain.width * 2 / 3 && y > plain.height / 6 &&
                                y < plain.height / 2;
            (middle ? inside : outside) += changed;
        }
    EXPECT_GT(inside, 500);
    EXPECT_LT(outside, 200);  // the cursor's cross
}

TEST_F(GlModes, TheTimingReportGivesTheTextureMemoryHeld)
{
    start(true);
    shoot(1);
    ASSERT_GT(texture_memory_count(), 0);
    key(kbmo_key_down, platform::vk::f1 + 5);
    key(kbmo_key_up, platform::vk::f1 + 5);
    shoot(1);
    // A windowed game shows the report in its own picture.
    EXPECT_TRUE(boxes.empty());
    const auto* notice = dynamic_cast<vrMBShell*>(app->focusShell);
    ASSERT_NE(notice, nullptr);
    const std::string line = "d3d tex size " + std::to_string(texture_memory_count());
    EXPECT_NE(std::find(notice->lines.begin(), notice->lines.end(), line), notice->lines.end()) << line;
}

TEST_F(GlModes, WorldPartsLoadedBehindDoorsAreDrawnWithTheirTextures)
{
    start(true);
    ASSERT_NE(scene->loaderThread, nullptr);
    scene->collisionFlag = 0;
    const worldgen::Route circuit(worldgen::circuit_plan(), worldgen::kDefaultSeed);
    const auto& st = circuit.track().stations();
    const size_t begin = circuit.track().start_index();
    vrModule* part = nullptr;
    // Along the road, a few metres a frame, until a part has been read and placed.
    for (size_t i = 0; i < st.size() && !part; ++i) {
        const worldgen::Station& a = st[(begin + i) % st.size()];
        const T_Vector eye(float(a.centre.x), float(a.centre.y), float(a.centre.z + 2.5));
        const T_Vector forward(float(a.forward.x), float(a.forward.y), 0.0f);
        const T_Matrix m(T_Vector(forward.y, -forward.x, 0), forward, T_Vector(0, 0, 1), eye);
        double* p = scene->pose;
        matrix_to_pose(m, p[0], p[1], p[2], p[3], p[4], p[5]);
        for (int wait = 0; wait < 50 && scene->loaderThread->busy(); ++wait)
            app->render_frame();
        app->render_frame();
        if (scene->modules.size() > 1)
            part = scene->modules[1].get();
    }
    ASSERT_NE(part, nullptr);
    int textured = 0;
    for (int32_t i = 0; i < part->materialCount; ++i) {
        const ibMaterial& m = part->materials[size_t(i)];
        if (!(m.flags & kMatTextured) || !m.texture)
            continue;
        // A deferred texture (a cab's board) is made when its overlay cluster is shown.
        if (!(m.texture->flags & kImageLoaded))
            continue;
        ++textured;
        ASSERT_NE(m.texture->texture, nullptr) << m.name;
        EXPECT_EQ(gl_device()->texture_lost(*m.texture), 0) << m.name;
    }
    EXPECT_GT(textured, 0);
    const Shot shot = shoot();
    int drawn = 0;
    for (uint32_t p : shot.rgb)
        drawn += p != 0;
    EXPECT_GT(drawn, int(shot.rgb.size()) * 9 / 10);
}

}  // namespace
