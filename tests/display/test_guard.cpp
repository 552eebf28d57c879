// Random drawing on a child window never touches its parent outside the window (seeded, repeatable).
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "display/draw2d.h"
#include "display/font.h"
#include "display/image.h"
#include "display/mask.h"
#include "display/mask_blit.h"
#include "display/palette.h"
#include "display/render_context.h"
#include "display/surface.h"
#include "display/text.h"
#include "display_fixture.h"

namespace {

// Frames a small child window with a known byte pattern in its parent, draws on the window at
// random and looks for damage outside it. The window is a viewport over the parent, so a call that
// clips wrongly shows up as a changed parent byte. One font serves all pixel sizes, while palette,
// parent and window are made afresh for each. The pattern is written once per pixel size, before
// the first draw, and checked after each round.
class GuardTest : public DisplayTest {
protected:
    static constexpr int kW = 64, kH = 48;
    static constexpr ibRect kWindow{20, 12, 39, 27};  // 20 x 16 inside the parent

    // Every parent pixel outside the window still holds the guard value.
    static bool guard_intact(const ibSurface& parent, int bpp)
    {
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                // Rectangle corners are inclusive, so columns 20 to 39 and rows 12 to 27 are
                // exempt and may hold anything.
                if (point_in_rect(kWindow, x, y))
                    continue;
                for (int b = 0; b < bpp; ++b)
                    if (parent.page()[y * parent.pitch + x * bpp + b] != 0xEE)
                        return false;
            }
        return true;
    }
};

TEST_F(GuardTest, RandomPrimitivesStayInsideTheWindow)
{
    display_device().current16Layout = kFormat565;
    std::mt19937 rng(1234);
    // All random values come from this one generator, so adding or removing a pick changes the
    // rounds that follow it.
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };

    ibFont font;
    font.first = 32;
    font.last = 127;
    font.cellWidth = 7;
    font.glyphHeight = 6;
    font.flags = kFontProportional;
    // One width for each code from 32 to 127. Widths run from 0 to 12, so some glyphs have no
    // width and others are wider than the 8 bits of a glyph row.
    for (int i = 0; i < 96; ++i)
        font.widths.push_back(uint8_t(pick(0, 12)));
    for (int i = 0; i < 96 * 6; ++i)
        font.glyphBits.push_back(uint8_t(pick(0, 255)));

    for (int bpp : {1, 2, 4}) {
        ibPalette palette;
        palette.set_grey_ramp();
        palette.set_base_colours();
        palette.tableFormat = bpp;
        palette.build_opacity_tables(4, 8);
        ibSurface parent(kW, kH, bpp, kSurfaceDepth);
        parent.set_palette(&palette);
        std::memset(parent.page(), 0xEE, size_t(kW * kH * bpp));
        ibSurface window;
        create_viewport(&window, &parent, kWindow, kSurfaceDepth);

        // Pixels and depth values carry over from round to round, so later rounds draw over what
        // earlier ones left.
        for (int round = 0; round < 3000; ++round) {
            renderOptions = pick(0, 1) ? uint32_t(kRenderDepth) : 0u;
            window.drawMode = std::vector<int>{0, 2, 3, 4}[size_t(pick(0, 3))];
            window.blend = float(pick(0, 4)) / 4.0f;
            window.tint = uint8_t(pick(0, 9));
            const int colour = pick(0, 12);
            switch (pick(0, 7)) {
            case 0:
                // The corners are picked independently, so the rectangle may be reversed, partly
                // outside the 20 x 16 window or wholly outside it.
                fill_rect(&window, ibRect{pick(-40, 60), pick(-40, 60), pick(-40, 60), pick(-40, 60)}, colour, 0);
                break;
            case 1:
                draw_line(&window, pick(-100, 100), pick(-100, 100), pick(-100, 100), pick(-100, 100), colour, 0);
                break;
            case 2: draw_hline(&window, pick(-5, 20), pick(-50, 50), pick(-50, 50), colour, 0); break;
            case 3: draw_vline(&window, pick(-5, 25), pick(-50, 50), pick(-50, 50), colour, 0); break;
            case 4:
            case 5: {
                // Two of the eight picks lead here, so images are drawn twice as often as any
                // other primitive.
                int iw = pick(1, 30), ih = pick(1, 30);
                ibImage image(iw, ih, pick(0, 1) ? 1 : bpp);
                for (int i = 0; i < iw * ih * image.bytesPerPixel; ++i)
                    image.pixels[i] = uint8_t(pick(0, 255));
                // The source rectangle may start before the image, end beyond it or be reversed,
                // as the image is at most 30 x 30.
                ibRect src{pick(-10, 40), pick(-10, 40), pick(-10, 40), pick(-10, 40)};
                if (pick(0, 1))
                    draw_image_rect(&window, &image, src, pick(-40, 40), pick(-40, 40));
                else
                    tile_image(&window, ibRect{pick(-30, 30), pick(-30, 30), pick(-30, 40), pick(-30, 40)}, &image);
                break;
            }
            case 6: {
                // A sound mask of random runs, drawn at a random place.
                const int mw = pick(1, 40), mh = pick(1, 30), pf = bpp == 2 ? pick(1, 2) : 1;
                std::vector<uint8_t> data;
                for (int r = 0; r < mh; ++r)
                    for (int left = mw; left > 0;) {
                        // Runs never exceed what is left of the row, so each row ends exactly at
                        // the mask's width. A row of 5 may be coded as 0x82, 0x03 and three
                        // pixels: skip 2, then copy 3.
                        int n = pick(1, std::min(left, 127));
                        if (pick(0, 1)) {
                            data.push_back(uint8_t(0x80 | n));
                        } else {
                            data.push_back(uint8_t(n));
                            for (int i = 0; i < n * pf; ++i)
                                data.push_back(uint8_t(pick(0, 255)));
                        }
                        left -= n;
                    }
                ibMask mask("random.msk");
                mask.width = mw;
                mask.height = mh;
                mask.pixelFormat = pf;
                std::memcpy(mask.allocate_data(int32_t(data.size())), data.data(), data.size());
                // A mask without this flag is not drawn, so the round would test nothing.
                mask.flags |= kMaskLoaded;
                blit_mask(&window, pick(-50, 30), pick(-40, 25), &mask, pick(0, 1) << 20);
                break;
            }
            default: {
                char text[8];
                // Zero is left out of the range so that the text is 7 characters long, with codes
                // the font has no glyph for among them.
                for (char& c : text)
                    c = char(pick(1, 255));
                text[7] = 0;
                draw_text_limited(&window, pick(-20, 25), pick(-5, 25), pick(-5, 60), &font, text, colour);
                break;
            }
            }
            // Checking in every round makes the message name the first drawing that went outside.
            ASSERT_TRUE(guard_intact(parent, bpp)) << "bpp " << bpp << " round " << round;
        }
    }
    renderOptions = 0;
}

}  // namespace
