// The display device behind the system application's services, shown through the platform's frame.
#include <gtest/gtest.h>

#include "display/display_services.h"
#include "display/draw2d.h"
#include "display/palette.h"
#include "display/pixel_format.h"
#include "display/raster_span.h"
#include "display/surface.h"
#include "display_fixture.h"
#include "platform/backend.h"
#include "platform/window.h"

namespace {

// Drives the display services from mode setting to shown frame, using a headless platform backend
// whose last frame can be read back as RGB. A test sets the display parameters, may open the
// display with flags that lead to another driver, then creates a root surface, draws and presents.
// Driver kind, raster layout, presenter and the last frame are reached through free functions
// rather than the services object, so the fixture sets the backend and clears the presenter before
// each test.
class ServicesTest : public DisplayTest {
protected:
    void SetUp() override
    {
        DisplayTest::SetUp();
        platform::set_backend(platform::Backend::headless);
        set_frame_presenter(nullptr, nullptr);
    }
};

TEST_F(ServicesTest, SixteenBitFullScreenFrameReachesThePlatformInColour)
{
    auto services = make_display_services();
    ASSERT_TRUE(services->check_mode(640, 480, 2, 0x600));
    services->set_display_params(640, 480, 2, 0, 1, 1);
    services->open_display(0xE00);
    EXPECT_EQ(display_driver_kind(), kDriverFullScreen);
    auto root = services->create_root_surface(640, 480, 2, 0xE00);
    ASSERT_NE(root->surface(), nullptr);
    ibSurface* s = root->surface();
    EXPECT_NE(s->flags & kSurfaceBackBuffer, 0u);

    ibPalette palette;
    palette.tableFormat = 2;
    palette.set_base_colours();
    s->set_palette(&palette);
    // The count runs on across presents, so the test compares it with its earlier value instead of
    // with 1.
    long before = platform::last_frame().presents;
    root->make_target();
    root->clear(4);                                    // white
    fill_rect(s, ibRect{10, 20, 10, 20}, 5, 0);        // red
    root->present();
    const platform::FrameCopy& frame = platform::last_frame();
    ASSERT_EQ(frame.presents, before + 1);
    ASSERT_EQ(frame.width, 640);
    EXPECT_EQ(frame.rgb[0], 0xFFFFFFu);
    // Index 20 * 640 + 10 = 12810 is column 10 of row 20, inside the red rectangle, while pixel 0
    // keeps the white clear.
    EXPECT_EQ(frame.rgb[size_t(20) * 640 + 10], 0xFF0000u);
}

TEST_F(ServicesTest, TheRasterizerFollowsTheScreensSixteenBitLayout)
{
    // White in the screen's layout must index the tables' white (15-bit 0x7FFF): the software
    // window shows 555 frames, the full-screen driver 565 ones.
    set_raster_565(1);
    auto services = make_display_services();
    services->set_display_params(320, 200, 2, 0, 1, 1);
    // The layout was set to 565 beforehand, so this passes only if setting the display parameters
    // switched it back to 555.
    EXPECT_EQ(raster_index15(0x7FFF), 0x7FFFu) << "555 window";
    services->open_display(0x600);
    EXPECT_EQ(raster_index15(0xFFFF), 0x7FFFu) << "565 full screen";
    // Each channel drops to five bits: 8, 16 and 24 become 1, 2 and 3, giving index 1024 + 64 + 3
    // = 1091.
    EXPECT_EQ(raster_index15(pack_rgb16(8, 16, 24)), (1u << 10) | (2u << 5) | 3u);
}

TEST_F(ServicesTest, EightBitWindowShowsAPaletteFadeAtOnce)
{
    auto services = make_display_services();
    services->set_display_params(320, 200, 1, 0, 2, 2);
    auto root = services->create_root_surface(320, 200, 1, 0);
    EXPECT_EQ(display_driver_kind(), kDriverSoftware);
    root->clear(9);
    ibPalette palette;
    palette.set_grey_ramp();
    select_palette(palette);
    root->present();
    EXPECT_EQ(platform::last_frame().rgb[0], 0x090909u);
    // Read after the explicit present, so the one extra frame below can only come from
    // select_palette.
    long presents = platform::last_frame().presents;
    // Full weight towards red: index 9 gets (65025 + 9) >> 8 = 254 in red and 0 in the other
    // channels.
    palette.blend_range(0, 255, 255, 0, 0, 255);
    select_palette(palette);
    EXPECT_EQ(platform::last_frame().presents, presents + 1);
    EXPECT_EQ(platform::last_frame().rgb[0], 0xFE0000u);  // (255 * 255 + 9) >> 8, 9 >> 8
}

TEST_F(ServicesTest, ALaterCallSwitchesTheModeWithinTheDriver)
{
    auto services = make_display_services();
    services->set_display_params(320, 200, 1, 0, 1, 1);
    services->open_display(0xA00);
    // The display is already open here; the new size must take effect while the windowed driver
    // stays in use.
    services->set_display_params(800, 600, 1, 0, 1, 1);
    EXPECT_EQ(display_driver_kind(), kDriverWindowed);
    // At one byte per pixel, the pitch equals the new width of 800.
    EXPECT_EQ(locked_pitch(), 800);
    auto root = services->create_root_surface(800, 600, 1, 0xA00);
    EXPECT_EQ(root->width(), 800);
}

}  // namespace
