// A system application with a 320 x 200 8-bit root window on display surfaces, for dialog tests.
#pragma once

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "display/device.h"
#include "display/font.h"
#include "display/widget_paint.h"
#include "engine/widgets/dialog.h"
#include "engine/input.h"
#include "engine/sys_appl.h"
#include "platform/backend.h"

// A fixed-pitch font whose glyphs are solid 8 x 8 blocks: text shows as runs of its colour.
inline ibFont solid_font()
{
    ibFont f;
    // Codes 32 to 127 make 96 glyphs, which is why both tables below are sized by 96; each glyph
    // takes 8 bytes, one per row of 8 pixels.
    f.first = 32;
    f.last = 127;
    f.glyphHeight = 8;
    f.cellWidth = 8;
    f.widths.assign(96, 8);
    f.glyphBits.assign(96 * 8, 0xFF);
    return f;
}

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::set_backend(platform::Backend::headless);
        display_device().screenBytesPerPixel = 1;
        install_widget_display_services();
        // The toolkit state and the input queue are global, so they are reset here and again in
        // TearDown to keep one test's leftovers out of the next.
        it_state() = itToolkitState{};
        kbmo_queue_reset();
        app = std::make_unique<vrSysAppl>("widgets-test-absent.ini");
        root = new vrWindow(std::make_unique<ibWindowSurface>(320, 200, 1, 0));
        // The root starts as the only entry in the shell list and holds the focus.
        app->rootWindow = app->firstShell = app->lastShell = app->focusShell = root;
        app->xres = 320;
        app->yres = 200;
        app->requestedX = 320;  // no mode switch at the end of a frame
        app->requestedY = 200;
    }
    void TearDown() override
    {
        // The application goes first, while the paint services and toolkit state it was using are
        // still in place.
        app.reset();
        it_set_paint(nullptr);
        set_sub_surface_maker(nullptr);
        it_state() = itToolkitState{};
        kbmo_queue_reset();
    }

    // Only queues the message; it takes effect in frame(), which draws before it handles input, so
    // a changed look shows one frame later.
    void push(int message, int x, int y, int key = 0)
    {
        kbmo_queue_push({static_cast<int16_t>(message), static_cast<int16_t>(x), static_cast<int16_t>(y),
                         static_cast<int16_t>(key)});
    }
    // No character message (0x102) is sent, so a test that types text must push that itself.
    void press_key(int key) { push(0x100, 0, 0, key); push(0x101, 0, 0, key); }
    void click(int x, int y) { push(0x201, x, y); push(0x202, x, y); }
    void frame() { app->render_frame(); }

    ibSurface* root_surface() { return root->surface->surface(); }
    // One byte is one pixel because the root surface is made with depth 1; x and y must lie inside
    // it.
    int pixel(int x, int y) { return root_surface()->pages[0][y * root_surface()->pitch + x]; }
    // Both corners are included: 135..185 by 20..80 covers 51 x 61 pixels.
    int count(int colour, int x0, int y0, int x1, int y1)
    {
        int n = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                n += pixel(x, y) == colour;
        return n;
    }
    // The root window counts too, so 1 means that no box is open.
    int shells()
    {
        int n = 0;
        for (vrWindow* w = app->firstShell; w; w = w->next_window())
            ++n;
        return n;
    }

    // Tests hand boxes its address, so it has to outlive them.
    ibFont font = solid_font();
    std::unique_ptr<vrSysAppl> app;
    vrWindow* root = nullptr;
};
