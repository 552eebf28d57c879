// The two device drawing paths and doors: polygons clipped by the context (path 2) meet faces
// placed by the device (path 1) in one depth buffer, and a door narrows where the device draws.
#include <algorithm>

#include "gl_scene.h"

namespace {

constexpr uint32_t kBlack = 0;

// The palette's red and blue, as either path gives them (the clipped path scales by 255 / 256).
bool red(uint32_t p) { return (p >> 16 & 0xFF) >= 0xF0 && (p & 0xFFFF) == 0; }
bool blue(uint32_t p) { return (p & 0xFF) >= 0xF0 && (p >> 8) == 0; }

class GlPaths : public GlScene {
protected:
    void SetUp() override
    {
        GlScene::SetUp();
        for (int i = 0; i < 2; ++i) {
            table[i].flags = 0;
            table[i].colour = i ? 7 : 5;  // blue, red
        }
    }
    vrFace quad(float x, float y, float z, float s, int material)
    {
        const uint16_t q = square(x, y, z, s);
        return face({q, uint16_t(q + 1), uint16_t(q + 2), uint16_t(q + 3)}, material);
    }
    void drawOn(int path, vrFace& f)
    {
        context->drawPath = path;
        draw(f);
        context->drawPath = 1;
    }
    ibMaterial table[2];
};

TEST_F(GlPaths, ClippedPolygonsAndPlacedFacesShareOneDepth)
{
    struct Case {
        int nearPath, farPath;
        bool nearFirst;
    };
    for (const Case c : {Case{1, 2, true}, Case{1, 2, false}, Case{2, 1, true}, Case{2, 1, false}}) {
        vertices.clear();
        begin(table, 2);
        vrFace nearFace = quad(0, 4, 0, 1, 0), farFace = quad(0, 8, 0, 16, 1);
        if (c.nearFirst) {
            drawOn(c.nearPath, nearFace);
            drawOn(c.farPath, farFace);
        } else {
            drawOn(c.farPath, farFace);
            drawOn(c.nearPath, nearFace);
        }
        const std::vector<uint32_t> rgb = frame();
        EXPECT_TRUE(red(at(rgb, kWidth / 2, kHeight / 2))) << c.nearPath << c.farPath << c.nearFirst;
        EXPECT_TRUE(blue(at(rgb, 5, 5))) << c.nearPath << c.farPath << c.nearFirst;
    }
}

TEST_F(GlPaths, BehindADoorTheDeviceDrawsInsideItsRectangleAndInPlace)
{
    // A marker 3 to the right at depth 10, first without a door.
    begin(table, 2);
    vrFace marker = quad(3, 10, 0, 0.5f, 0);
    draw(marker);
    const std::vector<uint32_t> plain = frame();

    // A door over the right half of the view's middle, then a wall behind it and the marker.
    vertices.clear();
    begin(table, 2);
    const T_Vector door[4] = {T_Vector(0, 4, -1), T_Vector(2, 4, -1), T_Vector(2, 4, 1), T_Vector(0, 4, 1)};
    ASSERT_EQ(context->pushPortal(door, 0), 1);
    vrFace wall = quad(0, 20, 0, 40, 1);
    vrFace inside = quad(3, 10, 0, 0.5f, 0);
    draw(inside);
    draw(wall);
    context->popPortal();
    const std::vector<uint32_t> through = frame();

    // The door covers x 80 .. 120 and y 45 .. 75 of the 160 x 120 frame.
    EXPECT_TRUE(blue(at(through, 115, 60)));
    EXPECT_EQ(at(through, 40, 60), kBlack);
    EXPECT_EQ(at(through, 100, 30), kBlack);
    EXPECT_EQ(at(through, 100, 90), kBlack);
    EXPECT_EQ(at(through, 140, 60), kBlack);
    // The marker stands where it stood without the door, give or take the window's rounding.
    auto box = [](const std::vector<uint32_t>& rgb) {
        int b[4] = {kWidth, kHeight, -1, -1};
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                if (red(at(rgb, x, y))) {
                    b[0] = std::min(b[0], x);
                    b[1] = std::min(b[1], y);
                    b[2] = std::max(b[2], x);
                    b[3] = std::max(b[3], y);
                }
        return std::vector<int>(b, b + 4);
    };
    const std::vector<int> was = box(plain), is = box(through);
    ASSERT_GT(was[2] - was[0], 4);
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(is[k], was[k], 1) << k;
}

}  // namespace
