// Test helpers for the widget tests: fixed font measures, a drawing log and scripted messages.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/input.h"
#include "engine/widgets/widget_item.h"
#include "engine/widgets/widget_paint.h"

// Measures every font as 8 pixels a character and 8 high and logs what is drawn, so the tree
// logic can be checked without the display layer.
class LogPaint : public itPaint {
public:
    // The meaning of a to d depends on the call, as they keep its argument order: a fill stores
    // x0, y0, x1, y1, but an hline stores y, x0, x1 and a vline x, y0, y1. Numbers a call doesn't
    // supply stay 0.
    struct Op {
        std::string what;
        int a = 0, b = 0, c = 0, d = 0, colour = 0;
        std::string text = {};
    };
    std::vector<Op> ops;
    int drawMode = 0;

    // Null text measures 0, because building a std::string from a null pointer is undefined.
    int text_width(const ibFont*, const char* text) override { return text ? 8 * static_cast<int>(std::string(text).size()) : 0; }
    int font_height(const ibFont*) override { return 8; }
    int font_cell_width(const ibFont*) override { return 8; }
    int font_char_width(const ibFont*, int) override { return 8; }
    // Measures at most n characters and stops at the end of the text: "hello" gives 24 for n = 3
    // and 40 for n = 9.
    int font_string_width(const ibFont*, const char* text, int n) override
    {
        int len = text ? static_cast<int>(std::string(text).size()) : 0;
        return 8 * (n < len ? n : len);
    }
    void image_size(const ibImage*, int& w, int& h) override { w = 20; h = 10; }
    void mask_size(const ibMask*, int& w, int& h) override { w = 12; h = 6; }
    int surface_width(const ibSurface*) override { return 320; }
    int surface_height(const ibSurface*) override { return 200; }
    // Hands back the mode it replaces, so a caller can restore it; the restoring call is logged as
    // a "mode" entry too.
    int set_draw_mode(ibSurface*, int mode) override { int p = drawMode; drawMode = mode; ops.push_back({"mode", mode}); return p; }
    void set_blend(ibSurface*, float) override {}
    void set_tint(ibSurface*, int) override {}
    void fill_rect(ibSurface*, int x0, int y0, int x1, int y1, int colour) override { ops.push_back({"fill", x0, y0, x1, y1, colour}); }
    void draw_hline(ibSurface*, int y, int x0, int x1, int colour) override { ops.push_back({"hline", y, x0, x1, 0, colour}); }
    void draw_vline(ibSurface*, int x, int y0, int y1, int colour) override { ops.push_back({"vline", x, y0, y1, 0, colour}); }
    void tile_image(ibSurface*, int x0, int y0, int x1, int y1, const ibImage*) override { ops.push_back({"tile", x0, y0, x1, y1}); }
    void draw_image(ibSurface*, int x, int y, const ibImage*) override { ops.push_back({"image", x, y}); }
    void blit_mask(ibSurface*, int x, int y, const ibMask*) override { ops.push_back({"mask", x, y}); }
    void draw_text(ibSurface*, int x, int y, const ibFont*, const char* text, int colour) override
    {
        ops.push_back({"text", x, y, 0, 0, colour, text ? text : ""});
    }
    void draw_text_limited(ibSurface*, int x, int y, int maxWidth, const ibFont*, const char* text, int colour) override
    {
        // Shares the "text" tag with draw_text; the width limit goes in c, which draw_text leaves
        // 0. The text is logged whole, not cut to the limit.
        ops.push_back({"text", x, y, maxWidth, 0, colour, text ? text : ""});
    }
    void present(ibSurface*) override { ops.push_back({"present"}); }

    // Returns copies in drawing order. To check the order between different kinds of drawing, read
    // ops itself.
    std::vector<Op> of(const std::string& what) const
    {
        std::vector<Op> out;
        for (const Op& op : ops)
            if (op.what == what)
                out.push_back(op);
        return out;
    }
};

// A font pointer the log painter measures (it never looks inside).
inline ibFont* test_font()
{
    static char storage[64];
    return reinterpret_cast<ibFont*>(storage);
}

// Installs the log painter and a current font of 8 x 8 for one test; clears the capture.
class WidgetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        previous = it_set_paint(&paint);
        // The reset must come before the font is set, since it replaces the whole state.
        it_state() = itToolkitState{};
        it_state().font = test_font();
    }
    void TearDown() override
    {
        // The painter is a member of the fixture and dies with it, so the global pointer has to be
        // put back first.
        it_set_paint(previous);
        it_state() = itToolkitState{};
    }
    LogPaint paint;
    itPaint* previous = nullptr;
};

// The casts are required: brace initialisation rejects narrowing a run-time int to int16_t.
inline KBMOQueueEntry key_down(int key) { return {0x100, 0, 0, static_cast<int16_t>(key)}; }
inline KBMOQueueEntry typed(int ch) { return {0x102, 0, 0, static_cast<int16_t>(ch)}; }
inline KBMOQueueEntry mouse(int message, int x, int y)
{
    return {static_cast<int16_t>(message), static_cast<int16_t>(x), static_cast<int16_t>(y), 0};
}
