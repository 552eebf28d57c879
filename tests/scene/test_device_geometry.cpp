// The vertices prepared for a hardware device after loading: faces coloured from their object's own
// lighting, colours kept within their channels, and objects whose lighting mode is unknown.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "display/face_device.h"
#include "display/material.h"
#include "display/palette.h"
#include "scene/face_geometry.h"
#include "scene/node_object.h"

namespace {

// Lays out four corners of a unit square at y = 5, two materials and a palette, then checks the
// vertices prepared from them. In most tests face() makes a face over the square and build()
// passes it on, with or without an object's own prepared vertices; the outcome is read from the
// face's device member. The last two tests work on an object instead and look at its device lists.
// They reset the global currentObject, which would otherwise carry state into later tests.
struct Fixture {
    std::vector<vrVert> vertices;
    ibMaterial materials[2];
    ibPalette palette;

    Fixture()
    {
        for (T_Vector p : {T_Vector(0, 5, 0), T_Vector(1, 5, 0), T_Vector(1, 5, 1), T_Vector(0, 5, 1)}) {
            vrVert v;
            v.position = p;
            vertices.push_back(v);
        }
        materials[0].flags = kMatTextured;  // white
        materials[1].colour = 9;            // the palette's colour 9
        palette.colours[9][0] = 200;
        palette.colours[9][1] = 100;
        palette.colours[9][2] = 50;
    }
    // The plane is computed here from the fixture's vertices, so the indices must lie in 0 to 3. A
    // test that needs a bad index sets it after this call.
    vrFace face(std::vector<uint16_t> indices, int material, uint16_t flags = 0)
    {
        vrFace f;
        f.flags = flags;
        f.vertexCount = uint16_t(indices.size());
        f.indices.assign(indices.begin(), indices.end());
        f.material = int16_t(material);
        computeFacePlane(f, vrVertexArray{vertices.data(), vertices.size()});
        return f;
    }
    bool build(vrFace& f, bool deviceLighting, const vrStridedVertices* object)
    {
        return build_face_device_vertices(f, vertices.data(), vertices.size(), materials, 2, &palette, deviceLighting,
                                          object);
    }
};

TEST(DeviceGeometry, SharedVerticesTakeTheirObjectsOwnIntensity)
{
    Fixture s;
    // The object's pre-lit vertices: vertex 0 half grey, the others full.
    vrStridedVertices object;
    for (uint32_t grey : {0x80u, 0xFFu, 0xFFu, 0xFFu})
        object.litVertices.push_back({0, 0, 0, 0, 0xFF000000u | grey << 16 | grey << 8 | grey, 0xFF000000u, 0, 0});
    const std::vector<DeviceLVertex> before = object.litVertices;
    // The two triangles share vertices 0 and 2. Vertex 0 must come out as the same grey in both,
    // or the square would show a seam.
    vrFace a = s.face({0, 1, 2}, 0), b = s.face({0, 2, 3}, 0);
    a.brightness = 0.25f;  // ignored where the object gives the intensity
    ASSERT_TRUE(s.build(a, false, &object));
    ASSERT_TRUE(s.build(b, false, &object));
    EXPECT_EQ(a.device->litVertices[0].colour, 0xFF808080u);
    EXPECT_EQ(b.device->litVertices[0].colour, 0xFF808080u);
    EXPECT_EQ(b.device->litVertices[1].colour, 0xFFFFFFFFu);
    // Nothing is written back: every face sees the object as it was prepared.
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(object.litVertices[i].colour, before[i].colour);
}

TEST(DeviceGeometry, NormalsComeFromTheFaceWhenTheObjectKeepsNone)
{
    Fixture s;
    vrStridedVertices preLit;
    preLit.litVertices.assign(4, DeviceLVertex{1, 2, 3, 0, 0xFF404040u, 0xFF000000u, 7, 8});
    vrFace f = s.face({0, 1, 2}, 0, kFaceLit | kFaceVertexLight);
    f.normals = {T_Vector(0, -1, 0), T_Vector(0, -0.8f, 0.6f), T_Vector(0, -0.6f, 0.8f)};
    ASSERT_TRUE(s.build(f, true, &preLit));
    ASSERT_EQ(f.device->normalVertices.size(), 3u);
    EXPECT_FLOAT_EQ(f.device->normalVertices[1].ny, -0.8f);
    EXPECT_FLOAT_EQ(f.device->normalVertices[1].nz, 0.6f);
    // An object that keeps normals gives its own.
    vrStridedVertices lit;
    // These object normals point along x, while the face's own have x = 0, so nx = 1 shows which
    // source was used. The same face is built twice, so the second build must replace the first
    // result.
    lit.normalVertices.assign(4, DeviceVertex{0, 0, 0, 1, 0, 0, 0, 0});
    ASSERT_TRUE(s.build(f, true, &lit));
    EXPECT_FLOAT_EQ(f.device->normalVertices[1].nx, 1.0f);
}

TEST(DeviceGeometry, ColoursStayWithinTheirChannels)
{
    Fixture s;
    struct Case {
        const char* what;
        float brightness;
        float transparency;
        uint32_t colour;
    };
    // Colour 9 is 200, 100, 50, or C8 64 32. At brightness 1.5 it becomes 300, 150, 75: red stops
    // at FF and the rest give 96 and 4B. Alpha is (1 - transparency) * 255, so 0.5 gives 127.5,
    // cut to 7F, and 2.0 stops at 0 instead of wrapping round.
    const Case cases[] = {
        {"full light", 1.0f, 0.0f, 0xFFC86432u},
        {"brighter than full", 1.5f, 0.0f, 0xFFFF964Bu},
        {"far brighter", 3.0f, 0.0f, 0xFFFFFF96u},
        {"negative", -1.0f, 0.0f, 0xFF000000u},
        {"half transparent", 1.0f, 0.5f, 0x7FC86432u},
        {"more than invisible", 1.0f, 2.0f, 0x00C86432u},
    };
    for (const Case& c : cases) {
        s.materials[1].transparency = c.transparency;
        vrFace f = s.face({0, 1, 2}, 1);
        f.brightness = c.brightness;
        ASSERT_TRUE(s.build(f, false, nullptr)) << c.what;
        EXPECT_EQ(f.device->litVertices[0].colour, c.colour) << c.what;
    }
}

TEST(DeviceGeometry, FacesThatDoNotFitGetNoVertices)
{
    Fixture s;
    // The material table has two entries, so 2 is the first number outside it; likewise index 4
    // below is the first past the four vertices.
    vrFace badMaterial = s.face({0, 1, 2}, 2);
    EXPECT_FALSE(s.build(badMaterial, false, nullptr));
    vrFace badIndex = s.face({0, 1, 2}, 0);
    badIndex.indices[2] = 4;
    EXPECT_FALSE(s.build(badIndex, false, nullptr));
    // A refused face may have no device record or one with an empty list; both count as nothing to
    // draw.
    EXPECT_TRUE(!badIndex.device || std::as_const(badIndex.device)->litVertices.empty());
}

TEST(DeviceGeometry, ObjectColoursStayWithinTheirChannels)
{
    vrNodeStObject object("o");
    object.vertices.resize(2);
    // Mode 1 turns these vectors into colours. 0.5 * 255 = 127.5 gives 7F and 0.25 gives 3F; 1e30
    // stops at FF and NaN becomes 0. The limits must be applied before the conversion to an
    // integer, which is undefined for values out of range.
    object.vertexData = {T_Vector(2.0f, 0.5f, -1.0f), T_Vector(1e30f, std::nanf(""), 0.25f)};
    object.lightingMode = 1;
    object.buildDeviceVertices(true, false);
    ASSERT_EQ(object.device.litVertices.size(), 2u);
    EXPECT_EQ(object.device.litVertices[0].colour, 0xFFFF7F00u);
    EXPECT_EQ(object.device.litVertices[1].colour, 0xFFFF003Fu);
    currentObject = vrCurrentObject();
}

TEST(DeviceGeometry, ObjectsOfAnUnknownLightingModeHaveNoDeviceVertices)
{
    for (int mode : {0, 1, 2, 3, 4, 255}) {
        vrNodeStObject object("o");
        object.vertices.resize(3);
        object.vertexData.assign(3, T_Vector(0.5f, 0.5f, 0.5f));
        object.lightingMode = mode;
        // Cleared before the build, so a device pointer found afterwards can only have been set by
        // this object.
        currentObject = vrCurrentObject();
        object.buildDeviceVertices(true, true);
        const bool made = !object.device.litVertices.empty() || !object.device.normalVertices.empty();
        EXPECT_EQ(made, mode >= 1 && mode <= 3) << mode;
        EXPECT_EQ(currentObject.device != nullptr, made) << mode;
        currentObject = vrCurrentObject();
    }
}

}  // namespace
