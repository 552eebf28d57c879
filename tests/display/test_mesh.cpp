// Mesh faces through the render context: texturing, back faces, detail levels, texture animation,
// depth order, fog and the bounds on indexes from scene files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "display/image.h"
#include "display/material.h"
#include "display/palette.h"
#include "display/render_context.h"
#include "display/surface.h"

namespace {

class MeshTest : public ::testing::Test {
protected:
    ibSurface surface{32, 32, 1, kSurfaceDepth};
    ibPalette palette;
    vrRenderContext ctx{&surface};
    ibImage texture{16, 16, 1};
    std::unique_ptr<ibMaterial[]> materials{new ibMaterial[3]};
    std::vector<vrVert> vertices;
    uint32_t savedOptions = renderOptions;

    void SetUp() override
    {
        renderOptions = kRenderDepth;
        palette.set_grey_ramp();
        surface.set_palette(&palette);
        // Texel = its column + 100, so a pixel tells which column it sampled.
        for (int r = 0; r < 16; ++r)
            for (int c = 0; c < 16; ++c)
                texture.pixels[r * 16 + c] = static_cast<uint8_t>(100 + c);
        texture.flags |= kImageLoaded;
        texture.maxLevel = 4;
        materials[0].flags = kMatTextured;
        materials[0].texture = &texture;
        materials[0].colour = 7;
        materials[1].colour = 50;
        materials[2].colour = 60;
        ctx.setModuleTables(materials.get(), 3, nullptr, 0, nullptr);
        ctx.setCamera(T_Matrix(), T_Matrix());
        ctx.beginFrame(0);
        ctx.enterNode(T_Vector(0, 10, 0), 0.0f);
    }
    void TearDown() override
    {
        surface.set_palette(nullptr);
        renderOptions = savedOptions;
    }

    // A square at depth y facing the viewer, half-size s, the texture once across it.
    vrFace square(float y, float s, int16_t material, int16_t level = 1)
    {
        const auto base = static_cast<uint16_t>(vertices.size());
        const float corners[4][2] = {{-s, -s}, {s, -s}, {s, s}, {-s, s}};
        for (const auto& c : corners) {
            vrVert v;
            v.position = {c[0], y, c[1]};
            v.u = c[0] > 0 ? 0.999f : 0.0f;  // texture units: one repeat across
            v.v = c[1] > 0 ? 0.999f : 0.0f;
            vertices.push_back(v);
        }
        vrFace f;
        f.vertexCount = 4;
        f.indices = {base, static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 2),
                     static_cast<uint16_t>(base + 3)};
        f.material = material;
        f.tag = level;
        triangle_normal(f.plane, vertices[base].position, vertices[base + 1].position, vertices[base + 2].position);
        return f;
    }
    void draw(vrFace& f)
    {
        ctx.setVertexArray(vertices.data(), static_cast<int>(vertices.size()), 0);
        ctx.drawFace(f);
    }
    uint8_t at(int x, int y) const { return surface.page()[y * surface.pitch + x]; }
    int count(uint8_t colour) const
    {
        int n = 0;
        for (int i = 0; i < 32 * 32; ++i)
            n += surface.page()[i] == colour;
        return n;
    }
};

TEST_F(MeshTest, TexturedFaceShowsItsTextureAcrossTheSquare)
{
    vertices.reserve(16);
    vrFace f = square(10, 5, 0);
    draw(f);
    // The square spans x 7.75..23.25 on screen; pixel x samples column trunc((x - 7.75) * 16 / 15.5).
    EXPECT_EQ(at(7, 15), 0);
    EXPECT_EQ(at(8, 15), 100 + 0);
    EXPECT_EQ(at(9, 15), 100 + 1);
    EXPECT_EQ(at(15, 15), 100 + 7);
    EXPECT_EQ(at(22, 15), 100 + 14);
    EXPECT_EQ(at(23, 15), 100 + 15);
    EXPECT_EQ(at(24, 15), 0);
}

TEST_F(MeshTest, AVertexMovedBetweenDrawsUnderOneCameraDrawsWhereItNowIs)
{
    // A mark whose corners an effect moves every frame is drawn again without a new camera: the
    // face must follow its vertices, not an earlier frame's view of them.
    vrFace f = square(10, 2, 1);
    draw(f);
    EXPECT_EQ(at(15, 15), 50);
    EXPECT_EQ(at(25, 15), 0);
    for (vrVert& v : vertices)
        v.position.x += 6.0f;
    ctx.beginFrame(0);
    draw(f);
    EXPECT_EQ(at(15, 15), 0);
    EXPECT_EQ(at(25, 15), 50);
}

