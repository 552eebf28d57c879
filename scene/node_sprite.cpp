// Sprites, size-level sprites, point clouds and pyramids.
#include "scene/node_sprite.h"

#include <algorithm>

#include "display/material.h"
#include "display/palette.h"
#include "display/render_context.h"
#include "display/surface.h"
#include "scene/collision_record.h"
#include "scene/face_geometry.h"
#include "scene/formats/byte_reader.h"

// Reads and draws sprites, sprites chosen by size, point clouds and groups with a box. A
// size-level sprite measures its sizeSphere with screenSize, and levelFor turns the pixels into a
// mask index. A point cloud builds its vertices once at load, recolours them when rendered and
// hands them to pointListDrawer if set, otherwise to the hardware renderer. A pyramid passes
// drawing, gathering and queries on to its child list.
vrPointListDrawer pointListDrawer = nullptr;

float contextScale(const vrRenderContext& context) {
    // The depth counts entries, so the top is one below it; depths 0 and 1 both read entry 0.
    const T_Matrix& top = context.worldStack[std::max(context.worldDepth, 1) - 1];
    return float(top.row[0].length());
}

float screenSize(const vrRenderContext& context, const vrSphere& sphere, float& depth, float& scaled) {
    T_Vector p = sphere.centre;
    p.transform(context.cameraStack[std::max(context.cameraDepth, 1) - 1]);
    depth = p.y;
    scaled = sphere.radius * contextScale(context);
    // The clip window's right edge plus one, halved towards zero.
    const int halfWidth = context.windowWidth() / 2;
    // A scaled radius of 2 at depth 10 with a half width of 320 gives 128 pixels. The quotient
    // means nothing at or near depth zero, so the caller must check depth before using it.
    return scaled * 2.0f / p.y * float(halfWidth);
}

namespace {

// One word holds both values: the low bit, inverted, is the projection and the rest is the anchor.
// Mode 6 gives projection 1 and anchor 3; mode 7 gives projection 0 and anchor 3.
void readMode(ByteReader& in, uint32_t& projection, int32_t& anchor) {
    const int32_t mode = in.i32();
    projection = (mode & 1) == 0 ? 1 : 0;
    anchor = mode >> 1;
}

}  // namespace

// --- sprite ---

int vrNodeSprite::getPosition(T_Vector& out) {
    out = position;
    return 1;
}

int vrNodeSprite::load(ByteReader& in) {
    readSphere(sphere, in);
    readMode(in, projection, anchor);
    read_vector(in, position);
    material = in.i32();
    return in.failed() ? 0 : 1;
}

int vrNodeSprite::render(uint32_t flags_, vrRenderContext* context) {
    if (!vrNode::render(flags_, context) || !context) return 0;
    context->drawSprite(int(projection), anchor, position, material);
    return 1;
}

// --- size-level sprite ---

int vrNodeMSprite::getPosition(T_Vector& out) {
    out = position;
    return 1;
}

int vrNodeMSprite::load(ByteReader& in) {
    readSphere(sphere, in);
    const uint32_t n = in.u32();
    readSphere(sizeSphere, in);
    readMode(in, projection, anchor);
    read_vector(in, position);
    // Each level takes 8 bytes, a threshold and a mask, so the count is checked before the arrays
    // grow.
    if (in.failed() || n > in.remaining() / 8) return 0;
    thresholds.resize(n);
    masks.resize(n);
    for (uint32_t i = 0; i < n; ++i) {
        thresholds[i] = read_number(in);
        masks[i] = in.i32();
    }
    return in.failed() ? 0 : 1;
}

int vrNodeMSprite::levelFor(float size) const {
    // Searching from the end makes the last match win. With thresholds 10, 20 and 40, size 25
    // gives level 1, and size 10 gives -1 because the comparison is strict.
    for (int i = int(thresholds.size()) - 1; i >= 0; --i) {
        if (thresholds[size_t(i)] < size) return i;
    }
    return -1;
}

