// Mesh and material drawing: faces of a segment animated and loaded into the polygon work area (the
// faces' way in is with the quick paths, in quick_face.cpp); rotating outlines that turn to face
// the viewer.
#include <algorithm>
#include <cmath>

#include "display/image.h"
#include "display/material.h"
#include "display/palette.h"
#include "display/render_context.h"
#include "display/surface.h"

// Brings face corners into the shared work arrays (workPos, workU, workV, workShade and
// polygon[0]) from which polygons are drawn. animateFaceUV advances the stored texture coordinates
// in place through scrollVertexUV and rotateVertexUV; loadFace then copies the coordinates, so
// animation has to come first to show in the same pass. drawRSegment does not use loadFace: it
// builds a viewer-facing outline in the same arrays and hands it straight to outputPolygon. Each
// load overwrites the previous one.
void vrRenderContext::scrollVertexUV(float& u, float& v, float scrollU, float scrollV) const
{
    if (scrollU == 0.0f && scrollV == 0.0f)
        return;
    u += static_cast<float>(scrollU * frameTime);
    v += static_cast<float>(scrollV * frameTime);
}

// Turns the coordinate about cu, cv by speed times frameTime, in radians. Both offsets are taken
// before u is written, so v is not computed from the already turned u. A quarter turn takes the
// offset (1, 0) to (0, -1).
void vrRenderContext::rotateVertexUV(float& u, float& v, float speed, float cu, float cv) const
{
    if (speed == 0.0f)
        return;
    const double a = speed * frameTime;
    const double c = std::cos(a), s = std::sin(a);
    const double du = u - cu, dv = v - cv;
    u = static_cast<float>(cu + du * c + dv * s);
    v = static_cast<float>(cv - du * s + dv * c);
}

// Fills the work area for one face and returns false if the face cannot be loaded. A bad index is
// found only inside the loop, when earlier corners have already been overwritten, while
// vertexCount and the loaded outcode and bounds still describe the previous polygon. After false
// the work area must not be drawn.
bool vrRenderContext::loadFace(const vrFace& face, uint32_t attributes, bool ownUV)
{
    const int n = face.vertexCount;
    // The upper limit is the capacity of the work arrays, and fewer than three corners make no
    // polygon.
    if (n < 3 || n > kWorkVertices || face.indices.size() < static_cast<size_t>(n))
        return false;
    // Coordinate sets are interleaved by corner: with 2 sets, corner 3 has its first set at
    // element 6. A count of 0 is treated as one set.
    const size_t sets = std::max<size_t>(face.uvSetCount, 1);
    if (ownUV && (face.u.size() < sets * n || face.v.size() < sets * n))
        return false;
    const bool palette = target->palette_of() != nullptr;
    const bool lamps = (face.flags & kFaceLit) && (renderOptions & kRenderIntensity) && lightCount > 0;
    // The top of the stack, or its first entry when the depth is 0.
    const T_Matrix& world = worldStack[std::max(worldDepth, 1) - 1];
    // A copy, so that the stores to the work area below cannot alias it and the loop keeps the
    // matrix in registers.
    const T_Matrix camera = cameraStack[cameraDepth > 1 ? cameraDepth - 1 : 0];
    uint32_t outcode = 0;
    WorkBounds bounds;
    for (int i = 0; i < n; ++i) {
        const uint16_t index = face.indices[i];
        if (index >= vertexTotal)
            return false;
        const vrVert& vert = vertices[index];
        const T_Vector p = transform_point(vert.position, camera);
        workPos[i] = p;
        // Codes are combined by OR, so a bit in loadedOutcode means that at least one corner set
        // it, and 0 means that no corner set a bit.
        outcode |= frustum_outcode(p);
        bounds.minY = std::min(bounds.minY, p.y);
        bounds.maxY = std::max(bounds.maxY, p.y);
        if (attributes & kRasterTextured) {
            const float u = ownUV ? face.u[sets * i] : vert.u;
            const float v = ownUV ? face.v[sets * i] : vert.v;
            workU[i] = u;
            workV[i] = v;
            bounds.minU = std::min(bounds.minU, u);
            bounds.minV = std::min(bounds.minV, v);
        }
        float shade = 1.0f;
        // Shades are worked out only for a target with a palette and a shaded request; otherwise
        // each corner keeps 1.0.
        if (palette && (attributes & kRasterShaded)) {
            if (face.flags & kFaceVertexLight) {
                const bool unlit = (face.flags & kFaceLit) == 0 || (renderOptions & kRenderIntensity) == 0;
                if (unlit) {
                    // A baked light per corner is preferred, and corners beyond the end of the
                    // list take the brightness of the whole face.
                    shade = i < static_cast<int>(face.light.size()) ? face.light[i] : face.brightness;
                } else if (lightCount > 0) {
                    // A corner without its own normal uses that of the face plane. Either way the
                    // normal is rotated by the world matrix, to match the world-space position
                    // passed to lightLevel.
                    T_Vector normal = i < static_cast<int>(face.normals.size()) ? face.normals[i] : face.plane.normal();
                    normal.rotate(world);
                    shade = static_cast<float>(lightLevel(vert.position * world, normal, ambient));
                } else {
                    shade = static_cast<float>(ambient);
                }
            } else if (lamps && shadingSelector == 2) {
                // One normal serves the whole face here, but the light is still evaluated at each
                // corner's position.
                T_Vector normal = face.plane.normal();
                normal.rotate(world);
                shade = static_cast<float>(lightLevel(vert.position * world, normal, ambient));
            }
        }
        workShade[i] = shade;
        // The index list starts as 0, 1, 2 and so on, one entry per work slot.
        polygon[0][i] = static_cast<uint32_t>(i);
    }
    vertexCount = n;
    workOverflow = false;
    loadedOutcode = outcode;
    loadedBounds = bounds;
    return true;
}

