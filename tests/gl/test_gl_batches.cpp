// A segment's prepared batches on the OpenGL device: three faces drawn as each of the draw kinds 0-9
// give the picture of face-by-face drawing; batches whose material or indices do not fit, and strips
// of no faces, are not built.
#include "display/image.h"
#include "gl_scene.h"
#include "scene/node_object.h"
#include "scene/node_sprite.h"
#include "scene/segment.h"
#include "display/triangle_list.h"

#include <memory>

namespace {

class GlBatches : public GlScene {
protected:
    void SetUp() override
    {
        GlScene::SetUp();
        image = small_texture([](int i) { return uint16_t(0x1234 * (i + 1)); });
        material.flags = kMatTextured;
        material.texture = image.get();
    }
    void TearDown() override
    {
        image.reset();  // its texture on the device goes before the device does
        GlScene::TearDown();
    }
    // Five vertices of a fan or a strip across the view at depth 4, faces turned to the viewer.
    void corners(bool fan)
    {
        vertices.clear();
        const float xs[5] = {0, 2, 1, -1, -2}, zs[5] = {-1.5f, 0.5f, 1.5f, 1.5f, 0.5f};
        const float sx[5] = {1, 1, 0, 0, -1}, sz[5] = {-1, 1, -1, 1, -1};
        for (int i = 0; i < 5; ++i) {
            vrVert v;
            v.position = fan ? T_Vector(xs[i], 4, zs[i]) : T_Vector(sx[i], 4, sz[i]);
            v.u = float(i % 2);
            v.v = float(i / 2) * 0.5f;
            vertices.push_back(v);
        }
    }
    // An object holding one segment of three faces, drawn as the kind: pre-lit white (lighting
    // mode 3), or lit by the device (mode 2, its faces lit, device lighting on).
    std::vector<uint32_t> drawKind(int kind, bool fan, bool lit)
    {
        corners(fan);
        renderOptions = uint32_t(kRenderDepth) | (lit ? uint32_t(kRenderIntensity) : 0u);
        vrNodeStObject object("o");
        object.vertices = vertices;
        object.lightingMode = lit ? 2 : 3;
        object.vertexData.assign(vertices.size(), lit ? T_Vector(0, -1, 0) : T_Vector(1, 0, 0));
        const vrVertexArray array{object.vertices.data(), object.vertices.size()};
        std::vector<vrFace> faces;
        const std::vector<std::vector<uint16_t>> layout =
            fan ? std::vector<std::vector<uint16_t>>{{0, 1, 2}, {0, 2, 3}, {0, 3, 4}}
                : std::vector<std::vector<uint16_t>>{{0, 1, 2}, {2, 1, 3}, {2, 3, 4}};
        for (const auto& c : layout) {
            vrFace f;
            f.flags = lit ? uint16_t(kFaceLit) : uint16_t(0);
            f.vertexCount = 3;
            f.indices = c;
            f.brightness = 1.0f;
            computeFacePlane(f, array);
            faces.push_back(std::move(f));
        }
        auto* segment = new vrNodeSegment("s", std::move(faces), array);
        segment->drawKind = kind;
        object.insertChild(0, segment);
        currentObject = vrCurrentObject();
        object.buildDeviceVertices(true, lit);
        segment->buildDeviceMesh(&material, 1, &palette, lit);
        currentObject = vrCurrentObject();
        EXPECT_EQ(segment->batchBuilt, kind != 0) << kind;
        begin(&material, 1);
        object.render(0, context.get());
        return frame();
    }