TEST_F(MeshTest, FacesSeenFromBehindAreSkipped)
{
    for (int16_t material : {0, 1}) {
        vertices.clear();
        vrFace f = square(10, 5, material);
        std::swap(f.indices[1], f.indices[3]);
        triangle_normal(f.plane, vertices[f.indices[0]].position, vertices[f.indices[1]].position,
                        vertices[f.indices[2]].position);
        draw(f);
        EXPECT_EQ(count(0), 32 * 32) << material;
    }
}

TEST_F(MeshTest, AFaceReachingBehindTheEyeIsNotDrawnWhereNoPlaneClipsIt)
{
    // The node claims its faces lie inside the view volume, but the last corner is behind the
    // eye: it has no screen position, so the face is dropped rather than drawn wrapped around.
    for (int16_t material : {0, 1}) {
        vertices.clear();
        vrFace f = square(10, 5, material);
        vertices[f.indices[3]].position.y = -2.0f;
        triangle_normal(f.plane, vertices[f.indices[0]].position, vertices[f.indices[1]].position,
                        vertices[f.indices[2]].position);
        ctx.clipFlags = 0;
        draw(f);
        EXPECT_EQ(count(0), 32 * 32) << material;
    }
}

TEST_F(MeshTest, VertexLightsShadeTheirOwnCorners)
{
    // Unlit by the lamps, a face lit per vertex takes its corners' stored levels; corners without
    // a stored level take the face's brightness.
    auto picture = [&](int16_t material, std::vector<float> light, float brightness) {
        vertices.clear();
        vrFace f = square(10, 5, material);
        f.flags = kFaceVertexLight;
        f.light = std::move(light);
        f.brightness = brightness;
        ctx.beginFrame(0);
        draw(f);
        return std::vector<uint8_t>(surface.page(), surface.page() + 32 * 32);
    };
    palette.build_intensity_tables(16);
    {
        const int16_t material = 1;  // plain, its shades from the intensity tables
        const auto even = picture(material, {1, 1, 1, 1}, 1);
        const auto graded = picture(material, {1, 1, 0.2f, 0.2f}, 1);
        EXPECT_NE(even, graded);
        EXPECT_EQ(graded, picture(material, {1, 1}, 0.2f));
        EXPECT_NE(graded, picture(material, {0.2f, 0.2f, 1, 1}, 1));
    }
}

TEST_F(MeshTest, DetailLevelChoosesTexturedOrPlainDrawing)
{
    ctx.levelThreshold = 50;
    ctx.setCamera(T_Matrix(), T_Matrix());
    const struct {
        int16_t level;
        float depth;
        bool textured;
    } cases[] = {
        {50, 10, false},  // at the threshold: plain, in the material's colour
        {51, 10, true},
        {-40, 20, true},  // negative: textured up to (100 - 50) * 40 / 100 = 20
        {-40, 21, false},
    };
    for (const auto& c : cases) {
        ctx.beginFrame(0);
        vertices.clear();
        vrFace f = square(c.depth, c.depth / 2, 0, c.level);
        draw(f);
        EXPECT_EQ(at(15, 15) != 7, c.textured) << c.level << " at " << c.depth;
        EXPECT_NE(at(15, 15), 0) << c.level;
    }
}

TEST_F(MeshTest, SharedCoordinatesScrollOncePerTransformStamp)
{
    materials[0].flags |= kMatMove;
    materials[0].moveU = 2.0f;
    ctx.frameTime = 0.5;
    vrFace a = square(10, 5, 0);
    vrFace b = a;  // a second face over the same vertices
    draw(a);
    draw(b);
    EXPECT_FLOAT_EQ(vertices[0].u, 1.0f);
    ctx.setCamera(T_Matrix(), T_Matrix());  // next frame: a new stamp
    draw(a);
    EXPECT_FLOAT_EQ(vertices[0].u, 2.0f);

    // Own coordinates advance every time the face is drawn.
    a.flags |= kFaceOwnUV;
    a.uvSetCount = 1;
    a.u = {0, 1, 1, 0};
    a.v = {0, 0, 1, 1};
    draw(a);
    draw(a);
    EXPECT_FLOAT_EQ(a.u[0], 2.0f);
}

