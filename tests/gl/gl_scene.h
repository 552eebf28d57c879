// A small scene drawn through the OpenGL device: a device surface with a palette, a render context
// looking along +y from the origin, quads facing the viewer, and the frame read back as RGB.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "display/image.h"
#include "display/material.h"
#include "display/palette.h"
#include "display/render_context.h"
#include "display/surface.h"
#include "gl_fixture.h"
#include "platform/gl_context.h"
#include "scene/face_geometry.h"

class GlScene : public GlFixture {
protected:
    static constexpr int kWidth = 160, kHeight = 120;

    // A 4 x 4 texture of 5-6-5 texels with its levels, texel i given by `texel(i)`.
    template <typename Texel>
    static std::unique_ptr<ibImage> small_texture(Texel texel)
    {
        auto image = std::make_unique<ibImage>(4, 4, 2);
        image->format = kFormat565;
        image->flags |= kImageLevels;
        image->allocate_pixels();
        auto* p = reinterpret_cast<uint16_t*>(image->pixels);
        for (int i = 0; i < image->data_size() / 2; ++i)
            p[i] = texel(i);
        return image;
    }

    void SetUp() override
    {
        GlFixture::SetUp();
        open(kWidth, kHeight);
        ASSERT_TRUE(on_device());
        palette.set_base_colours();  // 0 black, 4 white, 5 red, 6 green, 7 blue
        palette.tableFormat = 2;
        root = std::make_unique<ibSurface>(kWidth, kHeight, 2, kSurfaceHardware | kSurfaceDepth);
        root->set_palette(&palette);
        set_render_target(root.get());
        renderOptions = kRenderDepth;
        windingReversed = 0;
    }
    void TearDown() override
    {
        renderOptions = 0;
        windingReversed = 0;
        context.reset();
        root.reset();
        GlFixture::TearDown();
    }
    // A fresh context on the frame, cleared black with the far depth: camera at the origin, x to
    // the right, y ahead, z up, a 90-degree view.
    vrRenderContext& begin(ibMaterial* table, int count)
    {
        context = std::make_unique<vrRenderContext>(root.get());
        T_Matrix view, projection;
        context->setCamera(view, projection);
        context->setModuleTables(table, count, nullptr, 0, nullptr);
        const int all[4] = {0, 0, kWidth, kHeight};
        platform::gl::clear(all, true, 0, true);
        return *context;
    }
    // Four vertices of a square of half size s at depth y, centred on (x, z); returns the first index.
    uint16_t square(float x, float y, float z, float s)
    {
        const uint16_t first = uint16_t(vertices.size());
        for (auto [dx, dz] : {std::pair{-s, -s}, std::pair{s, -s}, std::pair{s, s}, std::pair{-s, s}}) {
            vrVert v;
            v.position = T_Vector(x + dx, y, z + dz);
            v.u = dx > 0 ? 1.0f : 0.0f;
            v.v = dz > 0 ? 0.0f : 1.0f;
            vertices.push_back(v);
        }
        return first;
    }
    // A face over vertices, facing the viewer when they go round anticlockwise as seen.
    vrFace face(std::vector<uint16_t> indices, int material)
    {
        vrFace f;
        f.vertexCount = uint16_t(indices.size());
        f.indices = std::move(indices);
        f.material = int16_t(material);
        f.brightness = 1.0f;
        computeFacePlane(f, vrVertexArray{vertices.data(), vertices.size()});
        return f;
    }
    void draw(vrFace& f)
    {
        context->setVertexArray(vertices.data(), int(vertices.size()), 0);
        context->enterNode(T_Vector(), 0.0f);
        context->material = nullptr;
        context->drawFace(f);
    }
    std::vector<uint32_t> frame()
    {
        std::vector<uint32_t> rgb(size_t(kWidth) * kHeight);
        platform::gl::read_rgb(rgb.data());
        return rgb;
    }
    static uint32_t at(const std::vector<uint32_t>& rgb, int x, int y) { return rgb[size_t(y) * kWidth + size_t(x)]; }

    ibPalette palette;
    std::unique_ptr<ibSurface> root;
    std::unique_ptr<vrRenderContext> context;
    std::vector<vrVert> vertices;
};
