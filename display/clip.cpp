// Node culling by bounding sphere, polygon clipping against the view volume and clip planes, doors.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "display/render_context.h"
#include "engine/always_inline.h"
#include "engine/render_stats.h"

namespace {

// Unit plane normals of the view volume in camera space, with the flag each reports.
struct VolumePlane {
    // Points into the volume, so dot(n, p) plus the offset is positive inside. Camera y is the
    // depth; x and z span the picture.
    T_Vector n;
    int d;  // 0 none, 1 far, 2 -near
    uint32_t flag;
};

}  // namespace

// Hands out the six planes of the top camera frame in the node's own coordinates, so a bounding
// sphere can be tested untransformed. A changed matrix is noticed only through frameStamps_: a
// matrix altered under an unchanged stamp would keep the old planes.
HAULWAY_ALWAYS_INLINE const vrRenderContext::VolumePlanes& vrRenderContext::volumePlanes()
{
    // About 0.7071, which makes the slanted side normals unit length like the near and far ones.
    static const float s = static_cast<float>(std::sqrt(2.0) * 0.5);
    const int frame = std::max(cameraDepth, 1) - 1;
    const T_Matrix& m = cameraStack[frame];
    // A device's camera space is not scaled by the near distance (setCamera).
    const double nearD = drawPath != 0 ? nearDist : 1.0;
    // On path 0 the near plane lies at depth 1, so the far distance shrinks with it: near 0.5 and
    // far 1000 give 2000.
    const double farD = drawPath != 0 ? farDist : farDist / nearDist;
    // The nodes of one frame of the stack share their planes: they are carried over once.
    VolumePlanes& v = volumePlanes_[frame];
    const uint32_t stamp = frameStamps_[frame];
    if (!v.known || v.nearD != nearD || v.farD != farD || v.stamp != stamp) {
        static const VolumePlane planes[6] = {
            {{0, -1, 0}, 1, kClipFar}, {{0, 1, 0}, 2, kClipNear},  {{s, s, 0}, 0, kClipLeft},
            {{-s, s, 0}, 0, kClipRight}, {{0, s, s}, 0, kClipBottom}, {{0, s, -s}, 0, kClipTop},
        };
        for (int i = 0; i < 6; ++i) {
            const VolumePlane& p = planes[i];
            // Far becomes farD - y >= 0 and near y - nearD >= 0; the side planes pass through the
            // eye and need no offset.
            const double d = p.d == 1 ? farD : p.d == 2 ? -nearD : 0.0;
            // The camera-space plane carried into the node's coordinates.
            T_Vector n(dot(m.row[0], p.n), dot(m.row[1], p.n), dot(m.row[2], p.n));
            double dd = dot(m.row[3], p.n) + d;
            // A scaled node leaves the normal longer or shorter than 1. Dividing both parts by
            // that length gives distances in node units, the units of the radius. A collapsed
            // matrix with length 0 is left undivided.
            const double len = n.length();
            if (len > 0.0) {
                n = n / static_cast<float>(len);
                dd /= len;
            }
            v.normal[i] = n;
            v.offset[i] = dd;
            v.flag[i] = p.flag;
        }
        v.stamp = stamp;
        v.nearD = nearD;
        v.farD = farD;
        v.known = true;
    }
    return v;
}

// Stops at the first plane that has the whole sphere behind it, so crossed is complete only when
// the answer is true. With radius 2, a distance of -3 rejects, 1 sets the plane's flag, and 2
// counts as wholly inside that plane.
HAULWAY_ALWAYS_INLINE bool vrRenderContext::sphereInView(const T_Vector& centre, float radius, uint32_t& crossed)
{
    const VolumePlanes& v = volumePlanes();
    crossed = 0;
    for (int i = 0; i < 6; ++i) {
        const double dist = dot(v.normal[i], centre) + v.offset[i];
        if (dist < -radius)
            return false;
        if (dist < radius)
            crossed |= v.flag[i];
    }
    return true;
}