// The texture coordinates of a face in a moving or rotating material, advanced by the frame time.
void vrRenderContext::animateFaceUV(vrFace& face, const ibMaterial& material)
{
    const ibMaterial* const m = &material;
    ++pathCounters.animatedFaces;
    const bool ownUV = (face.flags & kFaceOwnUV) != 0;
    const size_t sets = std::max<size_t>(face.uvSetCount, 1);
    for (int i = 0; i < face.vertexCount; ++i) {
        if (ownUV) {
            if (face.u.size() < sets * (i + 1) || face.v.size() < sets * (i + 1))
                break;
            float& u = face.u[sets * i];
            float& v = face.v[sets * i];
            if (m->flags & kMatRotate)
                rotateVertexUV(u, v, m->rotation, m->rotPointU, m->rotPointV);
            if (m->flags & kMatMove)
                scrollVertexUV(u, v, m->moveU, m->moveV);
        } else {
            if (face.indices[i] >= vertexTotal)
                continue;
            vrVert& vert = vertices[face.indices[i]];
            // Shared coordinates advance once per transform stamp however many faces share them.
            if (vert.animStamp == transformStamp)
                continue;
            // The first face to reach a shared vertex settles it for this stamp, even if a later
            // face has another moving material.
            vert.animStamp = transformStamp;
            if (m->flags & kMatMove)
                scrollVertexUV(vert.u, vert.v, m->moveU, m->moveV);
            if (m->flags & kMatRotate)
                rotateVertexUV(vert.u, vert.v, m->rotation, m->rotPointU, m->rotPointV);
        }
    }
}

uint32_t vrRenderContext::constantDepthAttribute(const vrFace& face) const
{
    T_Plane camera;
    face.plane.transformed(camera, cameraInvStack[std::max(cameraDepth, 1) - 1]);
    T_Vector n = camera.normal();
    // The test below compares a cosine, so it needs a unit normal.
    n.normalize();
    // The bit is set when the normal lies within 60 degrees of the camera's z axis, in either
    // direction, as cos 60 is 0.5. A normal of (0, 0, 1) sets it and (0, 1, 0) does not.
    return std::fabs(n.z) >= 0.5f ? kRasterConstantDepth : 0u;
}

void vrRenderContext::drawRSegment(const T_Vector& position, const vrRFace& outline)
{
    if (!target || !target->palette_of())
        return;
    if (!materials || outline.material >= materialCount)
        return;
    const ibMaterial* m = &materials[outline.material];
    // A nonzero draw path leaves the outline to the hardware renderer, and without one nothing is
    // drawn.
    if (drawPath != 0) {
        if (HardwareRenderer* hw = hardware_renderer())
            hw->drawRSegment(*this, position, outline, *m);
        return;
    }
    const T_Vector p = position * cameraStack[std::max(cameraDepth, 1) - 1];
    // Depth runs along y in camera space. The negated comparison also rejects a NaN depth.
    if (!(p.y > 1.0f) || p.y >= farDist)
        return;
    const int n = outline.vertexCount;
    if (n < 3 || n > kWorkVertices || outline.a.size() < static_cast<size_t>(n) ||
        outline.b.size() < static_cast<size_t>(n))
        return;
    const bool ownUV = (outline.flags & kFaceOwnUV) != 0 && outline.u.size() >= static_cast<size_t>(n) &&
                       outline.v.size() >= static_cast<size_t>(n);

    T_Vector up(0, 0, 1);
    up.rotate(view);
    // The cross product with the y axis gives a direction without a y part: an up of (0, 0, 1)
    // yields (1, 0, 0). That is why across adds nothing to the depth below.
    T_Vector across = cross(T_Vector(0, 1, 0), up);
    across.normalize();
    const T_Matrix& portal = portalStack[std::max(portalDepth, 1) - 1];
    for (int k = 0; k < n; ++k) {
        // Reversed winding reads the corners from the end: with 4 corners, slot 0 takes corner 3.
        // Coordinates use the same index and stay with their corner.
        const int i = windingReversed ? n - 1 - k : k;
        const float a = outline.a[i], b = outline.b[i];
        workPos[k] = T_Vector((up.x * b + across.x * a) * portal.row[0].x + p.x, up.y * b + p.y,
                              (up.z * b + across.z * a) * portal.row[2].z + p.z);
        workU[k] = ownUV ? outline.u[i] : 0.0f;
        workV[k] = ownUV ? outline.v[i] : 0.0f;
        workShade[k] = 1.0f;
        polygon[0][k] = static_cast<uint32_t>(k);
    }
    vertexCount = n;
    workOverflow = false;

    uint32_t attributes = 0;
    float levelValue = 0.0f;
    const ibImage* tex = m->texture;
    if ((m->flags & kMatTextured) && tex && (tex->flags & kImageLoaded)) {
        attributes = kRasterTextured | kRasterConstantDepth | kRasterTransposed;
        if ((tex->flags & kImageLevels) && outline.texelScale > 0.0f) {
            attributes |= 0x100;
            // The value falls with distance: twice the depth gives half of it. The texelScale test
            // above keeps the divisor from being 0.
            levelValue = tex->width * pixelScale / (outline.texelScale * p.y);
        }
    }
    ++pathCounters.outlines;
    outputPolygon(attributes, m, 0, levelValue);
}