TEST_F(MeshTest, NearerFaceWinsInEitherOrder)
{
    for (int order = 0; order < 2; ++order) {
        ctx.beginFrame(0);
        vertices.clear();
        vertices.reserve(8);
        vrFace nearFace = square(8, 2, 1);
        vrFace farFace = square(12, 6, 2);
        if (order == 0) {
            draw(nearFace);
            draw(farFace);
        } else {
            draw(farFace);
            draw(nearFace);
        }
        EXPECT_EQ(at(15, 15), 50) << order;
        EXPECT_EQ(at(10, 10), 60) << order;
    }
}

TEST_F(MeshTest, FogDropsPolygonsBeyondItsEnd)
{
    renderOptions |= kRenderFog;
    ctx.setFog(5.0, 10.0, -1);
    const struct {
        float depth;
        bool drawn;
    } cases[] = {{10.0f, true}, {10.5f, false}};
    for (const auto& c : cases) {
        ctx.beginFrame(0);
        vertices.clear();
        vrFace f = square(c.depth, 3, 1);
        draw(f);
        EXPECT_EQ(count(50) > 0, c.drawn) << c.depth;
    }
}

TEST_F(MeshTest, IndexesFromSceneFilesAreBounded)
{
    vrFace f = square(10, 5, 3);  // material past the table
    draw(f);
    f.material = -1;
    draw(f);
    f.material = 1;
    f.indices[2] = 400;  // vertex past the array
    draw(f);
    f.indices[2] = 2;
    f.vertexCount = 200;  // more vertices than listed and than the work area holds
    draw(f);
    EXPECT_EQ(count(0), 32 * 32);
    f.vertexCount = 4;
    draw(f);
    EXPECT_GT(count(50), 0);
}

// A face that needs no clipping skips the clipping pass; it must draw what the clipping path
// draws. A clip plane that every vertex lies in front of sends the same faces through that path.
TEST_F(MeshTest, FacesNeedingNoClippingDrawAsTheClippingPathDraws)
{
    struct Shape {
        const char* what;
        std::vector<T_Vector> points;
    };
    auto ring = [](int n, float cx, float y, float r) {
        std::vector<T_Vector> p;
        for (int i = 0; i < n; ++i) {
            const float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(n) + 0.3f;
            p.push_back({cx + r * std::cos(a), y, r * std::sin(a)});
        }
        return p;
    };
    const Shape shapes[] = {
        {"triangle inside", ring(3, 0.5f, 10, 6)},
        {"quad inside", ring(4, -0.3f, 8, 5)},
        {"hexagon inside", ring(6, 0.2f, 12, 7)},
        {"twelve corners inside", ring(12, 0.0f, 11, 7)},  // more indices than a face keeps inline
        {"triangle across the left edge", ring(3, -9, 10, 4)},
        {"floor across the near plane", {{-2, 0.5f, -1}, {2, 0.5f, -1}, {2, 6, -1}, {-2, 6, -1}}},
    };
    for (const Shape& shape : shapes)
        for (int16_t material : {0, 1})
            for (bool batched : {false, true}) {
                std::vector<uint8_t> pictures[2];
                for (int path = 0; path < 2; ++path) {
                    vertices.clear();
                    vrFace f;
                    f.vertexCount = static_cast<uint16_t>(shape.points.size());
                    for (const T_Vector& p : shape.points) {
                        vrVert v;
                        v.position = p;
                        v.u = p.x * 0.1f;
                        v.v = p.z * 0.1f + p.y * 0.05f;
                        f.indices.push_back(static_cast<uint16_t>(vertices.size()));
                        vertices.push_back(v);
                    }
                    f.material = material;
                    f.tag = 1;
                    triangle_normal(f.plane, shape.points[0], shape.points[1], shape.points[2]);
                    if (f.plane.d <= 0.0f) {  // turned to face the viewer at the origin
                        std::reverse(f.indices.begin(), f.indices.end());
                        triangle_normal(f.plane, vertices[f.indices[0]].position, vertices[f.indices[1]].position,
                                        vertices[f.indices[2]].position);
                    }
                    if (path == 1)
                        ctx.pushClipPlane(T_Plane{0, 1, 0, 1000});
                    ctx.beginFrame(0);
                    {
                        std::unique_ptr<vrFillBatch> fills(batched ? new vrFillBatch(ctx) : nullptr);
                        draw(f);
                    }
                    if (path == 1)
                        ctx.popClipPlane();
                    pictures[path].assign(surface.page(), surface.page() + 32 * 32);
                }
                EXPECT_GT(std::count(pictures[0].begin(), pictures[0].end(), 0), 0) << shape.what;
                EXPECT_LT(std::count(pictures[0].begin(), pictures[0].end(), 0), 32 * 32) << shape.what;
                EXPECT_EQ(pictures[0], pictures[1]) << shape.what << ", material " << material
                                                    << (batched ? ", batched" : "");
            }
}