// Answers 0 for a culled node, kClipInside for one that needs no clipping, else the flags of the
// crossed planes. clipFlags is 0 in both of the first two cases, so only the return value tells
// them apart.
uint32_t vrRenderContext::enterNode(const T_Vector& centre, float radius)
{
    ++render_stats.nodeTests;
    // A zero radius means that there is no usable bound: the node is accepted untested and clipped
    // against everything.
    if (radius == 0.0f) {
        clipFlags = kClipAll;
        return kClipAll;
    }
    clipFlags = 0;
    uint32_t crossed;
    if (!sphereInView(centre, radius, crossed))
        return 0;
    clipFlags = crossed;
    return crossed ? crossed : kClipInside;
}

// Same test as enterNode, but it leaves clipFlags and the node count alone. A zero radius is never
// outside.
bool vrRenderContext::outsideView(const T_Vector& centre, float radius)
{
    uint32_t crossed;
    return radius != 0.0f && !sphereInView(centre, radius, crossed);
}

bool vrRenderContext::beyondFogEnd(const T_Vector& centre, float radius) const
{
    if (drawPath != 0 || (renderOptions & kRenderFog) == 0 || !(fogEnd > 0.0f) || hasClipPlanes())
        return false;
    // The depth (camera y) of the centre, and how fast depth grows with distance in the node's
    // coordinates: the sphere's nearest point lies no nearer than their difference.
    const T_Matrix& m = cameraStack[std::max(cameraDepth, 1) - 1];
    const double depth = double(centre.x) * m.row[0].y + double(centre.y) * m.row[1].y +
                         double(centre.z) * m.row[2].y + double(m.row[3].y);
    // Length of the matrix's y column, the most that depth can change per unit of node distance.
    // With rate 2, radius 3 and centre depth 100, the nearest point lies at about 94.
    const double rate = std::sqrt(double(m.row[0].y) * m.row[0].y + double(m.row[1].y) * m.row[1].y +
                                  double(m.row[2].y) * m.row[2].y);
    // The faces' depths are worked out in single precision: a thousandth of the distance is far
    // more than their rounding.
    const double nearest = depth - double(radius) * rate * 1.001;
    // The margins err towards drawing: a node just past the fog end is kept, and so is one whose
    // depth is not a finite number.
    return std::isfinite(nearest) && nearest > double(fogEnd) * 1.001 + 0.001;
}

// The plane must be in the same coordinates as topPosition(). A viewer on the plane, or within the
// small tolerance of it, counts as not in front.
int vrRenderContext::viewerInFront(const T_Plane& plane) const
{
    const T_Vector& e = topPosition();
    return plane.nx * e.x + plane.ny * e.y + plane.nz * e.z + plane.d > 0.001f ? 1 : 0;
}

// Inside tests of the fixed planes; the near test compares the float's bits as a signed integer.
template <uint32_t Flag>
static inline bool inside_plane(const T_Vector& p)
{
    // Positive floats order like their bit patterns, and a set sign bit makes the integer
    // negative, so ordinary numbers compare as p.y >= 1.0f would.
    if constexpr (Flag == kClipNear)
        return std::bit_cast<int32_t>(p.y) >= std::bit_cast<int32_t>(1.0f);
    else if constexpr (Flag == kClipLeft)
        return p.x >= -p.y;
    else if constexpr (Flag == kClipTop)
        return p.z <= p.y;
    else if constexpr (Flag == kClipBottom)
        return p.z >= -p.y;
    else if constexpr (Flag == kClipRight)
        return p.x <= p.y;
    else
        return true;
}

int vrRenderContext::insideFrustumPlane(int vertex, uint32_t planeFlag) const
{
    const T_Vector& p = workPos[vertex];
    switch (planeFlag) {
    case kClipNear: return inside_plane<kClipNear>(p) ? 1 : 0;
    case kClipLeft: return inside_plane<kClipLeft>(p) ? 1 : 0;
    case kClipTop: return inside_plane<kClipTop>(p) ? 1 : 0;
    case kClipBottom: return inside_plane<kClipBottom>(p) ? 1 : 0;
    case kClipRight: return inside_plane<kClipRight>(p) ? 1 : 0;
    default: return 1;
    }
}

