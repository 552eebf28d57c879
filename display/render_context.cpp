// Render context state: construction, camera, transform, light and clip-plane stacks, lighting, fog.
#include "display/render_context.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "display/draw2d.h"
#include "display/palette.h"
#include "display/surface.h"

uint32_t renderOptions = 0;
// Starts at 1, so the stamp a new context takes differs from the 0 its cached quickStamp_ starts
// with.
uint32_t transformCounter = 1;
DrawCounters drawCounters;
PathCounters pathCounters;

namespace {
HardwareRenderer* hardwareRenderer = nullptr;
}

// Only the pointer is kept and nothing here deletes it, so the renderer must stay alive while it
// is registered.
void set_hardware_renderer(HardwareRenderer* renderer) { hardwareRenderer = renderer; }
HardwareRenderer* hardware_renderer() { return hardwareRenderer; }

T_Matrix transposed_inverse(const T_Matrix& m)
{
    T_Matrix inv;
    inv.set_inverse(m);
    T_Matrix out;
    return T_Matrix::transposed(out, inv);
}

// --- lamps ---

int vrLamp::influence(const T_Vector& centre, float radius) const
{
    // A directional lamp has no position to measure from, so it reaches every sphere.
    if (type == 1)
        return 1;
    if (type != 2 && type != 3)
        return 0;
    const T_Vector v = position - centre;
    const double len = v.length();
    // Distance from the lamp to the nearest point of the sphere; negative when the lamp is inside.
    // The len test also keeps the division below from dividing by zero.
    const double e = len - radius;
    if (e < 0.0 || len == 0.0)
        return 2;
    // Past this limit levelAt's 1 / (1 + attenuation2 * d * d) is below 1/11 even at the nearest
    // point. With attenuation2 0.1 and e 11 the product is 12.1, so the lamp is ignored.
    if (e * e * attenuation2 > 10.0)
        return 0;
    if (type == 2)
        return 2;
    const T_Vector u = -v / static_cast<float>(len);  // from the lamp towards the centre
    // Rounding can carry the cosine just past 1, where acos gives NaN.
    const double c = std::clamp<double>(dot(u, direction), -1.0, 1.0);
    // A spot counts as local when the sphere's centre is within 90 degrees of its direction; the
    // cone itself is applied later, per point, in levelAt.
    return std::acos(c) <= 1.5707963 ? 2 : 0;
}

float vrLamp::levelAt(const T_Vector& point, const T_Vector& normal, double k) const
{
    double level = 0.0;
    if (type == 1) {
        // Maps the cosine from -1..1 to 0..1: a surface facing the light gets 1, one edge-on 0.5,
        // one facing away 0. Both vectors must have unit length.
        level = (dot(-normal, direction) + 1.0) * 0.5;
    } else if (type == 2 || type == 3) {
        const T_Vector d = point - position;
        const double dist = d.length();
        // The normal plays no part for local lamps. With attenuation2 0.01 at distance 10 the
        // level is 1 / (1 + 1) = 0.5.
        level = 1.0 / (1.0 + attenuation2 * dist * dist);
        if (type == 3 && dist > 0.0) {
            const double c = std::clamp<double>(dot(d, direction) / dist, -1.0, 1.0);
            const double angle = std::acos(c);
            // Between the inner and outer angle the level falls off linearly: cone 0.5 and
            // penumbra 0.2 give a factor of 0.5 at angle 0.6. With penumbra 0 both angles
            // coincide, so the division is never reached.
            const double outer = static_cast<double>(cone) + penumbra;
            if (angle > outer)
                level = 0.0;
            else if (angle > cone)
                level *= (outer - angle) / penumbra;
        }
    }
    // k is the floor: level 0 returns k and level 1 returns 1.
    return static_cast<float>(k + (1.0 - k) * level);
}

float vrLamp::directionalLevel(const T_Vector& normal, double k) const
{
    if (type != 1)
        return static_cast<float>(k);
    return static_cast<float>(k + (1.0 - k) * (dot(-normal, direction) + 1.0) * 0.5);
}

// --- the context ---

vrRenderContext::vrRenderContext(ibSurface* surface) : target(surface)
{
    if (target) {
        // Half of (width - 1) in 12.20 fixed point: shifting by 19 instead of 20 does the halving.
        // Width 640 gives 319.5, and windowWidth() recovers 640 from it.
        winHalfW = (target->width - 1) << 19;
        winHalfH = (target->height - 1) << 19;
        // A surface cut from a hardware surface may lack the flag itself, so its direct parent is
        // asked too.
        const bool hardware = (target->flags & 0x1000) != 0 || (target->parent && (target->parent->flags & 0x1000) != 0);
        drawPath = hardware ? 1 : 0;
    }
    transformStamp = transformCounter;
    savedWin[0] = {winX, winY, winHalfW, winHalfH};
    std::memset(polygon, 0, sizeof polygon);
}