// The usual face (three or four corners, no clipping, no per-vertex light), textured or plain,
// takes a one-pass path of its own; it must draw what the general path draws, pixels and depths
// alike. A
// clip plane that every vertex lies in front of sends the same faces through the general path.
// Random faces over and beyond the view under a turned and moved camera, in a window that is
// neither square nor at the page's corner: own and shared coordinates, two texture sizes and a
// plain colour, detail levels and their threshold, fog through real fog tables, depth constant
// along lines, frames without a depth buffer, and nodes
// that every plane, some planes and no plane crosses (corners beyond the window are then kept on
// its edge, and corners behind the eye drop their face).
// Faces drawn twice, the quick way and then the general way (a clip plane that cuts nothing sends
// every face there), each time after `prepare`, from a node at height nodeY crossing clipFlags: the
// two pictures, depths and polygon counts, and on each way how many faces of each material the
// quick path drew (it loads nothing into the work area, so it leaves the vertex count as it was).
struct BothWays {
    std::vector<uint8_t> pictures[2];
    std::vector<uint16_t> depths[2];
    uint32_t polygons[2] = {};
    int quick[2][4] = {};
};
template <class Prepare>
BothWays draw_both_ways(vrRenderContext& ctx, const ibSurface& surface, std::vector<vrFace>& faces, float nodeY,
                        uint32_t clipFlags, Prepare prepare)
{
    BothWays out;
    const size_t page = static_cast<size_t>(surface.pitch) * surface.height;
    const size_t depthWords = static_cast<size_t>(surface.depthPitch) * surface.height;
    for (int path = 0; path < 2; ++path) {
        prepare();
        if (path == 1)
            ctx.pushClipPlane(T_Plane{0, 1, 0, 1e6f});
        ctx.beginFrame(0);
        ctx.enterNode(T_Vector(0, nodeY, 0), 1000.0f);
        ctx.clipFlags = clipFlags;
        {
            vrFillBatch fills(ctx);
            for (vrFace& f : faces) {
                ctx.vertexCount = -1;
                ctx.drawFace(f);
                if (ctx.vertexCount == -1 && f.material >= 0 && f.material < 4)
                    ++out.quick[path][f.material];
            }
        }
        if (path == 1)
            ctx.popClipPlane();
        out.polygons[path] = drawCounters.polygons;
        out.pictures[path].assign(surface.page(), surface.page() + page);
        out.depths[path].assign(surface.depthBuffer, surface.depthBuffer + depthWords);
    }
    return out;
}