// Appends the point at fraction t from current (0) to previous (1) to the work area. U, V and
// shade are written only when their attribute bit is set; otherwise those slots hold stale values.
bool vrRenderContext::interpolateVertex(uint32_t attributes, uint32_t* out, int current, int previous, float t)
{
    // On a full work area *out stays unset, and the raised flag makes clip_walk drop the whole
    // polygon.
    if (vertexCount >= kWorkVertices) {
        workOverflow = true;
        return false;
    }
    const int k = vertexCount++;
    workPos[k] = workPos[current] + t * (workPos[previous] - workPos[current]);
    if (attributes & kRasterTextured) {
        workU[k] = workU[current] + t * (workU[previous] - workU[current]);
        workV[k] = workV[current] + t * (workV[previous] - workV[current]);
    }
    if (attributes & kRasterShaded)
        workShade[k] = workShade[current] + t * (workShade[previous] - workShade[current]);
    *out = static_cast<uint32_t>(k);
    return true;
}

// Solves for the t at which the plane's expression reaches zero along the edge. The ends must lie
// on opposite sides, as clip_walk arranges. Near plane example: current y 0.5 and previous y 3
// give t = 0.5 / 2.5 = 0.2, which lands on y = 1.
bool vrRenderContext::frustumPlaneIntersection(uint32_t attributes, uint32_t* out, int current, int previous,
                                               uint32_t planeFlag)
{
    const T_Vector& c = workPos[current];
    const T_Vector d = workPos[previous] - c;
    float t = 0.0f;
    switch (planeFlag) {
    case kClipNear: t = (1.0f - c.y) / d.y; break;
    case kClipLeft: t = -(c.y + c.x) / (d.y + d.x); break;
    case kClipTop: t = -(c.y - c.z) / (d.y - d.z); break;
    case kClipBottom: t = -(c.y + c.z) / (d.y + d.z); break;
    case kClipRight: t = -(c.y - c.x) / (d.y - d.x); break;
    default: break;
    }
    return interpolateVertex(attributes, out, current, previous, t);
}

// Sutherland-Hodgman against one plane, given by an inside test and an edge-crossing maker.
// The output never exceeds the work area; a polygon that would is dropped (0).
template <typename Inside, typename Cross>
static int clip_walk(int count, uint32_t* out, const uint32_t* in, int capacity, bool& overflow, Inside inside,
                     Cross cross)
{
    // in and out must be different arrays: a crossing is written before its vertex, so the output
    // can run ahead of the input.
    if (count <= 0)
        return 0;
    int n = 0;
    auto put = [&](uint32_t index) {
        if (n >= capacity) {
            overflow = true;
            return;
        }
        out[n++] = index;
    };
    const bool first = inside(in[0]);
    bool previousInside = first;
    for (int i = 0; i < count; ++i) {
        const bool cur = inside(in[i]);
        if (i > 0 && cur != previousInside) {
            uint32_t k;
            if (cross(in[i], in[i - 1], k))
                put(k);
        }
        if (cur)
            put(in[i]);
        previousInside = cur;
    }
    // The closing edge from the last vertex back to the first comes at the end, as the loop skips
    // it. A square with only vertex 0 outside yields crossing, 1, 2, 3, crossing: five vertices.
    if (first != previousInside) {
        uint32_t k;
        if (cross(in[0], in[count - 1], k))
            put(k);
    }
    // overflow is the caller's lasting flag, so once it is raised each later clip also answers 0
    // until it is cleared, as pushPortal does on entry.
    return overflow ? 0 : n;
}

int vrRenderContext::clipPolygonToFrustumPlane(uint32_t attributes, int count, uint32_t* out, const uint32_t* in,
                                               uint32_t planeFlag)
{
    // Fixing the flag at compile time removes the switch from the test made for each vertex; only
    // actual crossings go through the run-time choice.
    auto walk = [&]<uint32_t Flag>() {
        return clip_walk(
            count, out, in, kWorkVertices, workOverflow,
            [&](uint32_t v) { return inside_plane<Flag>(workPos[v]); },
            [&](uint32_t cur, uint32_t prev, uint32_t& k) {
                return frustumPlaneIntersection(attributes, &k, static_cast<int>(cur), static_cast<int>(prev), Flag);
            });
    };
    switch (planeFlag) {
    case kClipNear: return walk.template operator()<kClipNear>();
    case kClipLeft: return walk.template operator()<kClipLeft>();
    case kClipTop: return walk.template operator()<kClipTop>();
    case kClipBottom: return walk.template operator()<kClipBottom>();
    case kClipRight: return walk.template operator()<kClipRight>();
    // Other flags find every vertex inside, so the polygon is still copied to out and the caller
    // can swap buffers regardless.
    default: return walk.template operator()<0>();
    }
}

