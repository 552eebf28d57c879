// 2D drawing on the OpenGL device: fills, lines, pictures, masks and glyphs on surfaces of the frame.
#include <algorithm>
#include <cstring>
#include <vector>

#include "display/draw_common.h"
#include "display/font.h"
#include "display/gl_device.h"
#include "display/image.h"
#include "display/mask.h"
#include "display/surface.h"

namespace gl = platform::gl;

namespace {

DeviceLVertex screen_vertex(float x, float y, uint32_t argb, float u, float v)
{
    DeviceLVertex p{};
    p.x = x;
    p.y = y;
    p.z = 0.0f;
    float rhw = 1.0f;
    std::memcpy(&p.reserved, &rhw, 4);
    p.colour = argb;
    p.specular = 0xFF000000u;
    p.tu = u;
    p.tv = v;
    return p;
}

}  // namespace

void GlDevice::screenState(ibSurface& surface, bool blend)
{
    state_ = gl::State();
    const ibRect r = root_rect(surface);
    // 2D drawing never touches depth and keeps inside its surface.
    state_.scissor[0] = r.x0;
    state_.scissor[1] = r.y0;
    state_.scissor[2] = r.x1 - r.x0 + 1;
    state_.scissor[3] = r.y1 - r.y0 + 1;
    state_.viewport[2] = width_;
    state_.viewport[3] = height_;
    state_.blend = blend;
}

// Corners x0, y0, x1, y1 in frame pixels (edges, not centres); uv likewise, or none.
void GlDevice::drawScreenQuad(const float c[4], const float uv[4], uint32_t argb)
{
    const DeviceLVertex quad[4] = {
        screen_vertex(c[0], c[1], argb, uv ? uv[0] : 0.0f, uv ? uv[1] : 0.0f),
        screen_vertex(c[0], c[3], argb, uv ? uv[0] : 0.0f, uv ? uv[3] : 0.0f),
        screen_vertex(c[2], c[3], argb, uv ? uv[2] : 0.0f, uv ? uv[3] : 0.0f),
        screen_vertex(c[2], c[1], argb, uv ? uv[2] : 0.0f, uv ? uv[1] : 0.0f),
    };
    gl::Geometry geometry;
    geometry.kind = gl::VertexKind::screen;
    geometry.vertices = quad;
    geometry.vertexCount = 4;
    gl::draw(state_, gl::Primitive::fan, geometry);
}

// w x h texels from (sx, sy) of a picture of width x height to (x, y) of the surface, unfiltered;
// keyed pictures leave their value-0 texels out. In the translucent draw mode the texels are mixed
// over the frame by the surface's opacity, as the memory surfaces mix them (weight trunc(blend x 255)
// on the picture): none at 0 or below, solid at 1. The other modes draw them solid.
void GlDevice::blitTexels(ibSurface& surface, gl::TextureId texture, bool keyed, int sx, int sy, int x, int y, int w,
                          int h, int width, int height)
{
    const draw_detail::Ink ink = draw_detail::ink_of(surface);
    if (ink == draw_detail::Ink::none)
        return;
    const bool translucent = ink == draw_detail::Ink::translucent;
    const float opacity = surface.blend < 1.0f ? surface.blend : 1.0f;
    const uint32_t alpha = translucent ? uint32_t(opacity * 255.0f) : 0xFFu;
    screenState(surface, translucent);
    state_.stageCount = 1;
    gl::Stage& stage = state_.stages[0];
    stage.texture = texture;
    stage.colour = stage.alpha = gl::StageOp::modulate;
    stage.point = stage.clamp = 1;
    stage.keyed = keyed ? 1 : 0;
    const ibRect r = root_rect(surface);
    const float c[4] = {float(r.x0 + x), float(r.y0 + y), float(r.x0 + x + w), float(r.y0 + y + h)};
    const float uv[4] = {float(sx) / float(width), float(sy) / float(height), float(sx + w) / float(width),
                         float(sy + h) / float(height)};
    drawScreenQuad(c, uv, (alpha << 24) | 0x00FFFFFFu);
}