TEST(QuickFacePath, DrawsAsTheGeneralPath)
{
    const uint32_t savedOptions = renderOptions;
    ibSurface surface(64, 48, 1, kSurfaceDepth);
    ibPalette palette;
    palette.set_grey_ramp();
    palette.build_fog_tables(8, 255);
    surface.set_palette(&palette);
    ibImage small(16, 16, 1), large(256, 256, 1);
    for (ibImage* t : {&small, &large}) {
        for (int i = 0; i < t->width * t->height; ++i)
            t->pixels[i] = static_cast<uint8_t>(20 + (i * 7 + i / t->width * 3) % 200);
        t->flags |= kImageLoaded;
        t->maxLevel = t == &small ? 4 : 8;
    }
    ibMaterial materials[3];  // two textures and a plain colour
    materials[0].flags = materials[1].flags = kMatTextured;
    materials[0].texture = &small;
    materials[1].texture = &large;
    materials[2].colour = 120;

    vrRenderContext ctx(&surface);
    ctx.setModuleTables(materials, 3, nullptr, 0, nullptr);
    ctx.winX = 3 << 20;
    ctx.winY = 2 << 20;
    ctx.winHalfW = (56 - 1) << 19;
    ctx.winHalfH = (40 - 1) << 19;
    T_Matrix view;
    T_Matrix::rotation_z(view, 0.3f);
    view.row[3] = T_Vector(1.5f, -2.0f, 0.5f);
    T_Matrix projection;
    T_Matrix::scaling(projection, T_Vector(1.2f, 1.0f, 0.9f));
    ctx.setCamera(view, projection);

    // Faces made in the camera's own space (x right, y ahead, z up) and carried to the world.
    std::mt19937 random(7);
    auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); };
    std::vector<vrVert> vertices;
    std::vector<vrFace> faces;
    for (int i = 0; i < 600; ++i) {
        const int n = 3 + static_cast<int>(random() % 2);
        // Mostly inside the view, every sixth face anywhere over and beyond its edges.
        const float spread = i % 6 == 0 ? 1.4f : 0.7f;
        // Every eleventh face reaches behind the eye.
        const float y = i % 11 == 0 ? uniform(-0.5f, 0.5f) : uniform(0.3f, 30.0f);
        const float reach = i % 11 == 0 ? uniform(0.3f, 2.0f) : uniform(0.05f, 0.3f) * y;
        const float cx = uniform(-spread, spread) * y / 1.2f, cz = uniform(-spread, spread) * y / 0.9f;
        // Coordinates now near zero, now far from it (the smallest whole coordinate is taken
        // off), now so far past the 10000 the search for the smallest starts from that they
        // are held at the largest fixed-point value.
        const float uvBase = i % 7 == 0 ? 13000.0f : i % 3 == 0 ? uniform(-300.0f, 300.0f) : 0.0f;
        vrFace f;
        f.vertexCount = static_cast<uint16_t>(n);
        f.material = static_cast<int16_t>(i % 3);
        f.tag = i % 5 == 0 ? static_cast<int16_t>(-static_cast<int>(random() % 40)) : static_cast<int16_t>(random() % 60);
        f.brightness = uniform(0.2f, 1.0f);
        const bool own = i % 4 == 0;
        const uint16_t sets = own ? static_cast<uint16_t>(1 + i % 3) : 1;
        if (own) {
            f.flags |= kFaceOwnUV;
            f.uvSetCount = sets;
        }
        std::vector<T_Vector> corners;
        for (int k = 0; k < n; ++k) {
            const float a = 6.2831853f * static_cast<float>(k) / static_cast<float>(n) + uniform(0.0f, 0.5f);
            const T_Vector c(cx + reach * std::cos(a), y + uniform(-reach, reach) * 0.5f, cz + reach * std::sin(a));
            corners.push_back(c * ctx.viewInverse);
        }
        for (const T_Vector& c : corners) {
            vrVert v;
            v.position = c;
            v.u = uvBase + uniform(-4.0f, 4.0f);
            v.v = uvBase + uniform(-4.0f, 4.0f);
            f.indices.push_back(static_cast<uint16_t>(vertices.size()));
            vertices.push_back(v);
            for (uint16_t s = 0; s < sets && own; ++s) {
                f.u.push_back(uvBase + uniform(-4.0f, 4.0f));
                f.v.push_back(uvBase + uniform(-4.0f, 4.0f));
            }
        }
        triangle_normal(f.plane, corners[0], corners[1], corners[2]);
        if (f.plane.distance(ctx.eyePosition()) <= 0.0) {  // turned to face the viewer
            std::reverse(f.indices.begin(), f.indices.end());
            triangle_normal(f.plane, vertices[f.indices[0]].position, vertices[f.indices[1]].position,
                            vertices[f.indices[2]].position);
            if (own) {  // the own coordinates follow their corners
                std::vector<float> u(f.u.size()), v(f.v.size());
                for (int k = 0; k < n; ++k)
                    for (uint16_t s = 0; s < sets; ++s) {
                        u[k * sets + s] = f.u[(n - 1 - k) * sets + s];
                        v[k * sets + s] = f.v[(n - 1 - k) * sets + s];
                    }
                f.u = u;
                f.v = v;
            }
        }
        faces.push_back(std::move(f));
    }

    ctx.setVertexArray(vertices.data(), static_cast<int>(vertices.size()), 0);
    int round = 0;
    for (uint32_t crossed : {static_cast<uint32_t>(kClipAll), 0u, 0x05u, 0x1Au})
        for (bool fog : {false, true})
            for (bool planeOnly : {false, true})
                for (int threshold : {0, 30})
                    for (bool depthTest : {true, false}) {
                    // The camera turns a little from one round to the next.
                    T_Matrix::rotation_z(view, 0.3f + 0.01f * static_cast<float>(round++));
                    view.row[3] = T_Vector(1.5f, -2.0f, 0.5f);
                    ctx.setCamera(view, projection);
                    const BothWays drawn = draw_both_ways(ctx, surface, faces, 10.0f, crossed, [&] {
                        renderOptions = (depthTest ? kRenderDepth : 0u) | (fog ? kRenderFog : 0u) |
                                        (planeOnly ? kRenderPlaneOnly : 0u);
                        ctx.levelThreshold = threshold;
                        ctx.setFog(8.0, 24.0, 255);
                    });
                    const int quick = drawn.quick[0][0] + drawn.quick[0][1] + drawn.quick[1][0] + drawn.quick[1][1];
                    const int quickPlain = drawn.quick[0][2] + drawn.quick[1][2];
                    const auto& polygons = drawn.polygons;
                    const auto& pictures = drawn.pictures;
                    const auto& depths = drawn.depths;
                    const std::string what = "planes " + std::to_string(crossed) + ", fog " + std::to_string(fog) +
                                             ", plane only " + std::to_string(planeOnly) + ", threshold " +
                                             std::to_string(threshold) + ", depth " + std::to_string(depthTest);
                    // The quick paths drew most faces (the general path none).
                    EXPECT_GT(quick, 100) << what;
                    EXPECT_GT(quickPlain, 50) << what;
                    EXPECT_GT(polygons[0], 200u) << what;
                    EXPECT_EQ(polygons[0], polygons[1]) << what;
                    EXPECT_EQ(pictures[0], pictures[1]) << what;
                    EXPECT_EQ(depths[0], depths[1]) << what;
                    }
    surface.set_palette(nullptr);
    renderOptions = savedOptions;
}