// Reads polygon[selector & 1], writes the other buffer and flips selector, so selector names the
// result afterwards. An empty polygon returns early without flipping.
int vrRenderContext::clipPolygonToPlane(uint32_t attributes, int count, int& selector, const T_Plane& plane)
{
    if (count == 0)
        return 0;
    const T_Vector n = plane.normal();
    const uint32_t* in = polygon[selector & 1];
    uint32_t* out = polygon[(selector & 1) ^ 1];
    const int result = clip_walk(
        count, out, in, kWorkVertices, workOverflow,
        [&](uint32_t v) { return dot(n, workPos[v]) + plane.d >= 0.0f; },
        [&](uint32_t cur, uint32_t prev, uint32_t& k) {
            // The change in plane distance along the edge. Keeping it away from zero holds t
            // finite on edges nearly parallel to the plane, and the clamp then keeps the new point
            // on the edge. Distances -1 at cur and 3 at prev give 1 / 4 = 0.25.
            float den = dot(n, workPos[prev] - workPos[cur]);
            if (std::fabs(den) < 1e-5f)
                den = den > 0.0f ? 1e-5f : -1e-5f;
            const float t = std::clamp(-(dot(n, workPos[cur]) + plane.d) / den, 0.0f, 1.0f);
            return interpolateVertex(attributes, &k, static_cast<int>(cur), static_cast<int>(prev), t);
        });
    selector ^= 1;
    return result;
}

int vrRenderContext::clipPolygonToPlanes(uint32_t attributes, int count, int& selector)
{
    for (int i = 0; i < clipPlaneCount; ++i) {
        count = clipPolygonToPlane(attributes, count, selector, clipPlanes[i]);
        if (count == 0)
            return 0;
    }
    return count;
}

