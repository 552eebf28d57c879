// Material and render states on the OpenGL device: what each material flag sets, materials with
// equal flags keeping their own colours, key texels, culling under a mirror, texture passes.
#include <cstring>

#include "display/image.h"
#include "gl_scene.h"
#include "scene/resource_description.h"

namespace gl = platform::gl;

namespace {

std::unique_ptr<ibImage> texture(uint32_t flags = 0)
{
    auto image = std::make_unique<ibImage>(4, 4, 2);
    image->format = kFormat565;
    image->flags |= kImageLevels | flags;
    image->allocate_pixels();
    auto* p = reinterpret_cast<uint16_t*>(image->pixels);
    // A checker of red and the key colour 0 (with its smaller levels red).
    for (int i = 0; i < image->data_size() / 2; ++i)
        p[i] = (i < 16 && ((i % 4) + (i / 4)) % 2) ? 0 : 0xF800;
    return image;
}

class GlMaterials : public GlScene {
protected:
    void SetUp() override
    {
        GlScene::SetUp();
        plain = texture();
        keyed = texture(kImageColourKey);
        for (ibMaterial& m : table) {
            m.texture = plain.get();
            m.flags = kMatTextured;
        }
        quadStart = square(0, 4, 0, 1);
    }
    void TearDown() override
    {
        // The textures made on the device go with their images, before the device does.
        plain.reset();
        keyed.reset();
        GlScene::TearDown();
    }
    // Draws the quad with material m and returns the state the device drew with.
    const gl::State& drawWith(int m)
    {
        vrFace f = face({quadStart, uint16_t(quadStart + 1), uint16_t(quadStart + 2), uint16_t(quadStart + 3)}, m);
        draw(f);
        return device->lastState();
    }

