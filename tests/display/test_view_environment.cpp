// View environment: what it loads into the render context, the camera, and the background panorama.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "display/device.h"
#include "display/image.h"
#include "display/palette.h"
#include "display/pixel_format.h"
#include "display/render_context.h"
#include "display/surface.h"
#include "display/view_environment.h"

namespace {

class EnvironmentTest : public ::testing::Test {
protected:
    ibSurface surface{32, 24, 1, 0};
    ibPalette palette;
    vrRenderContext ctx{&surface};
    ViewerView viewer;
    ibImage picture{12, 4, 1};
    ibImage* table[1] = {&picture};

    void SetUp() override
    {
        palette.set_grey_ramp();
        surface.set_palette(&palette);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 12; ++c)
                picture.pixels[r * 12 + c] = static_cast<uint8_t>(r == 0 && c == 0 ? 200 : r == 3 && c == 0 ? 201 : 10 + c);
        picture.flags |= kImageLoaded;
        viewer.viewWidth = 2.0f;
        viewer.viewHeight = 1.5f;
        ctx.beginFrame(0);
    }
    void TearDown() override { surface.set_palette(nullptr); }
    uint8_t at(int x, int y) const { return surface.page()[y * surface.pitch + x]; }
};

TEST_F(EnvironmentTest, DefaultsReachTheContext)
{
    vrEnvironment env;
    env.apply(&ctx, viewer);
    EXPECT_EQ(ctx.levelThreshold, 0);
    EXPECT_DOUBLE_EQ(ctx.farDist, 100000.0);
    EXPECT_FLOAT_EQ(ctx.fogStart, 300.0f);
    EXPECT_FLOAT_EQ(ctx.fogEnd, 900.0f);
    EXPECT_EQ(ctx.fogColour, 8);
    EXPECT_EQ(fog_range().colourIndex, 8);
    EXPECT_DOUBLE_EQ(ctx.ambient, 0.3);
    EXPECT_EQ(ctx.cameraDepth, 1);
}

TEST_F(EnvironmentTest, DetailBecomesALevelThresholdWithinZeroAndHundred)
{
    const struct {
        int detail, threshold;
    } cases[] = {{150, 0}, {100, 0}, {70, 30}, {0, 100}, {-20, 100}};
    for (const auto& c : cases) {
        vrEnvironment env;
        env.detail = c.detail;
        env.apply(&ctx, viewer);
        EXPECT_EQ(ctx.levelThreshold, c.threshold) << c.detail;
    }
    EXPECT_NO_THROW(vrEnvironment().apply(nullptr, viewer));
}

TEST_F(EnvironmentTest, CameraLooksFromTheViewerWithItsFieldOfView)
{
    T_Matrix::translation(viewer.cameraWorld, T_Vector(0, -10, 0));
    vrEnvironment env;
    env.apply(&ctx, viewer);
    // A point 10 ahead of the eye and half the view width to the right lands on the right edge.
    const T_Vector p = T_Vector(10.0f * viewer.viewWidth / 2, 0, 0) * ctx.cameraStack[0];
    EXPECT_NEAR(p.x / p.y, 1.0, 1e-5);
    EXPECT_NEAR(ctx.eyePosition().y, -10.0f, 1e-5);
    EXPECT_NEAR(viewAngle2(viewer), 2 * std::atan(1.0), 1e-9);
}

TEST_F(EnvironmentTest, HeadingScrollsThePanoramaAroundTheCentre)
{
    vrEnvironment env;
    env.drawBackground(table, 1, viewer, 0.0f, 0.0f, 0.0f, ctx);
    // Bottom row just above baseY = 12; column 0 at the centre, wrapping after 12 columns.
    EXPECT_EQ(at(16, 10), 10);
    EXPECT_EQ(at(17, 10), 11);
    EXPECT_EQ(at(16 + 12 + 1, 10), 11);
    EXPECT_EQ(at(16, 8), 200);
    EXPECT_EQ(at(16, 11), 201);
    EXPECT_EQ(at(15, 10), 10 + 11);  // the left half runs backwards from the centre
    EXPECT_EQ(at(16, 5), 0);         // no sky fill
    EXPECT_EQ(at(16, 20), 0);        // no ground fill

    // Minus one horizontal field angle: column W = 32, that is 32 mod 12 = 8, at the centre.
    ctx.beginFrame(0);
    env.drawBackground(table, 1, viewer, static_cast<float>(-viewAngle2(viewer)), 0.0f, 0.0005f, ctx);
    EXPECT_EQ(at(16, 10), 10 + 8);
}

TEST_F(EnvironmentTest, SkyAndGroundFillAboveAndBelow)
{
    vrEnvironment env;
    env.skyColour = 0;     // the picture's top-left pixel
    env.groundColour = 77;
    env.drawBackground(table, 1, viewer, 0.0f, 0.0f, 0.0f, ctx);
    EXPECT_EQ(at(3, 0), 200);
    EXPECT_EQ(at(3, 7), 200);
    EXPECT_EQ(at(3, 12), 77);
    EXPECT_EQ(at(31, 23), 77);

    // Out-of-range or missing pictures draw nothing.
    ctx.beginFrame(0);
    env.background = 1;
    env.drawBackground(table, 1, viewer, 0.0f, 0.0f, 0.0f, ctx);
    env.background = -1;
    env.drawBackground(table, 1, viewer, 0.0f, 0.0f, 0.0f, ctx);
    env.background = 0;
    env.drawBackground(nullptr, 0, viewer, 0.0f, 0.0f, 0.0f, ctx);
    EXPECT_EQ(at(3, 0), 0);
}