// Narrows the view to a door given by four corners in the node's coordinates. An answer of 1 means
// that a portal, a matrix and a window were pushed and popPortal must follow; 0 means that nothing
// was pushed. The shared work area is overwritten either way.
int vrRenderContext::pushPortal(const T_Vector corners[4], int mirror)
{
    const T_Matrix& top = cameraStack[std::max(cameraDepth, 1) - 1];
    for (int i = 0; i < 4; ++i) {
        workPos[i] = corners[i] * top;
        workU[i] = workV[i] = workShade[i] = 0.0f;
        polygon[0][i] = static_cast<uint32_t>(i);
    }
    vertexCount = 4;
    workOverflow = false;

    // The reflection across the door's plane, in the node's coordinates, then on to the world.
    T_Matrix reflection;
    if (mirror) {
        T_Vector n = cross(corners[0] - corners[1], corners[2] - corners[1]);
        n.normalize();
        // Mirrors p to p - 2(n.p)n + 2(n.corner)n, so the normal's sign does not matter. For a
        // door on x = 3, x = 5 goes to 5 - 10 + 6 = 1.
        const float k = 2.0f * dot(n, corners[0]);
        const float nv[3] = {n.x, n.y, n.z};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                reflection.row[r][c] = (r == c ? 1.0f : 0.0f) - 2.0f * nv[r] * nv[c];
        reflection.row[3] = n * k;
        reflection = reflection * worldStack[std::max(worldDepth, 1) - 1];
    }

    // Only the side planes are used; corners close to the eye are dealt with below, before the
    // division by depth.
    static constexpr uint32_t order[4] = {kClipTop, kClipRight, kClipBottom, kClipLeft};
    int count = 4;
    int sel = 0;
    for (uint32_t flag : order) {
        count = clipPolygonToFrustumPlane(0, count, polygon[sel ^ 1], polygon[sel], flag);
        // Four swaps bring sel back to 0, which is why the loop below reads polygon[0].
        sel ^= 1;
        if (count == 0)
            return 0;
    }

    const bool tooDeep = portalDepth >= kMatrixLimit || cameraDepth >= kMatrixLimit || worldDepth >= kMatrixLimit ||
                         winDepth >= kStackSize || portalDepth < 1;
    // Starts as an inverted, empty rectangle that the door's points then open up.
    double minX = 1.0, minZ = 1.0, maxX = -1.0, maxZ = -1.0;
    for (int i = 0; i < count; ++i) {
        const T_Vector& p = workPos[polygon[0][i]];
        if (p.y < 0.1f) {
            // The door touches the viewer: entered with the window as it is.
            if (tooDeep)
                return 0;
            portalStack[portalDepth] = portalStack[portalDepth - 1];
            ++portalDepth;
            pushMatrix(T_Matrix(), 1);
            savedWin[winDepth++] = {winX, winY, winHalfW, winHalfH};
            setDeviceViewport();
            return 1;
        }
        // Slopes seen from the eye: -1 and 1 are the edges of the present window.
        const double px = p.x / p.y, pz = p.z / p.y;
        minX = std::min(minX, px);
        maxX = std::max(maxX, px);
        minZ = std::min(minZ, pz);
        maxZ = std::max(maxZ, pz);
    }
    if (minX > 1.0 || minZ > 1.0 || maxX < -1.0 || maxZ < -1.0)
        return 0;
    minX = std::max(minX, -1.0);
    minZ = std::max(minZ, -1.0);
    maxX = std::min(maxX, 1.0);
    maxZ = std::min(maxZ, 1.0);
    // A door seen edge-on has no area, and the scales below would divide by zero.
    if (maxX <= minX || maxZ <= minZ)
        return 0;

    // A door spanning slopes 0 to 0.5 gives cx = -0.25 and kx = 4, so 0 maps to -1 and 0.5 to 1.
    const float cx = static_cast<float>(-(maxX + minX) * 0.5), cz = static_cast<float>(-(maxZ + minZ) * 0.5);
    const float kx = static_cast<float>(2.0 / (maxX - minX)), kz = static_cast<float>(2.0 / (maxZ - minZ));
    // (x, y, z) -> (kx (x + cx y), y, kz (z + cz y)): the door's rectangle fills the view volume.
    const T_Matrix remap({kx, 0, 0}, {kx * cx, 1, kz * cz}, {0, 0, kz}, {0, 0, 0});
    if (tooDeep)
        return 0;
    portalStack[portalDepth] = portalStack[portalDepth - 1] * remap;
    ++portalDepth;
    pushMatrix(mirror ? reflection : worldStack[worldDepth - 1], 0);

    // 64-bit, since the doubled widths and sums below could pass the 32-bit range.
    const int64_t oldW = winHalfW, oldH = winHalfH;
    const int64_t x = static_cast<int64_t>((1.0 + minX) * oldW);
    // Screen y grows downwards while z grows upwards, so the top edge comes from maxZ.
    const int64_t y = static_cast<int64_t>((1.0 - maxZ) * oldH);
    int64_t w = static_cast<int64_t>(0.5 * oldW * (maxX - minX)) + 0x8000;
    // The added 0x8000 may push the right edge past the old window; the half width is then cut so
    // that the edges meet. With oldW 1000000 and slopes 0 to 1, x is 1000000 and w drops from
    // 532768 to 500000.
    if (x + 2 * w > 2 * oldW)
        w = oldW - (x >> 1);
    int64_t h = static_cast<int64_t>(0.5 * oldH * (maxZ - minZ)) + 0x8000;
    if (y + 2 * h > 2 * oldH)
        h = oldH - (y >> 1);
    winHalfW = static_cast<int32_t>(w);
    winHalfH = static_cast<int32_t>(h);
    winX += static_cast<int32_t>(x);
    winY += static_cast<int32_t>(y);
    // The new window is saved, not the old one: the top of savedWin always matches the window in
    // use, and popPortal restores the entry beneath.
    savedWin[winDepth++] = {winX, winY, winHalfW, winHalfH};
    // The device's viewport, projection and scissor follow the narrowed window.
    setDeviceViewport();
    return 1;
}

void vrRenderContext::popPortal()
{
    // The bottom portal and window entries are never removed, since the window is restored from
    // what remains.
    if (portalDepth <= 1 || winDepth <= 1)
        return;
    popMatrix();
    --portalDepth;
    --winDepth;
    const ClipWindow& w = savedWin[winDepth - 1];
    winX = w.x;
    winY = w.y;
    winHalfW = w.halfW;
    winHalfH = w.halfH;
    setDeviceViewport();
}