void vrRenderContext::postTestRecord(const void*) {}
void vrRenderContext::useOverlay() {}
void vrRenderContext::useModule(vrModule*) {}
int vrRenderContext::hasClipPlanes() const { return clipPlaneCount != 0 ? 1 : 0; }

void vrRenderContext::setModuleTables(ibMaterial* materialTable, int materialTotal, ibMask** maskTable,
                                      int maskTotal, vrModule* owner)
{
    materials = materialTable;
    materialCount = materialTable ? std::max(materialTotal, 0) : 0;
    // This also clears the module's mask table, so setModuleMasks has to be called after this
    // method. A null table gets count 0, which makes maskAt refuse every index.
    maskSource = MaskSource{maskTable, maskTable ? std::max(maskTotal, 0) : 0, nullptr};
    module = owner;
}

int vrRenderContext::maskTotal() const
{
    const MaskSource& m = maskSource;
    if (m.table)
        return m.count;
    return m.module ? static_cast<int>(m.module->size()) : 0;
}

ibMask* vrRenderContext::maskAt(int index) const
{
    // maskTotal is 0 when there is no source at all, so this test also guards the module
    // dereference below.
    if (index < 0 || index >= maskTotal())
        return nullptr;
    const MaskSource& m = maskSource;
    return m.table ? m.table[index] : (*m.module)[static_cast<size_t>(index)].get();
}

void vrRenderContext::setCamera(const T_Matrix& viewMatrix, const T_Matrix& projection)
{
    view = viewMatrix;
    viewInverse.set_inverse(view);
    // Drops all nested transform, portal and window levels; the lamps and clip planes stay. The
    // window and nearDist have to be set before this call, since both are read below.
    cameraDepth = portalDepth = winDepth = worldDepth = 0;
    refusedMatrices = 0;

    // The near plane lies at depth 1 in software; a device takes the near distance in its projection.
    T_Matrix p = projection;
    // Dividing by nearDist puts the near plane at y = 1, the value frustum_outcode compares with:
    // with nearDist 2, a point at depth 6 comes out at 3.
    if (drawPath == 0) {
        T_Matrix scale;
        const float k = static_cast<float>(1.0 / nearDist);
        T_Matrix::scaling(scale, T_Vector(k, k, k));
        p = projection * scale;
    }

    cameraStack[0] = view * p;
    cameraInvStack[0] = transposed_inverse(cameraStack[0]);
    portalStack[0] = p;
    worldStack[0] = T_Matrix();
    savedWin[0] = {winX, winY, winHalfW, winHalfH};
    cameraDepth = portalDepth = worldDepth = 1;

    pixelScale = static_cast<float>(((winHalfW >> 19) * p.row[0].x) / (aspect * 2.0));
    levelFraction = std::clamp(levelThreshold / 100.0, 0.0, 1.0);
    // A new stamp makes anything cached for the previous camera stale.
    transformStamp = ++transformCounter;
    frameStamps_[0] = transformStamp;
    winDepth = 1;
    setDeviceViewport();
}

void vrRenderContext::setDeviceViewport()
{
    if (drawPath == 0 || !target)
        return;
    // The target's place in its root surface.
    int left = 0, top = 0;
    // Each rectangle is relative to its direct parent, so the offsets add up until the root, which
    // has no parent.
    for (const ibSurface* s = target; s->parent; s = s->parent) {
        left += s->rectInParent.x0;
        top += s->rectInParent.y0;
    }
    deviceViewport[0] = left + (winX >> 20);
    deviceViewport[1] = top + (winY >> 20);
    // The shift drops the half pixel and the 1 makes up for it: width 640 gives 319 + 1 = 320.
    deviceViewport[2] = (winHalfW >> 20) + 1;
    deviceViewport[3] = (winHalfH >> 20) + 1;
}

void vrRenderContext::pushMatrix(const T_Matrix& m, int relative)
{
    // Before setCamera the depths are 0 and the push is refused, as the portal index below would
    // be -1.
    if (worldDepth >= kMatrixLimit || cameraDepth >= kMatrixLimit || worldDepth < 1 || portalDepth < 1) {
        ++refusedMatrices;
        return;
    }
    // Points are row vectors, so the left factor applies first: m carries into the parent's frame,
    // then the parent into the world.
    const T_Matrix w = relative ? m * worldStack[worldDepth - 1] : m;
    worldStack[worldDepth++] = w;
    const T_Matrix q = w * view * portalStack[portalDepth - 1];
    cameraStack[cameraDepth] = q;
    cameraInvStack[cameraDepth] = transposed_inverse(q);
    transformStamp = ++transformCounter;
    // The stamp belongs to this stack entry and survives deeper pushes and pops, so planes cached
    // for the entry can be reused although transformStamp has moved on.
    frameStamps_[cameraDepth] = transformStamp;
    ++cameraDepth;
}

