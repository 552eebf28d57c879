// Preparing a face's vertices for a hardware device: positions, texture sets, colours or normals.
#include "display/face_device.h"

#include <algorithm>
#include <cmath>

#include "display/material.h"
#include "display/palette.h"

// Turns the corners of an indexed face into flat arrays a device can draw from. Old results are
// dropped first, then material, indices and texture coordinates are checked, and after that one of
// two arrays is filled: normals when the device does the lighting, packed colours when the light
// is worked out here. Further texture sets go to a parallel array in the same corner order. The
// vertex count is written after the loop, so a refused face is left with a count of 0.
uint32_t colour_channel(double value)
{
    if (!(value > 0.0))
        return 0;
    // The upper bound is tested before the cast because converting a double too large for uint32_t
    // is undefined. 254.9 gives 254.
    return value >= 255.0 ? 255u : uint32_t(value);
}

uint32_t strided_vertex_format(const ibMaterial* materials, int materialCount, int m)
{
    uint32_t n = 0;
    // The attached chain is followed while it stays textured; a loop in it ends after eight steps.
    for (int step = 0; step < 8 && materials && m >= 0 && m < materialCount; ++step) {
        const ibMaterial& material = materials[m];
        if (!(material.flags & kMatTextured))
            break;
        // coord counts from zero, so the number of sets is the highest coord in the chain plus
        // one: coords 0 and then 2 give 3, returned as 0x300. A negative coord counts as 0, and an
        // untextured first material leaves n at 0.
        n = std::max(n, uint32_t(std::max(material.coord, 0)) + 1);
        m = material.att;
    }
    return n >= 1 && n <= 8 ? n << 8 : n;
}

bool build_face_device_vertices(vrFace& face, const vrVert* vertices, size_t vertexCount,
                                const ibMaterial* materials, int materialCount, const ibPalette* palette,
                                bool deviceLighting, const vrStridedVertices* object)
{
    vrStridedVertices& d = face.device.get();
    d.normalVertices.clear();
    d.litVertices.clear();
    d.extra.clear();
    d.vertexCount = 0;
    d.slot.release();
    const int n = face.vertexCount;
    if (!materials || face.material < 0 || face.material >= materialCount || n < 1 ||
        face.indices.size() < size_t(n))
        return false;
    // Every index is checked before anything is built, because the main loop reads vertices[index]
    // without a test of its own.
    for (int i = 0; i < n; ++i)
        if (face.indices[i] >= vertexCount)
            return false;
    const ibMaterial& material = materials[face.material];
    double r = 255.0, g = 255.0, b = 255.0;
    if (!(material.flags & kMatTextured) && palette) {
        const uint8_t* c = palette->colours[material.colour & 0xFF];
        r = c[0];
        g = c[1];
        b = c[2];
    }
    const bool ownUV = (face.flags & kFaceOwnUV) != 0;
    // The face's own coordinates lie corner by corner, so set k of corner i is at sets * i + k. A
    // count of 0 is raised to 1 to keep that stride usable.
    const size_t sets = std::max<size_t>(face.uvSetCount, 1);
    if (ownUV && (face.u.size() < sets * size_t(n) || face.v.size() < sets * size_t(n)))
        return false;
    // The face's own set count wins when it is 2 or more; otherwise the first vertex decides for
    // the whole face. A corner with fewer sets gets zeros for the rest.
    uint32_t extraSets = 0;
    if (face.uvSetCount >= 2)
        extraSets = face.uvSetCount - 1u;
    else if (vertexCount > 0 && vertices[0].extraCount() > 0)
        extraSets = vertices[0].extraCount();
    d.extraSetCount = extraSets;
    d.extra.assign(size_t(n) * extraSets * 2, 0.0f);

    const bool normals = (face.flags & kFaceLit) && deviceLighting;
    const bool objectLit = object && !object->litVertices.empty();
    const bool objectNormals = object && !object->normalVertices.empty();
    const bool perVertex = (face.flags & kFaceVertexLight) != 0;
    double alpha = 1.0 - material.transparency;
    // Nearly opaque faces with per-vertex light are made fully opaque: 0.995 would otherwise be
    // cut to 253 and now gives 255.
    if (perVertex && alpha > 0.99)
        alpha = 1.0;
    const uint32_t a = colour_channel(alpha * 255.0);
    if (normals)
        d.normalVertices.resize(size_t(n));
    else
        d.litVertices.resize(size_t(n));

    for (int i = 0; i < n; ++i) {
        const uint16_t index = face.indices[i];
        const vrVert& p = vertices[index];
        const float tu = ownUV ? face.u[sets * size_t(i)] : p.u;
        const float tv = ownUV ? face.v[sets * size_t(i)] : p.v;
        for (uint32_t k = 0; k < extraSets; ++k) {
            float eu = 0.0f, ev = 0.0f;
            if (ownUV) {
                if (k + 1 < sets) {
                    eu = face.u[sets * size_t(i) + k + 1];
                    ev = face.v[sets * size_t(i) + k + 1];
                }
            } else if (2 * k + 1 < p.extra.size()) {
                eu = p.extra[2 * k];
                ev = p.extra[2 * k + 1];
            }
            // Each set takes two floats. With two extra sets, set 1 of corner 1 starts at (1 * 2 +
            // 1) * 2 = 6.
            d.extra[(size_t(i) * extraSets + k) * 2] = eu;
            d.extra[(size_t(i) * extraSets + k) * 2 + 1] = ev;
        }
        if (normals) {
            // The object's own normal when it keeps normals; a pre-lit object has none to give.
            T_Vector normal = face.plane.normal();
            // Later sources override earlier ones: the plane's normal, then the face's normal for
            // this corner, then the object's normal for the shared vertex.
            if (perVertex && size_t(i) < face.normals.size())
                normal = face.normals[size_t(i)];
            if (objectNormals && index < object->normalVertices.size()) {
                const DeviceVertex& o = object->normalVertices[index];
                normal = T_Vector(o.nx, o.ny, o.nz);
            }
            d.normalVertices[size_t(i)] = {p.position.x, p.position.y, p.position.z, normal.x, normal.y, normal.z, tu, tv};
            continue;
        }
        double intensity = face.brightness;
        if (perVertex && (face.flags & kFaceLightStored) && size_t(i) < face.light.size())
            intensity = face.light[size_t(i)];
        // The enclosing object's own intensity, as its vertices were prepared (never what an
        // earlier face made of them).
        if (objectLit && index < object->litVertices.size())
            intensity = (object->litVertices[index].colour & 0xFF) / 255.0;
        // Each channel is clamped before it is shifted, so bright light cannot spill into its
        // neighbour. White at intensity 0.5 with full opacity gives 0xFF7F7F7F.
        const uint32_t colour = a << 24 | colour_channel(intensity * r) << 16 | colour_channel(intensity * g) << 8 |
                                colour_channel(intensity * b);
        d.litVertices[size_t(i)] = {p.position.x, p.position.y, p.position.z, 0, colour, 0xFF000000u, tu, tv};
    }
    d.vertexCount = uint32_t(n);
    d.vertexFormat = strided_vertex_format(materials, materialCount, face.material);
    return true;
}