// Faces of a few pixels down to slivers, their corners on, just off and about the tops of lines and
// the left sides of columns, where the rasterizer starts drawing: the quick path drops those that
// fill nothing before it has placed them whole, and draws every other as the general path does.
TEST(QuickFacePath, DropsOnlyFacesThatFillNothing)
{
    const uint32_t savedOptions = renderOptions;
    ibSurface surface(64, 48, 1, kSurfaceDepth);
    ibPalette palette;
    palette.set_grey_ramp();
    surface.set_palette(&palette);
    ibImage texture(16, 16, 1);
    for (int i = 0; i < 16 * 16; ++i)
        texture.pixels[i] = static_cast<uint8_t>(30 + i % 200);
    texture.flags |= kImageLoaded;
    ibMaterial materials[2];  // a texture and a plain colour
    materials[0].flags = kMatTextured;
    materials[0].texture = &texture;
    materials[1].colour = 120;

    vrRenderContext ctx(&surface);
    ctx.setModuleTables(materials, 2, nullptr, 0, nullptr);
    ctx.winX = 3 << 20;
    ctx.winY = 2 << 20;
    ctx.winHalfW = (56 - 1) << 19;
    ctx.winHalfH = (40 - 1) << 19;
    ctx.setCamera(T_Matrix(), T_Matrix());  // camera space is the world's

    // A corner at window position (x, y), in 1/256 pixel, at the given depth ahead.
    auto corner = [&](int x, int y, float depth) {
        const double across = ((static_cast<double>(x) * 4096.0) - ctx.winX - ctx.winHalfW) / ctx.winHalfW;
        const double down = (ctx.winY + ctx.winHalfH - static_cast<double>(y) * 4096.0) / ctx.winHalfH;
        return T_Vector(static_cast<float>(across * depth), depth, static_cast<float>(down * depth));
    };
    // Where the first corner lies within its pixel (1/256 pixel: on the line's top or the column's
    // left side, just past them, about the sixteenth of a pixel a span starts after, mid-pixel,
    // just short of the next), and the shapes the others make from it.
    const int within[] = {0, 1, 15, 16, 17, 128, 255};
    struct Shape {
        int dx[2], dy[2];
    };
    const Shape shapes[] = {
        {{200, 100}, {0, 3}},     // flat, inside one line unless it starts on its top
        {{3, 2}, {0, 200}},       // upright, inside one column unless near its left side
        {{2, 1}, {1, 2}},         // a speck
        {{300, 0}, {0, 300}},     // about a pixel
        {{600, 40}, {40, 500}},   // a few pixels
        {{-250, 250}, {20, 20}},  // across a column's left side, inside one line
    };
    std::vector<vrVert> vertices;
    std::vector<vrFace> faces;
    int cell = 0;
    for (int wx : within)
        for (int wy : within)
            for (const Shape& shape : shapes) {
                // Each face in its own cell of three pixels, well inside the window.
                const int x = (4 + (cell % 17) * 3) * 256 + wx, y = (3 + (cell / 17 % 12) * 3) * 256 + wy;
                const float depth = 2.0f + static_cast<float>(cell % 5);
                const T_Vector corners[3] = {corner(x, y, depth), corner(x + shape.dx[0], y + shape.dy[0], depth),
                                             corner(x + shape.dx[1], y + shape.dy[1], depth)};
                vrFace f;
                f.vertexCount = 3;
                f.material = static_cast<int16_t>(cell % 2);
                f.tag = 1;
                for (int k = 0; k < 3; ++k) {
                    vrVert v;
                    v.position = corners[k];
                    v.u = static_cast<float>(k) * 0.3f;
                    v.v = static_cast<float>(k % 2) * 0.4f;
                    f.indices.push_back(static_cast<uint16_t>(vertices.size()));
                    vertices.push_back(v);
                }
                triangle_normal(f.plane, corners[0], corners[1], corners[2]);
                if (f.plane.distance(ctx.eyePosition()) <= 0.0) {  // turned to face the viewer
                    std::swap(f.indices[1], f.indices[2]);
                    triangle_normal(f.plane, corners[0], corners[2], corners[1]);
                }
                faces.push_back(std::move(f));
                ++cell;
            }

    ctx.setVertexArray(vertices.data(), static_cast<int>(vertices.size()), 0);
    const BothWays drawn = draw_both_ways(ctx, surface, faces, 5.0f, 0, [] { renderOptions = kRenderDepth; });
    const int quick = drawn.quick[0][0] + drawn.quick[0][1];
    const auto& polygons = drawn.polygons;
    const auto& pictures = drawn.pictures;
    EXPECT_EQ(quick, static_cast<int>(faces.size()));
    EXPECT_EQ(polygons[0], static_cast<uint32_t>(faces.size()));
    EXPECT_EQ(polygons[0], polygons[1]);
    EXPECT_GT(std::count_if(pictures[1].begin(), pictures[1].end(), [](uint8_t p) { return p != 0; }), 100);
    EXPECT_EQ(pictures[0], pictures[1]);
    surface.set_palette(nullptr);
    renderOptions = savedOptions;
}