void vrRenderContext::popMatrix()
{
    // Refused pushes are the innermost ones, so their pops come first and must leave the stacks
    // alone.
    if (refusedMatrices > 0) {
        --refusedMatrices;
        return;
    }
    // Level 0 belongs to setCamera and is never popped.
    if (cameraDepth > 1 && worldDepth > 1) {
        --cameraDepth;
        --worldDepth;
        transformStamp = ++transformCounter;
    }
}

void vrRenderContext::pushClipPlane(const T_Plane& plane)
{
    if (clipPlaneCount >= kStackSize) {
        ++refusedClipPlanes;
        return;
    }
    clipPlanes[clipPlaneCount++] = plane;
}

void vrRenderContext::popClipPlane()
{
    if (refusedClipPlanes > 0)
        --refusedClipPlanes;
    else if (clipPlaneCount > 0)
        --clipPlaneCount;
}

void vrRenderContext::pushLight(const vrLamp& lamp)
{
    if (lightCount >= kStackSize) {
        ++refusedLights;
        return;
    }
    // Lamps are kept in world coordinates, so later pushMatrix calls do not move them. The
    // direction is only rotated, since a translation has no meaning for it.
    const T_Matrix& w = worldStack[std::max(worldDepth, 1) - 1];
    T_Vector p = lamp.position;
    p.transform(w);
    T_Vector d = lamp.direction;
    d.rotate(w);
    lights[lightCount] = lamp;
    lights[lightCount].position = p;
    lights[lightCount].direction = d;
    lastLight = lights[lightCount];
    ++lightCount;
}

void vrRenderContext::popLight()
{
    if (refusedLights > 0) {
        --refusedLights;
        return;
    }
    if (lightCount > 0) {
        --lightCount;
        lights[lightCount].light = nullptr;  // a hardware device removes its light here
        // When the last lamp goes, lastLight keeps its former value.
        if (lightCount > 0)
            lastLight = lights[lightCount - 1];
    }
}

void vrRenderContext::releaseLights()
{
    // On the software path the lamps and their count stay as they are.
    if (drawPath != 1 && drawPath != 2)
        return;
    while (lightCount > 0)
        lights[--lightCount].light = nullptr;
    refusedLights = 0;
}

int vrRenderContext::lightingClass(const T_Vector& centre, float radius) const
{
    if (lightCount == 0)
        return 0;
    // The sphere comes in the current node's coordinates and the lamps are in world ones. The
    // radius is passed on unscaled.
    T_Vector c = centre;
    c.transform(worldStack[std::max(worldDepth, 1) - 1]);
    // The highest class wins, so one local lamp outranks any number of directional ones.
    int best = 0;
    for (int i = lightCount - 1; i >= 0; --i)
        best = std::max(best, lights[i].influence(c, radius));
    return best;
}

double vrRenderContext::lightLevel(const T_Vector& point, const T_Vector& normal, double k) const
{
    if (lightCount == 0)
        return k;
    // Each lamp is asked with base 0 so that k is counted once, not per lamp. Two lamps of 0.25
    // over k 0.3 give 0.3 + 0.7 * 0.5 = 0.65, and the total is capped at 1. No transform is
    // applied here, so point and normal must already be in world coordinates.
    double sum = 0.0;
    for (int i = lightCount - 1; i >= 0; --i)
        sum += lights[i].levelAt(point, normal, 0.0);
    const double r = k + (1.0 - k) * sum;
    return r > 1.0 ? 1.0 : r;
}

double vrRenderContext::directionalLightLevel(const T_Vector& normal, double k) const
{
    if (lightCount == 0)
        return k;
    // Summed as in lightLevel, but point and spot lamps add 0, so no position is needed.
    double sum = 0.0;
    for (int i = lightCount - 1; i >= 0; --i)
        sum += lights[i].directionalLevel(normal, 0.0);
    const double r = k + (1.0 - k) * sum;
    return r > 1.0 ? 1.0 : r;
}

void vrRenderContext::setFog(double start, double end, int colourIndex)
{
    // Fog distances are divided by nearDist like the software camera's depths, so the two compare
    // directly; a later change of nearDist needs another setFog.
    fogEnd = static_cast<float>(end / nearDist);
    fogStart = static_cast<float>(start / nearDist);
    fogColour = colourIndex;
    // A negative index stores the range but leaves the rasterizer's fog setting untouched.
    if (colourIndex >= 0)
        set_fog_range(fogStart, fogEnd, colourIndex);
}

vrRenderContext& vrRenderContext::beginFrame(int colour)
{
    std::memset(frameWords, 0, sizeof frameWords);
    drawCounters = DrawCounters{};
    lightCount = 0;
    refusedLights = 0;
    if (!target)
        return *this;
    // A negative colour keeps the old picture; the depth buffer is cleared either way.
    if (colour >= 0)
        clear_surface(target, colour, 0);
    // Larger is nearer: a cleared depth buffer lets the first polygon of the frame through.
    clear_depth_buffer(target);
    return *this;
}
