// Surfaces: child windows, palettes through the parent chain, coordinates, rectangles and image pages.
#include <gtest/gtest.h>

#include <cstring>

#include "display/draw2d.h"
#include "display/image.h"
#include "display/palette.h"
#include "display/rect.h"
#include "display/surface.h"
#include "display_fixture.h"

namespace {

using SurfaceTest = DisplayTest;

TEST_F(SurfaceTest, ChildWindowsAreClampedToTheirParent)
{
    ibSurface root(320, 200, 1, 0);
    // Rectangle edges are inclusive and are clipped to the root. The first case keeps columns 0 to
    // 10, which is 11 wide; the second keeps 300 to 319 and 190 to 199, giving 20 x 10. x0 and y0
    // are the child's expected origin in the root.
    struct Case {
        ibRect rect;
        int w, h, x0, y0;
    } cases[] = {
        {{-5, -5, 10, 10}, 11, 11, 0, 0},
        {{300, 190, 400, 250}, 20, 10, 300, 190},
        {{10, 20, 10, 20}, 1, 1, 10, 20},
        {{-20, 5, -1, 10}, 0, 0, 0, 0},    // wholly left
        {{5, 5, 4, 10}, 0, 0, 0, 0},       // reversed
    };
    for (const Case& c : cases) {
        ibSurface child;
        create_viewport(&child, &root, c.rect, 0);
        EXPECT_EQ(child.width, c.w);
        EXPECT_EQ(child.height, c.h);
        // An empty window still counts as a child; only its null page and zero size tell it apart.
        EXPECT_NE(child.flags & kSurfaceChild, 0u);
        if (c.w == 0) {
            EXPECT_EQ(child.page(), nullptr);
            fill_rect(&child, ibRect{0, 0, 5, 5}, 3, 0);  // draws nothing, touches nothing
            continue;
        }
        // The child owns no pixels: it points into the root's page and steps by the root's pitch,
        // not by its own width. For the second case the offset is 190 * 320 + 300 = 61100 bytes.
        EXPECT_EQ(child.page(), root.page() + c.y0 * 320 + c.x0);
        EXPECT_EQ(child.pitch, 320);
    }
}

TEST_F(SurfaceTest, ChildDrawingLandsInTheParentAndFollowsItsPage)
{
    ibSurface root(16, 8, 2, kSurfaceDepth);
    std::memset(root.page(), 0, 16 * 8 * 2);
    ibSurface child;
    create_viewport(&child, &root, ibRect{4, 2, 9, 5}, kSurfaceDepth);
    // The depth buffer is offset in elements, 2 * 16 + 4 = 36, the same count as for pixels.
    EXPECT_EQ(child.depthBuffer, root.depthBuffer + 2 * 16 + 4);
    ibPalette palette;  // 16-bit drawing needs the root's palette even for pixel values
    root.set_palette(&palette);
    fill_rect(&child, ibRect{0, 0, 0, 0}, 0x1234, 1);
    // The child's (0, 0) is the root's (4, 2), word 36 of the page, and the value arrives there
    // unconverted.
    EXPECT_EQ(reinterpret_cast<uint16_t*>(root.page())[2 * 16 + 4], 0x1234);

    // A new page of the parent reaches the child when it becomes the target.
    ibImage picture(16, 8, 2);
    uint8_t* old = root.pages[0];
    root.pages[0] = picture.pixels;
    set_render_target(&child);
    // The child's page pointer is worked out again from the parent's current page: 36 pixels of
    // two bytes put it 72 bytes in.
    EXPECT_EQ(child.page(), picture.pixels + (2 * 16 + 4) * 2);
    // Gives root its own page back, so that it does not reach its destructor holding the picture's
    // pixels.
    root.pages[0] = old;
}

TEST_F(SurfaceTest, PaletteAndCoordinatesGoThroughTheParentChain)
{
    ibSurface root(100, 100, 1, 0);
    ibSurface mid, leaf;
    create_viewport(&mid, &root, ibRect{10, 20, 80, 90}, 0);
    create_viewport(&leaf, &mid, ibRect{5, 6, 30, 30}, 0);
    ibPalette a, b;
    root.set_palette(&a);
    EXPECT_EQ(leaf.root_palette(), &a);
    // Setting a palette on a leaf changes the whole chain up to the root. The call returns null
    // here even though the root held a.
    EXPECT_EQ(leaf.set_palette(&b), nullptr);
    EXPECT_EQ(root.palette, &b);
    EXPECT_EQ(mid.palette, &b);
    int16_t x = 40, y = 50;
    // Offsets add up along the chain: the leaf starts at (10 + 5, 20 + 6) = (15, 26) in the root,
    // so (40, 50) becomes (25, 24).
    leaf.root_to_local(&x, &y);
    EXPECT_EQ(x, 25);
    EXPECT_EQ(y, 24);
    // A child's rect is given in its direct parent's coordinates, hence 5 and not 15. The root's
    // ends at its width, 100, not at its last column, 99.
    ibRect r = leaf.rect();
    EXPECT_EQ(r.x0, 5);
    EXPECT_EQ(root.rect().x1, 100);
    EXPECT_EQ(leaf.set_draw_mode(kDrawTranslucent), kDrawSolid);
}

TEST_F(SurfaceTest, RectanglesIncludeTheirEdgesAndCentre)
{
    ibRect r{2, 3, 5, 7};
    EXPECT_EQ(point_in_rect(r, 2, 3), 1);
    EXPECT_EQ(point_in_rect(r, 5, 7), 1);
    EXPECT_EQ(point_in_rect(r, 6, 7), 0);
    EXPECT_EQ(point_in_rect(r, 2, 2), 0);

    ibRect a{100, 100, 110, 104};
    // The result is relative to the area's own corner, not to the screen. The area is 32 x 11 and
    // the rectangle 11 x 5, so the margins are 21 / 2 = 10 and 6 / 2 = 3, rounded down, and the
    // size is kept.
    center_rect(a, ibRect{50, 50, 81, 60});
    EXPECT_EQ(a.x0, 10);
    EXPECT_EQ(a.x1, 20);
    EXPECT_EQ(a.y0, 3);
    EXPECT_EQ(a.y1, 7);
}

TEST_F(SurfaceTest, SurfaceFromImageCopiesThePixelsAndTheImageDrawsFromIt)
{
    ibImage image(3, 2, 1);
    for (int i = 0; i < 6; ++i)
        image.pixels[i] = uint8_t(i + 1);
    // Both flags are set beforehand so that the test can see from_image clear them.
    image.flags |= kImageMapped | kImageDirectRead;
    ibSurface s;
    s.from_image(image);
    EXPECT_EQ(s.width, 3);
    EXPECT_EQ(s.pitch, 3);
    EXPECT_EQ(s.page()[5], 6);
    // After the copy the image is pointed at the surface's page and marked as not its owner, so
    // whatever is drawn on the surface shows through the image.
    EXPECT_EQ(image.pixels, s.page());
    EXPECT_EQ(image.flags & (kImageMapped | kImageDirectRead), 0u);
    EXPECT_NE(image.flags & kImageNotOwned, 0u);
    fill_rect(&s, ibRect{0, 0, 0, 0}, 9, 0);
    EXPECT_EQ(image.pixel_at(0, 0), 9u);
}

TEST_F(SurfaceTest, ImageOfASurfaceWrapsItsPage)
{
    software_screen(8, 4, 2, 1);
    ibSurface s(8, 4, 2, 0);
    ibImage view(&s);
    EXPECT_EQ(view.pixels, s.page());
    // An exact match, not a bit test: the view borrows the page and carries no other flag.
    EXPECT_EQ(view.flags, uint32_t(kImageLoaded | kImageNotOwned));
    EXPECT_EQ(view.format, kFormat565);
}

}  // namespace