// A face wholly outside a plane the node crosses is dropped by the quick path (it loads nothing
// into the work area), one partly outside such a plane goes the general way to be clipped (it is
// loaded), and
// one outside a plane the node does not cross is drawn by the quick path: for every plane, with
// that plane crossed alone, with all crossed and with all but that one, triangles and quads.
TEST(QuickFacePath, LeavesToClippingOnlyFacesACrossedPlaneCuts)
{
    const uint32_t savedOptions = renderOptions;
    ibSurface surface(64, 48, 1, kSurfaceDepth);
    ibPalette palette;
    palette.set_grey_ramp();
    surface.set_palette(&palette);
    ibMaterial material;
    material.colour = 120;
    vrRenderContext ctx(&surface);
    ctx.setModuleTables(&material, 1, nullptr, 0, nullptr);
    ctx.setCamera(T_Matrix(), T_Matrix());  // camera space is the world's
    renderOptions = kRenderDepth;

    struct Case {
        uint32_t plane;
        T_Vector outside, across;  // a centre wholly outside the plane, one on it
    };
    const Case cases[] = {
        {kClipNear, {0, 0.4f, 0}, {0, 0.95f, 0}},   {kClipLeft, {-12, 5, 0}, {-5, 5, 0}},
        {kClipTop, {0, 5, 12}, {0, 5, 5}},         {kClipBottom, {0, 5, -12}, {0, 5, -5}},
        {kClipRight, {12, 5, 0}, {5, 5, 0}},
    };
    for (const Case& c : cases)
        for (uint32_t crossed : {c.plane, static_cast<uint32_t>(kClipAll), kClipAll & ~c.plane})
            for (int n : {3, 4})
                for (bool across : {false, true}) {
                    const T_Vector centre = across ? c.across : c.outside;
                    std::vector<vrVert> vertices(static_cast<size_t>(n));
                    vrFace f;
                    f.vertexCount = static_cast<uint16_t>(n);
                    for (int k = 0; k < n; ++k) {
                        // Round the centre, a little ahead of and behind it in turn.
                        const float a = 6.2831853f * static_cast<float>(k) / static_cast<float>(n);
                        vertices[k].position = centre + T_Vector(0.3f * std::cos(a), 0.1f * static_cast<float>(k % 2),
                                                                 0.3f * std::sin(a));
                        f.indices.push_back(static_cast<uint16_t>(k));
                    }
                    triangle_normal(f.plane, vertices[0].position, vertices[1].position, vertices[2].position);
                    if (f.plane.distance(ctx.eyePosition()) <= 0.0) {  // turned to face the viewer
                        std::reverse(f.indices.begin(), f.indices.end());
                        triangle_normal(f.plane, vertices[f.indices[0]].position, vertices[f.indices[1]].position,
                                        vertices[f.indices[2]].position);
                    }
                    ctx.setVertexArray(vertices.data(), n, 0);
                    ctx.beginFrame(0);
                    ctx.enterNode(T_Vector(0, 5, 0), 1000.0f);
                    ctx.clipFlags = crossed;
                    ctx.vertexCount = -1;
                    ctx.drawFace(f);
                    const bool cut = (crossed & c.plane) != 0;
                    const std::string what = "plane " + std::to_string(c.plane) + ", crossed " +
                                             std::to_string(crossed) + ", corners " + std::to_string(n) +
                                             (across ? ", across" : ", outside");
                    EXPECT_EQ(ctx.vertexCount != -1, cut && across) << what;
                    if (cut && !across) {
                        EXPECT_EQ(drawCounters.polygons, 0u) << what;
                    }
                }
    surface.set_palette(nullptr);
    renderOptions = savedOptions;
}

