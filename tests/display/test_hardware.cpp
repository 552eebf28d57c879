// The seam of a hardware drawing device: mode checks, viewports, presentation and 2D drawing handed over.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/draw2d.h"
#include "display/font.h"
#include "display/hardware.h"
#include "display/image.h"
#include "display/mask.h"
#include "display/mask_blit.h"
#include "display/palette.h"
#include "display/surface.h"
#include "display/text.h"
#include "display_fixture.h"

namespace {

// Records what the display layer asks of the device.
class FakeDevice : public HardwareDevice {
public:
    // Calls in the order they arrive. Tests compare the whole list, so an extra, missing or
    // reordered call fails as well. Mode checks, opening and the create methods are not logged.
    std::vector<std::string> calls;
    // Number of glyphs draw_glyph still accepts; a test sets it to 0 to make the device refuse
    // text.
    int glyphsLeft = 100;
    // A non-null token handed out as the viewport of each surface. It is the fake's own address
    // under another type and is never dereferenced here.
    HardwareViewport* next = reinterpret_cast<HardwareViewport*>(this);

    void log(const std::string& s) { calls.push_back(s); }
    static std::string hex(uint32_t v)
    {
        char b[16];
        std::snprintf(b, sizeof b, "%08X", v);
        return b;
    }

    int check_mode(int w, int, int, uint32_t, int* reason) override
    {
        // Only the width decides: 640 is accepted with reason 0, any other width is refused with
        // reason 3. The caller may pass no reason pointer.
        if (reason)
            *reason = w == 640 ? 0 : 3;
        return w == 640;
    }
    bool open(int, int, int, uint32_t) override { return true; }
    void close() override { log("close"); }
    void set_palette_entries(const uint8_t (*rgb)[3], int first, int count) override
    {
        // Logs the first component of entry 9, whatever the range, so that a test can recognise
        // its palette by one value. The table must therefore hold at least 10 entries.
        log("palette " + std::to_string(first) + " " + std::to_string(count) + " " + std::to_string(rgb[9][0]));
    }
    void present() override { log("present"); }
    HardwareViewport* create_viewport(ibSurface&) override { return next; }
    void release_viewport(ibSurface&) override { log("release viewport"); }
    void make_current(ibSurface& s) override { log("current " + std::to_string(s.width)); }
    int create_texture(ibImage&, int) override { return 1; }
    void release_texture(ibImage&) override { log("release texture"); }
    int create_mask_surface(ibMask&) override { return 1; }
    void release_surface(HardwareSurface*) override {}
    void fill_rect(ibSurface&, const ibRect& r, uint32_t argb) override
    {
        log("fill " + std::to_string(r.x0) + "," + std::to_string(r.y0) + "," + std::to_string(r.x1) + "," +
            std::to_string(r.y1) + " " + hex(argb));
    }
    void draw_line(ibSurface&, int x0, int y0, int x1, int y1, uint32_t argb) override
    {
        log("line " + std::to_string(x0) + "," + std::to_string(y0) + "," + std::to_string(x1) + "," +
            std::to_string(y1) + " " + hex(argb));
    }
    void clear_depth(ibSurface&) override { log("depth"); }
    void blit_image(ibSurface&, ibImage&, int sx, int sy, int x, int y, int w, int h) override
    {
        log("image " + std::to_string(sx) + "," + std::to_string(sy) + " " + std::to_string(x) + "," +
            std::to_string(y) + " " + std::to_string(w) + "x" + std::to_string(h));
    }
    void blit_mask(ibSurface&, ibMask&, int sx, int sy, int x, int y, int w, int h) override
    {
        log("mask " + std::to_string(sx) + "," + std::to_string(sy) + " " + std::to_string(x) + "," +
            std::to_string(y) + " " + std::to_string(w) + "x" + std::to_string(h));
    }
    bool draw_glyph(ibSurface&, ibFont&, int ch, int x, int, int, uint32_t) override
    {
        // The count drops on refused glyphs too, so once it has run out the device goes on
        // refusing. Refused glyphs leave no log entry.
        if (glyphsLeft-- <= 0)
            return false;
        log(std::string("glyph ") + char(ch) + " " + std::to_string(x));
        return true;
    }
};

class HardwareTest : public DisplayTest {
protected:
    void SetUp() override
    {
        DisplayTest::SetUp();
        set_hardware_device(&device);
    }
    void TearDown() override
    {
        // The device is a member of the fixture, so it is unregistered before the base class tears
        // down and before it is destroyed.
        set_hardware_device(nullptr);
        DisplayTest::TearDown();
    }
    void open_hardware()
    {
        int w = 640, h = 480, bpp = 2;
        uint32_t flags = 0x1600 | 0x4000;
        // Size, depth and flags are passed by address, so the width is checked afterwards to be
        // the one asked for.
        start_display(&w, &h, &bpp, &flags, 1, 1);
        ASSERT_EQ(w, 640);
        ASSERT_EQ(display_driver_kind(), kDriverFullScreen);
        // Drops whatever opening the display logged, so each test's list starts with its own
        // calls.
        device.calls.clear();
    }
    FakeDevice device;
};

TEST_F(HardwareTest, ModeChecksWithTexturesAskTheDevice)
{
    int reason = -1;
    EXPECT_EQ(enumerate_directdraw(640, 480, 2, 0x1600, &reason), 1);
    EXPECT_EQ(enumerate_directdraw(800, 600, 2, 0x1600, &reason), 0);
    EXPECT_EQ(reason, 3);
    set_hardware_device(nullptr);
    EXPECT_EQ(enumerate_directdraw(640, 480, 2, 0x1600, &reason), 0);
    // The fake only reports 0 or 3, so this reason comes from the display layer itself when no
    // device is registered.
    EXPECT_EQ(reason, 1);
}

TEST_F(HardwareTest, DeviceSurfacesHaveViewportsAndNoPixels)
{
    open_hardware();
    EXPECT_EQ(display_device().d3dTextures, 1);
    EXPECT_EQ(acquire_back_buffer(), nullptr);
    ibSurface root(640, 480, 2, kSurfaceHardware);
    EXPECT_EQ(root.hasViewport, 1);
    EXPECT_EQ(root.page(), nullptr);
    ibSurface child;
    // Inclusive corners: 109 - 10 + 1 = 100 columns. That width is what identifies the child in
    // the "current 100" entry.
    create_viewport(&child, &root, ibRect{10, 10, 109, 59}, 0);
    EXPECT_EQ(child.hasViewport, 1);
    EXPECT_EQ(child.width, 100);
    set_render_target(&child);
    present_surface(&root);
    root.release_viewport();
    EXPECT_EQ(device.calls, (std::vector<std::string>{"current 100", "present", "release viewport"}));
}

TEST_F(HardwareTest, TwoDimensionalDrawingIsHandedToTheDevice)
{
    open_hardware();
    ibPalette palette;
    palette.set_base_colours();
    ibSurface root(640, 480, 2, kSurfaceHardware | kSurfaceDepth);
    root.set_palette(&palette);

    // The negative corner is clipped to 0,0 before the device sees it. Base colour 5 arrives as
    // opaque red.
    fill_rect(&root, ibRect{-5, -5, 9, 9}, 5, 0);
    root.drawMode = kDrawTranslucent;
    root.blend = 0.25f;
    // The ends are given in reverse and past the right edge: 700 to 600 is put in order and cut to
    // 600 to 639. The alpha is 0.75 x 255 = 191.25, cut to 191, or BF.
    draw_hline(&root, 3, 700, 600, 6, 0);
    root.drawMode = kDrawSolid;
    draw_vline(&root, 2, -10, 10, 7, 0);
    clear_depth_buffer(&root);
    clear_surface(&root, 4, 0);

    ibImage picture(64, 32, 2);
    // Ten columns lie left of the surface and only rows 470 to 479 are on it, so the blit starts
    // at source column 10 and covers 54 x 10.
    draw_image(&root, -10, 470, &picture);

    ibMask mask("cursor.msk");
    mask.width = 4;
    mask.height = 3;
    mask.dataSize = 3;
    // Each byte is a whole row: skip 4 pixels. set_data takes no length, so dataSize has to be set
    // to match these 3 bytes.
    uint8_t coded[] = {0x84, 0x84, 0x84};
    mask.set_data(coded, 1);
    // Row 0 lies above the surface and columns 2 and 3 lie past its right edge, which leaves 2 x 2
    // pixels from source 0,1.
    blit_mask(&root, 638, -1, &mask, 0);

    ibFont font;
    font.first = 'A';
    font.last = 'Z';
    font.cellWidth = 8;
    font.glyphHeight = 8;
    draw_text(&root, 0, 20, &font, "AB", 4);
    // With the device refusing glyphs, "CD" adds nothing to the list below.
    device.glyphsLeft = 0;
    draw_text(&root, 0, 20, &font, "CD", 4);

    EXPECT_EQ(device.calls, (std::vector<std::string>{
                                "fill 0,0,9,9 FFFF0000",
                                "line 600,3,639,3 BF00FF00",  // alpha (1 - 0.25) x 255
                                "line 2,0,2,10 FF0000FF",
                                "depth",
                                "fill 0,0,639,479 FFFFFFFF",
                                "image 10,0 0,470 54x10",
                                "mask 0,1 638,0 2x2",
                                "glyph A 0",
                                "glyph B 8",
                            }));
}

TEST_F(HardwareTest, PaletteAndTexturesGoToTheDevice)
{
    open_hardware();
    ibPalette palette;
    // The value that the fake's palette entry repeats as its last number.
    palette.colours[9][0] = 77;
    select_palette(palette);
    ibImage texture(64, 64, 2);
    EXPECT_EQ(create_texture(texture, 0), 1);
    EXPECT_NE(texture.flags & kImageTexture, 0u);
    release_texture(texture);
    EXPECT_EQ(texture.flags & kImageTexture, 0u);
    // Closing comes before the comparison because "close" is part of the expected list.
    close_display();
    EXPECT_EQ(device.calls, (std::vector<std::string>{"palette 0 256 77", "release texture", "close"}));
}

TEST_F(HardwareTest, DeviceSurfacesWithoutAnOpenDeviceDrawNothing)
{
    ibSurface child;
    ibSurface root(64, 64, 1, 0);
    // The surface is made as an ordinary one and flagged afterwards. The fake is registered but no
    // display was opened, so neither call may reach it.
    root.flags |= kSurfaceHardware;  // as if the device had gone
    fill_rect(&root, ibRect{0, 0, 5, 5}, 1, 0);
    draw_line(&root, 0, 0, 5, 5, 1, 0);
    EXPECT_TRUE(device.calls.empty());
}

}  // namespace