    std::unique_ptr<ibImage> plain, keyed;
    ibMaterial table[16];
    uint16_t quadStart = 0;
};

TEST_F(GlMaterials, EachFlagSetsItsState)
{
    renderOptions |= kRenderFog;
    table[1].flags = kMatTextured | kMatTextured2;
    table[1].texture = keyed.get();
    table[2].flags |= kMatTransparent;
    table[2].transparency = 0.5f;
    table[3].flags |= kMatNoDepth;
    table[4].flags |= kMatNoFog;
    table[5].flags |= kMatNoTile;
    table[6].flags |= kMatAttribute;
    table[6].att = 7;
    table[8].flags |= kMatAttribute;
    table[8].att = 9;
    table[9].flags = kMatTextured | kMatTextured3;
    table[10].flags = 0;  // untextured: the palette's colour
    table[10].colour = 5;
    table[10].texture = nullptr;
    begin(table, 16);

    struct Case {
        const char* what;
        int material;
        void (*check)(const gl::State&);
    };
    const Case cases[] = {
        {"tex", 0,
         [](const gl::State& s) {
             EXPECT_EQ(s.stageCount, 1);
             EXPECT_NE(s.stages[0].texture, 0u);
             EXPECT_EQ(s.stages[0].colour, gl::StageOp::modulate);
             EXPECT_EQ(s.stages[0].alpha, gl::StageOp::modulate);
             EXPECT_EQ(s.blend, 0u);
             EXPECT_EQ(s.depthTest, 1u);
             EXPECT_EQ(s.depthWrite, 1u);
             EXPECT_EQ(s.depthAlways, 0u);
             EXPECT_EQ(s.fog, 1u);
             EXPECT_EQ(s.stages[0].clamp + s.stages[0].point + s.stages[0].keyed, 0u);
             EXPECT_EQ(s.cull, 1u);
         }},
        {"ttx on a keyed texture", 1,
         [](const gl::State& s) {
             EXPECT_EQ(s.stages[0].point, 1u);
             EXPECT_EQ(s.stages[0].keyed, 1u);
         }},
        {"transp", 2,
         [](const gl::State& s) {
             EXPECT_EQ(s.blend, 1u);
             EXPECT_FLOAT_EQ(s.diffuse[3], 0.5f);
         }},
        {"noz", 3,
         [](const gl::State& s) {
             EXPECT_EQ(s.depthWrite, 0u);
             EXPECT_EQ(s.depthAlways, 1u);
         }},
        {"nof", 4, [](const gl::State& s) { EXPECT_EQ(s.fog, 0u); }},
        {"notile", 5, [](const gl::State& s) { EXPECT_EQ(s.stages[0].clamp, 1u); }},
        {"att: a second stage blended by the texel's alpha", 6,
         [](const gl::State& s) {
             ASSERT_EQ(s.stageCount, 2);
             EXPECT_EQ(s.stages[1].colour, gl::StageOp::blend_texture_alpha);
             EXPECT_EQ(s.stages[1].alpha, gl::StageOp::select_current);
         }},
        {"att to an itx material: modulated", 8,
         [](const gl::State& s) {
             ASSERT_EQ(s.stageCount, 2);
             EXPECT_EQ(s.stages[1].colour, gl::StageOp::modulate);
         }},
        {"untextured", 10,
         [](const gl::State& s) {
             EXPECT_EQ(s.stages[0].texture, 0u);
             EXPECT_FLOAT_EQ(s.diffuse[0], 255 / 256.0f);
             EXPECT_FLOAT_EQ(s.diffuse[1], 0.0f);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.check(drawWith(c.material));
    }
    // A mirror turns culling round.
    windingReversed = 1;
    EXPECT_EQ(drawWith(0).cull, 2u);
}

TEST_F(GlMaterials, EqualFlagsKeepTheirOwnColourAlphaAndSpecular)
{
    for (int i : {0, 1}) {
        table[i].flags = kMatTextured | kMatTransparent | kMatUseColour;
        table[i].transparency = i ? 0.75f : 0.25f;
        table[i].specular = i ? 0.9f : 0.1f;
        table[i].colour = i ? 6 : 5;
    }
    begin(table, 2);
    context->setVertexArray(vertices.data(), int(vertices.size()), 0);
    vrFace a = face({0, 1, 2, 3}, 0), b = face({0, 1, 2, 3}, 1);
    // One segment: the material cache is not cleared between the two.
    context->enterNode(T_Vector(), 0.0f);
    context->material = nullptr;
    context->drawFace(a);
    gl::State first = device->lastState();
    context->drawFace(b);
    const gl::State& second = device->lastState();
    EXPECT_FLOAT_EQ(first.diffuse[3], 0.75f);
    EXPECT_FLOAT_EQ(second.diffuse[3], 0.25f);
    EXPECT_FLOAT_EQ(first.specular[0], 0.1f);
    EXPECT_FLOAT_EQ(second.specular[0], 0.9f);
    EXPECT_FLOAT_EQ(first.diffuse[0], 255 / 256.0f);
    EXPECT_FLOAT_EQ(second.diffuse[0], 0.0f);
    EXPECT_FLOAT_EQ(second.diffuse[1], 255 / 256.0f);
}

TEST_F(GlMaterials, KeyTexelsAreNotDrawn)
{
    table[0].flags = kMatTextured | kMatTextured2;
    table[0].texture = keyed.get();
    vertices.clear();
    const uint16_t q = square(0, 2, 0, 2);  // fills the view
    begin(table, 1);
    vrFace f = face({q, uint16_t(q + 1), uint16_t(q + 2), uint16_t(q + 3)}, 0);
    draw(f);
    const std::vector<uint32_t> rgb = frame();
    // Texel (i, j) covers a 40 x 30 block; its middle shows red, or the black behind a key texel.
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) {
            const uint32_t p = at(rgb, i * 40 + 20, j * 30 + 15);
            EXPECT_EQ(p, (i + j) % 2 ? 0x000000u : 0xFF0000u) << i << "," << j;
        }
}

// A moving texture scrolls by its speed times the scene's time, in the direction its sign gives:
// a negative v speed carries the picture down the face (the falling rain's streaks fall).
TEST_F(GlMaterials, AMovingTextureScrollsWithTheSceneTime)
{
    auto band = std::make_unique<ibImage>(4, 4, 2);
    band->format = kFormat565;
    band->flags |= kImageLevels | kImageColourKey;
    band->allocate_pixels();
    auto* p = reinterpret_cast<uint16_t*>(band->pixels);
    // The top row red, the rest the key colour (the smaller levels red).
    for (int i = 0; i < band->data_size() / 2; ++i)
        p[i] = (i < 4 || i >= 16) ? 0xF800 : 0;
    table[0].flags = kMatTextured | kMatTextured2 | kMatMove;
    table[0].texture = band.get();
    table[0].moveU = 0.0f;
    table[0].moveV = -0.25f;  // a texel row a second
    vertices.clear();
    const uint16_t q = square(0, 2, 0, 2);  // fills the view
    vrFace f = face({q, uint16_t(q + 1), uint16_t(q + 2), uint16_t(q + 3)}, 0);
    f.tag = -1;  // textured at every distance
    struct Case {
        double time;
        int redRow;  // the row of 30-pixel blocks the red texel row shows in
    };
    for (const Case c : {Case{0.0, 0}, Case{1.0, 1}, Case{2.0, 2}, Case{5.0, 1}}) {
        begin(table, 1).animTime = c.time;
        draw(f);
        const std::vector<uint32_t> rgb = frame();
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(at(rgb, 60, j * 30 + 15), j == c.redRow ? 0xFF0000u : 0x000000u) << c.time << " s, row " << j;
    }
    band.reset();
}

TEST_F(GlMaterials, CoordinateSetPastTheVerticesUsesTheFirst)
{
    table[0].coord = 3;
    begin(table, 1);
    EXPECT_EQ(drawWith(0).stages[0].coordSet, 0u);
}

// A reflecting ("env") face maps the view ray through its vertex in a frame whose z is the
// face's normal, x runs across the face level with the ground and y down its slope: u follows the
// ray's sideways lean, v its lean down the face, each scaled by its own reflection scale. The
// cases hold walls, a slope and a floor (the pole, where the azimuth is taken as 0); with u and v
// the other way round each case's two figures trade places.
TEST_F(GlMaterials, ReflectionMappingTakesUAcrossAndVDownTheFace)
{
    table[0].flags = kMatTextured | kMatEnvironment;
    table[0].envU = 1.0f;
    table[0].envV = 2.0f;
    struct Case {
        T_Vector normal, point;
        float u, v;
    };
    const Case cases[] = {
        {{0, -1, 0}, {1, 4, 0}, 0.375f, 0.5f},                // a wall ahead, a point to its right
        {{0, -1, 0}, {0, 4, 1}, 0.5f, 0.25f},                 // the same wall, a point above
        {{1, 0, 0}, {-3, 2, 1.5f}, 1.0f / 6.0f, 0.0f},        // a wall on the left, facing +x
        {{0, -0.6f, 0.8f}, {1, 4, 0}, 0.5f - 0.5f / 2.4f, 0.5f - 3.2f / 2.4f},  // a slope
        {{0, 0, 1}, {1, 4, -2}, -0.5f, 1.0f},                 // a floor below
    };
    for (const Case& c : cases) {
        vertices.clear();
        for (const T_Vector& p : {c.point, c.point + T_Vector(1, 0, 0), c.point + T_Vector(0, 0, 1)}) {
            vrVert v;
            v.position = p;
            vertices.push_back(v);
        }
        vrFace f = face({0, 1, 2}, 0);
        f.tag = -1;
        f.plane.nx = c.normal.x;
        f.plane.ny = c.normal.y;
        f.plane.nz = c.normal.z;
        begin(table, 1);
        draw(f);
        const vrStridedVertices& d = f.device.get();
        ASSERT_FALSE(d.litVertices.empty());
        EXPECT_NEAR(d.litVertices[0].tu, c.u, 1e-4) << c.normal.x << " " << c.normal.y << " " << c.normal.z;
        EXPECT_NEAR(d.litVertices[0].tv, c.v, 1e-4) << c.normal.x << " " << c.normal.y << " " << c.normal.z;
    }
}

TEST_F(GlMaterials, WithoutEightUnitsAttachedMaterialsDrawInPasses)
{
    close_display();
    display_device() = DisplayDevice{};
    install_gl_device();
    setenv("HAULWAY_GL_LIMITS", "units=4", 1);
    open(kWidth, kHeight);
    ASSERT_TRUE(on_device());
    root = std::make_unique<ibSurface>(kWidth, kHeight, 2, kSurfaceHardware | kSurfaceDepth);
    root->set_palette(&palette);
    ASSERT_FALSE(device->multiTexture());
    auto second = texture();
    table[0].flags |= kMatAttribute;
    table[0].att = 1;
    table[1].texture = second.get();
    table[1].coord = 1;
    begin(table, 2);
    // Two sets of coordinates, so that the chain is drawn pass by pass.
    for (vrVert& v : vertices)
        v.extra = {v.u, v.v};
    const gl::State& s = drawWith(0);
    EXPECT_EQ(s.stageCount, 1);
    EXPECT_EQ(s.blend, 1u);  // the second pass lies over the first
    EXPECT_EQ(s.stages[0].texture, second->texture->id);
    EXPECT_EQ(s.stages[0].coordSet, 1u);
}

}  // namespace

// With the depth buffer on, the device hides smoke and glass behind a nearer wall: a "transp"
// material read for the device keeps its depth test and its fog. Read for the software
// rasterizer (no depth, no fog) it would be drawn over the wall.
TEST_F(GlMaterials, TransparentFacesBehindANearerWallAreHidden)
{
    char wallLine[] = "col 6", smokeLine[] = "col 7 transp 0.25", softwareLine[] = "col 7 transp 0.25";
    parse_material_line(wallLine, table[0], true);                   // red
    parse_material_line(smokeLine, table[1], true);                  // green, three quarters opaque
    parse_material_line(softwareLine, table[2], false);
    EXPECT_EQ(table[1].flags & (kMatNoDepth | kMatNoFog), 0u);
    EXPECT_EQ(table[2].flags & (kMatNoDepth | kMatNoFog), kMatNoDepth | kMatNoFog);
    const uint16_t wall = square(0, 3, 0, 0.5f), smoke = square(0, 6, 0, 3);
    for (int software : {0, 1}) {
        begin(table, 16);
        vrFace w = face({wall, uint16_t(wall + 1), uint16_t(wall + 2), uint16_t(wall + 3)}, 0);
        vrFace s = face({smoke, uint16_t(smoke + 1), uint16_t(smoke + 2), uint16_t(smoke + 3)}, software ? 2 : 1);
        draw(w);
        draw(s);
        const std::vector<uint32_t> rgb = frame();
        const uint32_t centre = at(rgb, kWidth / 2, kHeight / 2), beside = at(rgb, kWidth * 3 / 8, kHeight / 2);
        EXPECT_GT((beside >> 8) & 0xFF, 0x80u) << "the smoke beside the wall";
        if (software) {
            EXPECT_GT((centre >> 8) & 0xFF, 0x80u) << "drawn over the wall";
        } else {
            EXPECT_GT((centre >> 16) & 0xFF, 0xF0u) << std::hex << centre;
            EXPECT_EQ((centre >> 8) & 0xFF, 0u) << std::hex << centre << ": the wall alone";
        }
    }
}
