// The display device: mode checks, the start-up fall-back, mode switches, presentation and palette changes.
#include <gtest/gtest.h>

#include <cstring>

#include "display/palette.h"
#include "display/pixel_format.h"
#include "display/surface.h"
#include "display_fixture.h"

namespace {

using DeviceTest = DisplayTest;

TEST_F(DeviceTest, ModeCheckByFlagsSizeAndPixelSize)
{
    // Flags 0 accept sizes up to 2048 each way, so 333 by 222 passes, while modes with 0x200 must
    // be in a fixed list, so 641 by 480 fails with reason 3. A failure can also leave reason 0:
    // the return value decides, not the reason.
    struct Case {
        int w, h, bpp;
        uint32_t flags;
        int ok, reason;
    } cases[] = {
        {320, 200, 1, 0, 1, 0},          {640, 480, 2, 0, 1, 0},       {800, 600, 4, 0, 1, 0},
        {640, 480, 3, 0, 0, 0},          {333, 222, 1, 0, 1, 0},       // any size in the window's frame
        {2048, 2048, 1, 0, 1, 0},        {1, 1, 2, 0, 1, 0},           // up to the rasterizer's lines
        {1600, 1200, 2, 0, 1, 0},        {1920, 1080, 4, 0, 1, 0},
        {2049, 480, 1, 0, 0, 0},         {640, 2049, 2, 0, 0, 0},      {4096, 4096, 1, 0, 0, 0},
        {0, 200, 1, 0, 0, 0},            {320, -5, 1, 0, 0, 0},        {-320, 200, 1, 0, 0, 0},
        {4097, 480, 1, 0, 0, 0},         {32767, 32767, 1, 0, 0, 0},
        {640, 480, 1, 0x100, 0, 0},      {640, 480, 1, 0x300, 0, 0},   // stereo is not offered
        {320, 200, 1, 0x200, 1, 0},      {640, 480, 2, 0x600, 1, 0},   {800, 600, 4, 0x600, 1, 0},
        {641, 480, 1, 0x200, 0, 3},      {640, 480, 3, 0x600, 0, 3},   // not in the list
        {640, 480, 1, 0x1000 | 0x600, 0, 1},                           // no hardware device
        {640, 480, 1, 0x800, 0, 0},                                     // blits alone: no driver
    };
    for (const Case& c : cases) {
        // No case expects -1, so the comparison below also proves that reason is written, on
        // success as well as on failure.
        int reason = -1;
        EXPECT_EQ(enumerate_directdraw(c.w, c.h, c.bpp, c.flags, &reason), c.ok)
            << c.w << "x" << c.h << "x" << c.bpp << " flags " << std::hex << c.flags;
        EXPECT_EQ(reason, c.reason) << c.w << "x" << c.h << "x" << c.bpp << " flags " << std::hex << c.flags;
    }
}

TEST_F(DeviceTest, QueryReportsTheFormatOfTheMode)
{
    int format = -1;
    EXPECT_EQ(query_display_mode(640, 480, 2, 0x600, &format, nullptr), 1);
    EXPECT_EQ(format, kFormat565);
    EXPECT_EQ(query_display_mode(640, 480, 4, 0x200, &format, nullptr), 1);
    EXPECT_EQ(format, kFormat24);
    // A refused mode must leave the caller's format alone, which shows as the -1 surviving the
    // call.
    format = -1;
    EXPECT_EQ(query_display_mode(640, 480, 3, 0x200, &format, nullptr), 0);
    EXPECT_EQ(format, -1);
}

TEST_F(DeviceTest, UnusableModeFallsBackToSoftware640x480x8)
{
    // start_display takes its arguments by address and overwrites them with the mode it really
    // opened, so a caller must read them back. Here 0x1600 is cleared by the fall-back, 0x4000
    // stays, and bpp 1 means one byte per pixel.
    int w = 1000, h = 700, bpp = 2;
    uint32_t flags = 0x1600 | 0x4000;
    start_display(&w, &h, &bpp, &flags, 1, 1);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    EXPECT_EQ(bpp, 1);
    EXPECT_EQ(flags & 0x1F00, 0u);
    EXPECT_EQ(flags & 0x4000, 0x4000u);  // only driver bits are cleared
    EXPECT_EQ(display_driver_kind(), kDriverSoftware);
    EXPECT_EQ(display_xres(), 640);
    EXPECT_EQ(screen_image_format(), kFormat8);
}

TEST_F(DeviceTest, EverySoftwareModeOpensAndPresents)
{
    // In these rows bit 0x400 separates full screen from windowed, and the 16-bit layout depends
    // on the driver: 555 in software, 565 in the other two.
    struct Case {
        int w, h, bpp;
        uint32_t flags;
        int kind, format;
    } cases[] = {
        {320, 200, 1, 0, kDriverSoftware, kFormat8},        {640, 480, 2, 0, kDriverSoftware, kFormat555},
        {800, 600, 4, 0, kDriverSoftware, kFormat24},       {320, 200, 1, 0xA00, kDriverWindowed, kFormat8},
        {640, 480, 2, 0xA00, kDriverWindowed, kFormat565},  {800, 600, 1, 0xE00, kDriverFullScreen, kFormat8},
        {640, 480, 2, 0xE00, kDriverFullScreen, kFormat565}, {800, 600, 4, 0x600, kDriverFullScreen, kFormat24},
    };
    for (const Case& c : cases) {
        reset();
        int w = c.w, h = c.h, bpp = c.bpp;
        uint32_t flags = c.flags;
        start_display(&w, &h, &bpp, &flags, 1, 1);
        ASSERT_EQ(w, c.w);
        EXPECT_EQ(display_driver_kind(), c.kind) << c.w << "x" << c.bpp;
        EXPECT_EQ(screen_image_format(), c.format) << c.w << "x" << c.bpp;
        // The pixel packing follows the screen: 16-bit frames do not pack to 0.
        if (c.bpp == 2) {
            EXPECT_NE(pack_rgb16(255, 255, 255), 0u);
        }

        // Only the windowed and full-screen drivers have a back buffer to attach to; a software
        // screen returns null for it, so there the surface must use its own memory.
        uint32_t surfaceFlags = c.kind == kDriverSoftware ? 0u : kSurfaceBackBuffer;
        ibSurface root(c.w, c.h, c.bpp, surfaceFlags);
        ASSERT_NE(root.page(), nullptr);
        std::memset(root.page(), 7, size_t(root.pitch));
        present_surface(&root);
        ASSERT_EQ(frames.count, 1) << c.w << "x" << c.bpp;
        EXPECT_EQ(frames.last.width, c.w);
        EXPECT_EQ(frames.last.height, c.h);
        EXPECT_EQ(frames.last.bytesPerPixel, c.bpp);
        EXPECT_EQ(frames.last.fullScreen, c.kind == kDriverFullScreen);
        EXPECT_EQ(frames.firstPixels[0], 7);
    }
}

TEST_F(DeviceTest, SixteenBitLayoutsPackAndUnpack)
{
    // Unpacking returns a channel with its lost low bits as 0: five bits of 255 come back as 248
    // and the six green bits as 252. The 24-bit layout packs to 0 but unpacks by bytes, so
    // 0x123456 gives 0x12, 0x34, 0x56. Layout 0 gives 0 both ways.
    struct Case {
        int layout;
        uint32_t white, red, pixel, r, g, b;
    } cases[] = {
        {kFormat565, 0xFFFF, 0xF800, 0xFFFF, 248, 252, 248},
        {kFormat555, 0x7FFF, 0x7C00, 0x7FFF, 248, 248, 248},
        {kFormat24, 0, 0, 0x123456, 0x12, 0x34, 0x56},
        {0, 0, 0, 0xFFFF, 0, 0, 0},
    };
    for (const Case& c : cases) {
        display_device().current16Layout = c.layout;
        EXPECT_EQ(pack_rgb16(255, 255, 255), c.white) << c.layout;
        EXPECT_EQ(pack_rgb16(255, 0, 0), c.red) << c.layout;
        EXPECT_EQ(red_of_pixel(c.pixel), c.r) << c.layout;
        EXPECT_EQ(green_of_pixel(c.pixel), c.g) << c.layout;
        EXPECT_EQ(blue_of_pixel(c.pixel), c.b) << c.layout;
    }
}

TEST_F(DeviceTest, ModeChangeWithinADriverKeepsItOpenAndResizesTheBackBuffer)
{
    int w = 320, h = 200, bpp = 1;
    uint32_t flags = 0xA00;
    start_display(&w, &h, &bpp, &flags, 1, 1);
    ASSERT_EQ(display_driver_kind(), kDriverWindowed);
    // -1 keeps the current pixel size and flags: the pitch of 800 is one byte for each of 800
    // pixels, and the driver stays windowed.
    change_display_mode(800, 600, -1, -1);
    EXPECT_EQ(display_driver_kind(), kDriverWindowed);
    EXPECT_EQ(display_xres(), 800);
    EXPECT_EQ(locked_pitch(), 800);
    ibSurface root(800, 600, 1, kSurfaceBackBuffer);
    ASSERT_NE(root.page(), nullptr);
    root.page()[800 * 600 - 1] = 1;  // the last pixel of the new size is inside the buffer

    change_display_mode(640, 480, 2, 0);
    EXPECT_EQ(display_driver_kind(), kDriverSoftware);
    EXPECT_EQ(acquire_back_buffer(), nullptr);
    EXPECT_EQ(screen_bytes_per_pixel(), 2);
}

TEST_F(DeviceTest, SwitchesToAndFromTheFullScreenKeepTheSixteenBitLayout)
{
    // Pictures are packed in the layout the run started with; a switch repacking the screen
    // showed them with red and green crossed.
    struct Case {
        uint32_t startFlags;
        int32_t layout;
    } cases[] = {{0, kFormat555}, {0xA00, kFormat565}};
    for (const Case& c : cases) {
        int w = 640, h = 480, bpp = 2;
        uint32_t flags = c.startFlags;
        start_display(&w, &h, &bpp, &flags, 1, 1);
        ASSERT_EQ(screen_image_format(), c.layout) << std::hex << c.startFlags;
        const uint16_t red = pack_rgb16(255, 0, 0);
        ASSERT_EQ(enumerate_directdraw(640, 480, 2, 0x600, nullptr), 1);  // asking changes nothing
        EXPECT_EQ(screen_image_format(), c.layout) << std::hex << c.startFlags;
        // The sequence passes through all three drivers and ends on the starting flags, so the
        // driver check after the loop has a known answer. A run begun in software keeps 555 even
        // full screen, where a fresh start would give 565.
        for (int switchFlags : {0xE00, 0, 0xA00, 0xE00, int(c.startFlags)}) {
            change_display_mode(switchFlags == 0xE00 ? 800 : 640, switchFlags == 0xE00 ? 600 : 480, 2, switchFlags);
            EXPECT_EQ(screen_image_format(), c.layout) << std::hex << c.startFlags << " -> " << switchFlags;
            EXPECT_EQ(pack_rgb16(255, 0, 0), red) << std::hex << c.startFlags << " -> " << switchFlags;
        }
        EXPECT_EQ(display_driver_kind(), c.startFlags ? kDriverWindowed : kDriverSoftware);
        close_display();
    }
    // A change of depth takes the layout of its driver.
    int w = 640, h = 480, bpp = 1;
    uint32_t flags = 0;
    start_display(&w, &h, &bpp, &flags, 1, 1);
    // An 8-bit run has no 16-bit layout to keep, so full screen brings its own 565, not the 555
    // that a 16-bit software start would give.
    change_display_mode(640, 480, 2, 0xE00);
    EXPECT_EQ(screen_image_format(), kFormat565);
}

TEST_F(DeviceTest, BackBufferSurfaceIsClampedToTheScreen)
{
    int w = 320, h = 200, bpp = 1;
    uint32_t flags = 0x200;
    start_display(&w, &h, &bpp, &flags, 1, 1);
    // Code that draws must use the surface's own width and height, not the size it asked for; a
    // request for 640 by 480 here gets 320 by 200.
    ibSurface big(640, 480, 1, kSurfaceBackBuffer);
    EXPECT_EQ(big.width, 320);
    EXPECT_EQ(big.height, 200);
}

TEST_F(DeviceTest, PaletteChangesShowAtOnce)
{
    software_screen(4, 2, 1);
    ibSurface root(4, 2, 1, 0);
    std::memset(root.page(), 9, 8);
    present_surface(&root);
    ASSERT_EQ(frames.count, 1);

    ibPalette p;
    p.set_grey_ramp();
    // Only the first component of entry 9 departs from the ramp. Seeing 200 there and 9 in the
    // next one, with pixel value 9 unchanged, shows that the last frame was presented again under
    // the new colours.
    p.colours[9][0] = 200;
    select_palette(p);
    // The fade is shown without drawing a new frame.
    EXPECT_EQ(frames.count, 2);
    EXPECT_EQ(frames.firstPixels[0], 9);
    EXPECT_EQ(frames.firstColour[0], 200);
    EXPECT_EQ(frames.firstColour[1], 9);
}

TEST_F(DeviceTest, StretchFactorsTravelWithTheFrame)
{
    // The last two arguments are the stretch factors; they differ so that swapped axes would show.
    set_display_params(320, 240, 1, 0, 2, 1);
    ibSurface root(320, 240, 1, 0);
    present_surface(&root);
    ASSERT_EQ(frames.count, 1);
    EXPECT_EQ(frames.last.xstretch, 2);
    EXPECT_EQ(frames.last.ystretch, 1);
    EXPECT_EQ(display_xstretch(), 2);
}

TEST_F(DeviceTest, SixPageSurfacePresentsEverySecondCall)
{
    int w = 320, h = 200, bpp = 1;
    uint32_t flags = 0xA00;
    start_display(&w, &h, &bpp, &flags, 1, 1);
    ibSurface root(320, 200, 1, kSurfaceBackBuffer | kSurfacePages | kSurfaceSixPages);
    ASSERT_EQ(root.pageCount, 6);
    // Pages work in pairs p and p + 3: from 1 to 4, then on to the next pair at 2. The first call
    // of a pair only moves to its partner and the second presents, so six calls show three frames
    // and return to page 1.
    std::vector<int> order{root.pageIndex};
    std::vector<int> presents;
    for (int i = 0; i < 6; ++i) {
        present_surface(&root);
        order.push_back(root.pageIndex);
        presents.push_back(frames.count);
    }
    EXPECT_EQ(order, (std::vector<int>{1, 4, 2, 5, 0, 3, 1}));
    EXPECT_EQ(presents, (std::vector<int>{0, 1, 1, 2, 2, 3}));
}

TEST_F(DeviceTest, ThreePageSurfaceCyclesItsPages)
{
    int w = 320, h = 200, bpp = 1;
    uint32_t flags = 0x200;
    start_display(&w, &h, &bpp, &flags, 1, 1);
    ibSurface root(320, 200, 1, kSurfaceBackBuffer | kSurfacePages);
    ASSERT_EQ(root.pageCount, 3);
    // Page 1 comes first, then 2, then 0. Unlike the six-page surface, each call presents a frame.
    EXPECT_EQ(root.pageIndex, 1);
    present_surface(&root);
    present_surface(&root);
    EXPECT_EQ(root.pageIndex, 0);
    EXPECT_EQ(frames.count, 2);
}

}  // namespace
