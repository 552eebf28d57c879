// Detail levels: measuring the reference sphere, picking and cross-fading levels.
#include "scene/node_details.h"

#include <algorithm>
#include <cmath>

#include "display/render_context.h"
#include "scene/collision_record.h"
#include "scene/face_geometry.h"
#include "scene/formats/byte_reader.h"
#include "scene/node_sprite.h"

namespace {
// More levels than any model has; a larger count is a damaged file.
constexpr uint32_t kMaxLevels = 256;
}  // namespace

int vrNodeDetails::load(ByteReader& in) {
    readSphere(sphere, in);
    const uint32_t n = in.u32();
    const uint32_t word = in.u32();
    // Each threshold takes four bytes, so a count the remaining data cannot hold is refused before
    // anything is allocated.
    if (in.failed() || n > kMaxLevels || n > in.remaining() / 4) return 0;
    // Only the low two bits choose the measure, and 3 falls back to 0. Word 9 gives measure 1 with
    // cross-fade; word 11 gives measure 0 with cross-fade.
    measure = (word & 3) == 1 || (word & 3) == 2 ? (word & 3) : 0;
    options = (word & 8) ? 1 : 0;
    readSphere(reference, in);
    thresholds.resize(n);
    for (float& t : thresholds) t = read_number(in);
    // One child list per threshold, which lets a threshold's index serve as its list number.
    return loadChildren(in, int(n));
}

// With thresholds 10, 50, 200, a v of 30 gives level 1, 50 gives level 2 because the comparison is
// strict, and 200 gives -1.
int vrNodeDetails::levelBelow(float v) const {
    for (size_t i = 0; i < thresholds.size(); ++i) {
        if (v < thresholds[i]) return int(i);
    }
    return -1;
}

// Searches from the end: with thresholds 10, 50, 200, a v of 60 gives level 1 and 10 gives -1.
int vrNodeDetails::levelAbove(float v) const {
    for (int i = int(thresholds.size()) - 1; i >= 0; --i) {
        if (thresholds[size_t(i)] < v) return i;
    }
    return -1;
}

// v is written only when a measurement is completed; the early returns leave the caller's value.
int vrNodeDetails::chooseLevel(const vrRenderContext& context, float& v) const {
    const int n = int(thresholds.size());
    if (n == 0) return -1;
    const T_Matrix& world = context.worldStack[std::max(context.worldDepth, 1) - 1];
    if (measure == 1) {
        float depth, scaled;
        T_Vector p = reference.centre;
        p.transform(context.cameraStack[std::max(context.cameraDepth, 1) - 1]);
        depth = p.y;
        // The accumulated scale of the object frame, by the lengths of its first two rows.
        scaled = reference.radius * float(std::max(world.row[0].length(), world.row[1].length()));
        // The far edge of the sphere is at most one unit ahead of the viewer, or behind, so
        // nothing is drawn.
        if (depth + scaled <= 1.0f) return -1;
        // The centre is beside or behind the viewer but the sphere still reaches forward: take the
        // last level and avoid dividing by a depth near zero.
        if (depth < 0.01f) return n - 1;
        // Projected diameter: radius 1 at depth 10 in a window 800 wide gives 2 / 10 * 400 = 80.
        v = scaled * 2.0f / depth * float(context.windowWidth() / 2);
        return levelAbove(v);
    }
    if (measure == 2) {
        // This measure reads the reference sphere as a plane, its centre as the normal and its
        // radius as d.
        T_Plane plane{reference.centre.x, reference.centre.y, reference.centre.z, reference.radius};
        T_Matrix m = world * context.view;
        T_Matrix inverse;
        T_Matrix::invert(inverse, m);
        T_Matrix transposedInverse;
        T_Matrix::transposed(transposedInverse, inverse);
        plane.transform(transposedInverse);
        const float len = float(plane.normal().length());
        v = len > 0 ? plane.d / len : plane.d;
        return levelBelow(v);
    }
    T_Vector p = reference.centre;
    p.transform(world);
    p.transform(context.view);
    v = p.y;
    return levelBelow(v);
}

int vrNodeDetails::render(uint32_t flags_, vrRenderContext* context) {
    if (!vrNode::render(flags_, context) || !context) return 0;
    float v = 0.0f;
    const int i = chooseLevel(*context, v);
    if (i < 0) return 0;
    if (!(options & 1)) {
        renderList(i, flags_, context);
        return 1;
    }
    const int n = int(thresholds.size());
    // Level 0 has no lower threshold: it fades from 0.
    const float lower = i > 0 ? thresholds[size_t(i - 1)] : 0.0f;
    const float span = thresholds[size_t(i)] - lower;
    // Position of v between the two thresholds. With thresholds 10 and 50 at level 1, v 20 gives t
    // 0.25, and level 0 is drawn first at 127.
    const float t = std::clamp(span != 0.0f ? (v - lower) / span : 0.0f, 0.0f, 1.0f);
    const uint8_t kept = context->currentColour;
    if (i > 0 && t < 0.5f) {
        context->currentColour = uint8_t(int((1.0f - 2.0f * t) * 255.0f));
        renderList(i - 1, flags_, context);
    }
    // The chosen level is drawn at full strength; only its neighbours fade, and at t 0.5 neither
    // is drawn.
    context->currentColour = 255;
    renderList(i, flags_, context);
    if (i < n - 1 && t > 0.5f) {
        context->currentColour = uint8_t(int((t - 0.5f) * 255.0f * 2.0f));
        renderList(i + 1, flags_, context);
    }
    // Nodes drawn later must not inherit the fade value.
    context->currentColour = kept;
    return 1;
}

// Asks level 0 whatever is on the screen, so answers do not change with the viewer's distance.
uint32_t vrNodeDetails::query(uint32_t flags_, vrCollision& record) {
    if (hidden()) return 0;
    return queryList(0, flags_, record);
}

int vrNodeDetails::gatherPass(uint32_t flags_, const T_Matrix& placement, const T_Matrix& base,
                              vrRenderContext* context) {
    if (!vrNode::gatherPass(flags_, placement, base, context)) return 0;
    // Gathers the last level only, since drawing several would gather the same object more than
    // once.
    gatherList(int(thresholds.size()) - 1, flags_, placement, base, context);
    return 1;
}
