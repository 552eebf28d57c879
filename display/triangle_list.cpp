// Triangle lists of lit vertices.
#include "display/triangle_list.h"

#include <algorithm>
#include <cmath>

#include "display/material.h"
#include "display/image.h"
#include "display/raster_fill.h"
#include "display/render_context.h"

vrTriangleListDrawer triangleListDrawer = nullptr;

void draw_triangle_list(vrRenderContext& c, const DeviceLVertex* vertices, int vertexCount, const uint16_t* indices,
                        int indexCount, bool noClip) {
    if (!vertices || vertexCount <= 0) return;
    if (triangleListDrawer && c.drawPath != 0) {
        triangleListDrawer(c, vertices, vertexCount, indices, indexCount, noClip);
        return;
    }
    if (!c.target || !c.material) return;
    // No device takes the list: the rasterizer fills it. Its camera space has the near plane at
    // depth 1, a device's is not scaled by the near distance (setCamera), and the node's clip flags
    // were worked out for the device's volume, so every plane is tried unless the caller says the
    // node lies inside.
    const int32_t path = c.drawPath;
    const uint32_t flags = c.clipFlags;
    const float k = path != 0 && c.nearDist > 0.0 ? float(1.0 / c.nearDist) : 1.0f;
    c.drawPath = 0;
    c.clipFlags = noClip ? 0u : uint32_t(kClipAll);
    const T_Matrix& camera = c.cameraStack[std::max(c.cameraDepth, 1) - 1];
    const ibImage* texture = c.material->texture;
    const bool textured = (c.material->flags & kMatTextured) && texture && (texture->flags & kImageLoaded);
    const int corners = indices ? indexCount : vertexCount;
    for (int t = 0; t + 3 <= corners; t += 3) {
        bool inside = true;
        for (int k3 = 0; k3 < 3; ++k3) {
            const int i = indices ? indices[t + k3] : t + k3;
            if (i < 0 || i >= vertexCount) {
                inside = false;
                break;
            }
            const DeviceLVertex& v = vertices[i];
            c.workPos[k3] = (T_Vector(v.x, v.y, v.z) * camera) * k;
            // A corner that is no number (a damaged tree's values) has no place on the screen.
            const T_Vector& p = c.workPos[k3];
            if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
                inside = false;
                break;
            }
            c.workU[k3] = v.tu;
            c.workV[k3] = v.tv;
            c.workShade[k3] = 1.0f;
            c.polygon[0][k3] = uint32_t(k3);
        }
        if (!inside) continue;
        c.vertexCount = 3;
        c.workOverflow = false;
        c.outputPolygon(textured ? uint32_t(kRasterTextured) : 0u, c.material, 0, 0.0f);
    }
    c.drawPath = path;
    c.clipFlags = flags;
}