    std::unique_ptr<ibImage> image;
    ibMaterial material;
};

TEST_F(GlBatches, EveryDrawKindDrawsLikeFaceByFace)
{
    // Lists and fans over a fan of faces, strips over a strip of them; kinds 1, 4 and 7 carry
    // vertices the device lights, kinds 3, 6 and 9 index the object's own pre-lit vertices, which
    // hold only the light (an untextured material's colour must still show).
    struct Case {
        int kind;
        bool fan, lit;
    };
    const Case cases[] = {{1, true, true}, {2, true, false}, {3, true, false}, {4, false, true}, {5, false, false},
                          {6, false, false}, {7, true, true}, {8, true, false}, {9, true, false}};
    for (bool textured : {true, false}) {
        material.flags = textured ? uint32_t{kMatTextured} : 0u;
        material.colour = 5;  // red
        for (const Case& c : cases) {
            const std::vector<uint32_t> faces = drawKind(0, c.fan, c.lit);
            const std::vector<uint32_t> batch = drawKind(c.kind, c.fan, c.lit);
            int drawn = 0, differing = 0;
            for (size_t i = 0; i < batch.size(); ++i) {
                drawn += faces[i] != 0;
                differing += batch[i] != faces[i];
            }
            EXPECT_GT(drawn, 500) << "kind " << c.kind << (textured ? " textured" : " plain");
            EXPECT_LE(differing, drawn / 100) << "kind " << c.kind << (textured ? " textured" : " plain");
        }
    }
}

TEST_F(GlBatches, BatchesThatDoNotFitAreNotBuilt)
{
    corners(true);
    const vrVertexArray array{vertices.data(), vertices.size()};
    auto segment_of = [&](int kind, std::vector<std::vector<uint16_t>> layout) {
        std::vector<vrFace> faces;
        for (auto& c : layout) {
            vrFace f;
            f.vertexCount = uint16_t(c.size());
            f.indices = c;
            computeFacePlane(f, array);
            faces.push_back(std::move(f));
        }
        auto segment = std::make_unique<vrNodeSegment>("s", std::move(faces), array);
        segment->drawKind = kind;
        return segment;
    };
    currentObject = vrCurrentObject();
    // A material outside the table.
    auto badMaterial = segment_of(8, {{0, 1, 2}});
    badMaterial->material = 3;
    badMaterial->buildDeviceMesh(&material, 1, &palette, false);
    EXPECT_FALSE(badMaterial->batchBuilt);
    // A strip of no faces.
    auto empty = segment_of(5, {});
    empty->buildDeviceMesh(&material, 1, &palette, false);
    EXPECT_FALSE(empty->batchBuilt);
    // Indices past the enclosing object's vertices.
    currentObject.lightingMode = 3;
    currentObject.vertexCount = 2;
    auto pastObject = segment_of(9, {{0, 1, 2}});
    pastObject->buildDeviceMesh(&material, 1, &palette, false);
    EXPECT_FALSE(pastObject->batchBuilt);
    currentObject = vrCurrentObject();
}

TEST_F(GlBatches, PointCloudsAreDrawnInTheFirstMaterialsColour)
{
    vrNodeSetPoint cloud("p");
    for (int i = 0; i < 5; ++i)
        cloud.vertexBuffer.push_back({float(i) - 2.0f, 4.0f, 0.0f, 0, 0, 0xFF000000u, 0, 0});
    ibMaterial colour;
    colour.colour = 7;  // blue
    begin(&colour, 1);
    cloud.render(0, context.get());
    int blue = 0;
    for (uint32_t p : frame())
        blue += (p & 0xFF) > 0xF0 && (p >> 8) == 0;
    EXPECT_EQ(blue, 5);
    // Without a device the cloud draws nothing.
    context->drawPath = 0;
    const int all[4] = {0, 0, kWidth, kHeight};
    platform::gl::clear(all, true, 0, true);
    cloud.render(0, context.get());
    for (uint32_t p : frame())
        ASSERT_EQ(p, 0u);
}

TEST_F(GlBatches, TriangleListsOfLitVerticesAreDrawnInTheirColours)
{
    // A square at depth 4 in two triangles, turned to the viewer, red at every corner.
    DeviceLVertex square[4];
    const float xs[4] = {-1, 1, 1, -1}, zs[4] = {-1, -1, 1, 1};
    for (int i = 0; i < 4; ++i)
        square[i] = {xs[i], 4.0f, zs[i], 0, 0xFFFF0000u, 0xFF000000u, 0, 0};
    ibMaterial plain;
    struct Case {
        std::vector<uint16_t> indices;
        int red;  // pixels expected red: the square's, or none
    };
    const Case cases[] = {{{0, 1, 2, 0, 2, 3}, 1}, {{0, 1, 2, 0, 2, 4}, 0}};
    for (const Case& c : cases) {
        begin(&plain, 1);
        context->material = &plain;
        draw_triangle_list(*context, square, 4, c.indices.data(), int(c.indices.size()), false);
        int red = 0;
        for (uint32_t p : frame())
            red += (p >> 16 & 0xFF) > 0xF0 && (p & 0xFFFF) == 0;
        // The square spans a quarter of the view each way at depth 4: 40 x 30 of 160 x 120.
        if (c.red)
            EXPECT_NEAR(red, 40 * 30, 100);
        else
            EXPECT_EQ(red, 0) << "an index past the vertices";
    }
}

}  // namespace