// At every screen depth the panorama is a picture of the screen's own pixels, and its top-left and
// bottom-left pixels are what the fills above and below it repeat.
TEST(EnvironmentFills, TakeThePicturesEdgePixelsAtEveryDepth)
{
    for (int bytes : {1, 2, 4}) {
        ibSurface surface(32, 24, bytes, 0);
        ibPalette palette;  // a wide screen draws only with its palette's pixel layout
        palette.set_grey_ramp();
        surface.set_palette(&palette);
        vrRenderContext context(&surface);
        context.beginFrame(0);
        ibImage picture(12, 4, bytes);
        const uint32_t top = 0x00C0A0B7u, bottom = 0x00405F61u, middle = 0x00102030u;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 12; ++x) {
                const uint32_t v = x == 0 && y == 0 ? top : x == 0 && y == 3 ? bottom : middle;
                std::memcpy(picture.pixels + (y * 12 + x) * bytes, &v, size_t(bytes));
            }
        picture.flags |= kImageLoaded;
        ibImage* pictures[1] = {&picture};
        ViewerView viewer;
        viewer.viewWidth = 2.0f;
        viewer.viewHeight = 1.5f;
        vrEnvironment env;
        env.skyColour = 0;
        env.groundColour = 0;
        env.drawBackground(pictures, 1, viewer, 0.0f, 0.0f, 0.0f, context);
        const uint32_t mask = bytes == 4 ? 0xFFFFFFFFu : (1u << (8 * bytes)) - 1;
        auto at = [&](int x, int y) {
            uint32_t v = 0;
            std::memcpy(&v, surface.page() + y * surface.pitch + x * bytes, size_t(bytes));
            return v;
        };
        for (int x : {0, 16, 31}) {
            EXPECT_EQ(at(x, 0), top & mask) << bytes << " bytes, column " << x;
            EXPECT_EQ(at(x, 23), bottom & mask) << bytes << " bytes, column " << x;
        }
        surface.set_palette(nullptr);
    }
}

// A device that takes 555 textures keeps a 555 panorama on a 565 screen (and the reverse): the
// fills above and below show the picture's edge colours, not its words read in the screen's layout
// (a 555 sky blue read as 565 is teal).
TEST(EnvironmentFills, TakeThePicturesEdgeColoursInTheScreensLayout)
{
    struct Case {
        int picture, screen;
    };
    const int kept = display_device().current16Layout;
    for (const Case c : {Case{kFormat555, kFormat565}, Case{kFormat565, kFormat555}}) {
        SCOPED_TRACE(testing::Message() << "picture " << c.picture << ", screen " << c.screen);
        display_device().current16Layout = c.screen;
        ibSurface surface(32, 24, 2, 0);
        ibPalette palette;
        palette.set_grey_ramp();
        surface.set_palette(&palette);
        vrRenderContext context(&surface);
        context.beginFrame(0);
        ibImage picture(12, 4, 2);
        picture.format = c.picture;
        // Sky blue at the top-left, olive at the bottom-left, as 5-bit channels.
        const int sky[3] = {5, 9, 18}, ground[3] = {12, 14, 3};
        auto word = [&](const int* rgb) {
            return uint16_t(c.picture == kFormat565 ? rgb[0] << 11 | rgb[1] << 6 | rgb[2] : rgb[0] << 10 | rgb[1] << 5 | rgb[2]);
        };
        for (int i = 0; i < 12 * 4; ++i) {
            const uint16_t v = i == 0 ? word(sky) : i == 36 ? word(ground) : uint16_t(0);
            std::memcpy(picture.pixels + i * 2, &v, 2);
        }
        ibImage* pictures[1] = {&picture};
        ViewerView viewer;
        viewer.viewWidth = 2.0f;
        viewer.viewHeight = 1.5f;
        vrEnvironment env;
        env.skyColour = 0;
        env.groundColour = 0;
        env.drawBackground(pictures, 1, viewer, 0.0f, 0.0f, 0.0f, context);
        for (const auto& [y, rgb] : {std::pair{0, sky}, std::pair{23, ground}}) {
            uint16_t v;
            std::memcpy(&v, surface.page() + y * surface.pitch + 16 * 2, 2);
            EXPECT_EQ(int(red_of_pixel(v)) >> 3, rgb[0]) << "row " << y;
            EXPECT_EQ(int(green_of_pixel(v)) >> 3, rgb[1]) << "row " << y;
            EXPECT_EQ(int(blue_of_pixel(v)) >> 3, rgb[2]) << "row " << y;
        }
        surface.set_palette(nullptr);
    }
    display_device().current16Layout = kept;
}

TEST_F(EnvironmentTest, RollTiltsThePanoramaInSteps)
{
    vrEnvironment env;
    env.drawBackground(table, 1, viewer, 0.0f, 0.0f, 0.3f, ctx);
    // s = trunc(3 * 32 / (4 * 24 * tan 0.3)) = 3, raised to 4: strips of 4 columns, each one
    // pixel lower than the one on its left (baseY 12 at the centre strip).
    auto top = [&](int x) {
        for (int y = 0; y < 24; ++y)
            if (at(x, y) != 0)
                return y;
        return -1;
    };
    EXPECT_EQ(top(16), 8);
    EXPECT_EQ(top(20), 9);
    EXPECT_EQ(top(31), 11);
    EXPECT_EQ(top(12), 7);
    EXPECT_EQ(top(0), 4);
}

}  // namespace
