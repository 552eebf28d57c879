// Triangle lists of lit vertices.
#include "display/triangle_list.h"

#include <algorithm>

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
    const T_Matrix& camera = c.cameraStack[std::max(c.cameraDepth, 1) - 1];
    const ibImage* texture = c.material->texture;
    const bool textured = (c.material->flags & kMatTextured) && texture && (texture->flags & kImageLoaded);
    const int corners = indices ? indexCount : vertexCount;
    for (int t = 0; t + 3 <= corners; t += 3) {
        bool inside = true;
        for (int k = 0; k < 3; ++k) {
            const int i = indices ? indices[t + k] : t + k;
            if (i < 0 || i >= vertexCount) {
                inside = false;
                break;
            }
            const DeviceLVertex& v = vertices[i];
            c.workPos[k] = T_Vector(v.x, v.y, v.z) * camera;
            c.workU[k] = v.tu;
            c.workV[k] = v.tv;
            c.workShade[k] = 1.0f;
            c.polygon[0][k] = uint32_t(k);
        }
        if (!inside) continue;
        c.vertexCount = 3;
        c.workOverflow = false;
        c.outputPolygon(textured ? uint32_t(kRasterTextured) : 0u, c.material, 0, 0.0f);
    }
}
