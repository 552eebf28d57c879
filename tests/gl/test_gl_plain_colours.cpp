// Objects the device builds from white vertices of their own, drawn with a material of a plain
// colour: a tree of either kind and an outline turning to the viewer show the material's colour and
// opacity, as the rasterizer fills such a material, never a white cut-out; a textured material
// keeps its texels.
#include <cstring>
#include <memory>

#include "display/image.h"
#include "gl_scene.h"
#include "scene/module.h"
#include "scene/node_group.h"
#include "world/trees/tree_generator.h"

namespace {

class GlPlainColours : public GlScene {
protected:
    void SetUp() override
    {
        GlScene::SetUp();
        renderOptions = 0;  // painted in order, as the race draws without its depth setting
        // A red texture for the textured cases.
        image = small_texture([](int) { return uint16_t(0xF800); });
        forget_tree_materials();
    }
    void TearDown() override
    {
        forget_tree_materials();
        image.reset();
        GlScene::TearDown();
    }
    // Sets material m up: green (palette entry 6), half see-through, or textured with the red
    // texture.
    void make(ibMaterial& m, const char* name, bool textured, bool seeThrough)
    {
        std::strcpy(m.name, name);
        m.colour = 6;
        m.flags = textured ? uint32_t(kMatTextured) : 0u;
        m.texture = textured ? image.get() : nullptr;
        m.transparency = seeThrough ? 0.5f : 0.0f;
        if (seeThrough)
            m.flags |= kMatTransparent;
    }
    struct Count {
        int white = 0, green = 0, red = 0, dimGreen = 0;
    };
    // The frame's pixels by colour (over the black clear).
    Count count()
    {
        Count n;
        for (uint32_t p : frame()) {
            const uint32_t r = p >> 16 & 0xFF, g = p >> 8 & 0xFF, b = p & 0xFF;
            n.white += r > 0xF0 && g > 0xF0 && b > 0xF0;
            n.green += r < 0x10 && g > 0xF0 && b < 0x10;
            n.red += r > 0xF0 && g < 0x10 && b < 0x10;
            n.dimGreen += r < 0x10 && g > 0x60 && g < 0x98 && b < 0x10;
        }
        return n;
    }

    std::unique_ptr<ibImage> image;
};

struct Look {
    const char* name;
    bool textured, seeThrough;
};
const Look kLooks[] = {{"plain", false, false}, {"see-through", false, true}, {"textured", true, false}};

// The colours the object shows in the look: never white.
void expect_look(const Look& look, int white, int green, int dimGreen, int red)
{
    EXPECT_EQ(white, 0) << "white pixels";
    if (look.textured) {
        EXPECT_GT(red, 100);
        EXPECT_EQ(green + dimGreen, 0);
    } else if (look.seeThrough) {
        // Half the green over the black clear (more where a tree's cards lie over each other).
        EXPECT_GT(dimGreen, 100);
    } else {
        EXPECT_GT(green, 100);
        EXPECT_EQ(dimGreen, 0);
    }
}

TEST_F(GlPlainColours, TreesOfEitherKindShowTheirMaterial)
{
    for (int kind : {0, 1}) {
        for (const Look& look : kLooks) {
            SCOPED_TRACE(std::string(kind ? "tr1_top " : "tr0_top ") + look.name);
            forget_tree_materials();
            vrModule module;
            module.materialCount = 1;
            module.materials.reset(new ibMaterial[1]);
            make(module.materials[0], kind ? "tr1_top" : "tr0_top", look.textured, look.seeThrough);
            vrNodeFunction tree("tree");
            tree.owner = &module;
            tree.words[0] = uint32_t(kind);
            tree.values.assign(10, 0);
            // 30 ahead and 10 below the eye, 15 high: trunk, crown and every card in view.
            tree.sphere.centre = T_Vector(0, 30, -10);
            tree.sphere.radius = 15.0f;
            begin(module.materials.get(), 1);
            ASSERT_EQ(context->drawPath, 1);
            context->enterNode(T_Vector(), 0.0f);
            ASSERT_EQ(TreeGenerator(0, context.get(), &tree), 1);
            const Count n = count();
            expect_look(look, n.white, n.green, n.dimGreen, n.red);
        }
    }
}

TEST_F(GlPlainColours, AnOutlineTurnedToTheViewerShowsItsMaterial)
{
    for (const Look& look : kLooks) {
        SCOPED_TRACE(look.name);
        ibMaterial m;
        make(m, "pennant", look.textured, look.seeThrough);
        vrRFace outline;
        outline.vertexCount = 4;
        outline.a = {-1, 1, 1, -1};
        outline.b = {-1, -1, 1, 1};
        outline.flags = kFaceOwnUV;
        outline.u = {0, 1, 1, 0};
        outline.v = {1, 1, 0, 0};
        begin(&m, 1);
        ASSERT_EQ(context->drawPath, 1);
        context->enterNode(T_Vector(), 0.0f);
        context->drawRSegment(T_Vector(0, 4, 0), outline);
        const Count n = count();
        expect_look(look, n.white, n.green, n.dimGreen, n.red);
        // The square spans a quarter of the view each way at depth 4: 40 x 30 of 160 x 120.
        EXPECT_NEAR(n.white + n.green + n.dimGreen + n.red, 40 * 30, 100);
    }
}

}  // namespace