void GlDevice::fill_rect(ibSurface& surface, const ibRect& rect, uint32_t argb)
{
    if (!open_)
        return;
    screenState(surface, (argb >> 24) != 0xFF);
    const ibRect r = root_rect(surface);
    // The inclusive rectangle covers the pixels x0 .. x1 and y0 .. y1, as on memory surfaces.
    const float c[4] = {float(r.x0 + rect.x0), float(r.y0 + rect.y0), float(r.x0 + rect.x1 + 1),
                        float(r.y0 + rect.y1 + 1)};
    drawScreenQuad(c, nullptr, argb);
}

void GlDevice::draw_line(ibSurface& surface, int x0, int y0, int x1, int y1, uint32_t argb)
{
    if (!open_)
        return;
    // The memory surfaces' pixels, one point each, at the child's place in the frame.
    const ibRect r = root_rect(surface);
    std::vector<DeviceLVertex> points;
    walk_line(surface.width, surface.height, x0, y0, x1, y1, [&](int x, int y) {
        points.push_back(screen_vertex(float(r.x0 + x) + 0.5f, float(r.y0 + y) + 0.5f, argb, 0.0f, 0.0f));
    });
    if (points.empty())
        return;
    screenState(surface, (argb >> 24) != 0xFF);
    gl::Geometry geometry;
    geometry.kind = gl::VertexKind::screen;
    geometry.vertices = points.data();
    geometry.vertexCount = int(points.size());
    gl::draw(state_, gl::Primitive::points, geometry);
}

void GlDevice::clear_depth(ibSurface& surface)
{
    if (!open_)
        return;
    const ibRect r = root_rect(surface);
    const int rect[4] = {r.x0, r.y0, r.x1 - r.x0 + 1, r.y1 - r.y0 + 1};
    gl::clear(rect, false, 0, true);
}

void GlDevice::blit_image(ibSurface& surface, ibImage& image, int sx, int sy, int x, int y, int w, int h)
{
    if (!open_ || image.width <= 0 || image.height <= 0)
        return;
    if (image.texture && texture_lost(image))
        restore_texture(image);
    if (!(image.flags & kImageTexture))
        ::create_texture(image, (image.flags & kImageDirectRead) ? 1 : 0);
    if (!image.texture)
        return;
    blitTexels(surface, image.texture->id, false, sx, sy, x, y, w, h, image.width, image.height);
}

void GlDevice::blit_mask(ibSurface& surface, ibMask& mask, int sx, int sy, int x, int y, int w, int h)
{
    if (!open_)
        return;
    if (mask.surface && !alive(mask.surface->generation)) {
        release_surface(mask.surface);
        mask.surface = nullptr;
        mask.flags &= ~uint32_t(kMaskSurface);
    }
    if (!mask.surface && !::create_mask_surface(mask))
        return;
    blitTexels(surface, mask.surface->id, true, sx, sy, x, y, w, h, mask.width, mask.height);
}

bool GlDevice::draw_glyph(ibSurface& surface, ibFont& font, int ch, int x, int y, int a, uint32_t argb)
{
    if (!open_)
        return false;
    HardwareSurface* glyphs = glyphSurface(font);
    if (!glyphs)
        return false;
    const int cell = font.cellWidth, rows = font.glyphHeight;
    const int shown = std::min({a, cell, 16});
    if (shown <= 0 || ch < 0 || ch > 255)
        return true;
    screenState(surface, false);
    state_.alphaTest = 1;
    state_.stageCount = 1;
    gl::Stage& stage = state_.stages[0];
    stage.texture = glyphs->id;
    stage.colour = stage.alpha = gl::StageOp::modulate;
    stage.point = stage.clamp = 1;
    const ibRect r = root_rect(surface);
    const float top = float(r.y0 + y - rows + 1);
    const float c[4] = {float(r.x0 + x), top, float(r.x0 + x + shown), top + float(rows)};
    const float u0 = float((ch % 16) * cell) / float(glyphs->width);
    const float v0 = float((ch / 16) * rows) / float(glyphs->height);
    const float uv[4] = {u0, v0, u0 + float(shown) / float(glyphs->width), v0 + float(rows) / float(glyphs->height)};
    drawScreenQuad(c, uv, argb | 0xFF000000u);
    return true;
}