// A face's indexes are bounded by the vertex array's length on the quick path as on the general
// one, a negative length taking none.
TEST_F(MeshTest, TheQuickPathBoundsIndexesAsTheGeneralPath)
{
    for (int total : {4, 3, 0, -1}) {
        vertices.clear();
        vrFace f = square(10, 5, 0);
        f.vertexCount = 3;
        f.indices = {0, 1, 2};
        triangle_normal(f.plane, vertices[0].position, vertices[1].position, vertices[2].position);
        ctx.beginFrame(0);
        ctx.setVertexArray(vertices.data(), total, 0);
        ctx.drawFace(f);
        EXPECT_EQ(count(0) < 32 * 32, total >= 3) << total;
    }
}

// Records what a hardware device is handed in place of software drawing.
struct CountingRenderer : HardwareRenderer {
    int faces = 0, outlines = 0, polygons = 0, lastCount = 0;
    void drawFace(vrRenderContext&, vrFace&, const ibMaterial&) override { ++faces; }
    void drawRSegment(vrRenderContext&, const T_Vector&, const vrRFace&, const ibMaterial&) override { ++outlines; }
    void drawPolygon(vrRenderContext&, uint32_t, const ibMaterial&, int count, int) override
    {
        ++polygons;
        lastCount = count;
    }
};

TEST_F(MeshTest, HardwarePathsHandTheirWorkToTheRegisteredDevice)
{
    CountingRenderer hw;
    vrFace f = square(10, 5, 1);
    ctx.drawPath = 1;
    draw(f);  // nothing registered: nothing drawn anywhere
    set_hardware_renderer(&hw);
    draw(f);
    EXPECT_EQ(hw.faces, 1);
    ctx.drawPath = 2;  // clip planes applied here, the polygon drawn by the device
    ctx.pushClipPlane({1, 0, 0, 0});
    draw(f);
    EXPECT_EQ(hw.polygons, 1);
    EXPECT_EQ(hw.lastCount, 4);
    set_hardware_renderer(nullptr);
    EXPECT_EQ(count(0), 32 * 32);
}

}  // namespace