int vrNodeMSprite::render(uint32_t flags_, vrRenderContext* context) {
    if (!vrNode::render(flags_, context) || !context) return 0;
    float depth, scaled;
    const float size = screenSize(*context, sizeSphere, depth, scaled);
    // The sum is the depth of the sphere's farthest point; a sphere ending within one unit of the
    // eye is not drawn.
    if (depth + scaled <= 1.0f) return 0;
    // With the centre too near or behind the eye the pixel size is unusable, so the last level is
    // taken. An empty table gives -1 here and draws nothing.
    const int level = depth > 0.01f ? levelFor(size) : int(thresholds.size()) - 1;
    if (level < 0) return 0;
    context->drawMaskSprite(int(projection), anchor, position, masks[size_t(level)]);
    return 1;
}

// --- point cloud ---

int vrNodeSetPoint::load(ByteReader& in) {
    readSphere(sphere, in);
    // This word is discarded, but must be read to keep the following fields in step.
    in.u32();
    const uint32_t count = in.u32();
    if (in.failed() || count > in.remaining() / 20) return 0;
    points.resize(count);
    colourWords.resize(count);
    vertexBuffer.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        in.f32();  // not used: whatever it holds does no harm
        colourWords[i] = in.u32();
        read_vector(in, points[i]);
        // The node keeps its own vertices: its render draws them every frame.
        vertexBuffer[i] = {points[i].x, points[i].y, points[i].z, 0, 0xFFFFFFFFu, 0xFF000000u, 0.0f, 0.0f};
    }
    return in.failed() ? 0 : 1;
}

int vrNodeSetPoint::render(uint32_t, vrRenderContext* context) {
    if (!context || vertexBuffer.empty()) return 1;
    const ibPalette* palette = context->target ? context->target->palette_of() : nullptr;
    if (palette && context->materials && context->materialCount > 0) {
        // The clamp keeps the material's colour within the palette's 256 entries.
        const int index = std::clamp(context->materials[0].colour, 0, 255);
        const uint32_t r = uint32_t(palette->colours[index][0] * 255 / 256);
        const uint32_t g = uint32_t(palette->colours[index][1] * 255 / 256);
        const uint32_t b = uint32_t(palette->colours[index][2] * 255 / 256);
        const uint32_t colour = 0xFF000000u | r << 16 | g << 8 | b;
        // Without a palette or materials this is skipped, and the vertices keep the colour they
        // last had.
        for (auto& v : vertexBuffer) v.colour = colour;
    }
    if (pointListDrawer) {
        pointListDrawer(context, vertexBuffer.data(), vertexBuffer.size());
    } else if (context->drawPath != 0) {
        if (HardwareRenderer* device = hardware_renderer())
            device->drawPoints(*context, vertexBuffer.data(), int(vertexBuffer.size()));
    }
    return 1;
}

// --- pyramid ---

int vrNodePyramid::load(ByteReader& in) {
    readSphere(sphere, in);
    T_Vector unused, a, b;
    read_vector(in, unused);
    read_vector(in, a);
    read_vector(in, b);
    // The sphere spans the diagonal from a to b: corners (0,0,0) and (2,4,4) give centre (1,2,2)
    // and radius 3.
    box.centre = (a + b) * 0.5f;
    box.radius = float((b - a).length() / 2);
    return loadChildren(in, 1);
}

int vrNodePyramid::render(uint32_t flags_, vrRenderContext* context) {
    if (!vrNode::render(flags_, context)) return 0;
    renderList(0, flags_, context);
    return 1;
}

int vrNodePyramid::gatherPass(uint32_t flags_, const T_Matrix& placement, const T_Matrix& base,
                              vrRenderContext* context) {
    if (!vrNode::gatherPass(flags_, placement, base, context)) return 0;
    gatherList(0, flags_, placement, base, context);
    return 1;
}

uint32_t vrNodePyramid::query(uint32_t flags_, vrCollision& record) {
    if (hidden()) return 0;
    return queryList(0, flags_, record);
}
