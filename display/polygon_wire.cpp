// Wireframe output: outlines and single lines clipped to the view volume and drawn as screen lines.
#include <algorithm>

#include "display/draw2d.h"
#include "display/render_context.h"

// Carries the points in workPos into camera space, clips them against the five frustum planes and
// joins the projected survivors with lines. Both callers fill workPos first, because wireOutput
// transforms it in place and resets the context's first polygon list, vertex count and clip flags.
// A closed outline also joins its last point to its first.
void vrRenderContext::wireOutput(int count, uint32_t colour, bool closed)
{
    if (!target || count < 2 || count > kWorkVertices)
        return;
    // Depths 0 and 1 both use the first matrix.
    const T_Matrix& top = cameraStack[std::max(cameraDepth, 1) - 1];
    for (int i = 0; i < count; ++i) {
        workPos[i] = workPos[i] * top;
        polygon[0][i] = static_cast<uint32_t>(i);
    }
    vertexCount = count;
    workOverflow = false;
    // The flags stay set for the rest of the node.
    clipFlags = kClipAll;
    static constexpr uint32_t order[5] = {kClipNear, kClipTop, kClipRight, kClipBottom, kClipLeft};
    int sel = 0;
    for (uint32_t flag : order) {
        // Each pass reads list sel and writes the other, so after the flip sel names the newest
        // result.
        count = clipPolygonToFrustumPlane(0, count, polygon[sel ^ 1], polygon[sel], flag);
        sel ^= 1;
        if (count == 0)
            return;
    }
    int px[kWorkVertices], py[kWorkVertices];
    for (int i = 0; i < count; ++i) {
        RasterVertex r;
        projectVertex(static_cast<int>(polygon[sel][i]), r);
        px[i] = r.x >> 20;
        py[i] = r.y >> 20;
    }
    const int segments = closed ? count : count - 1;
    for (int i = 0; i < segments; ++i) {
        const int j = (i + 1) % count;
        draw_line(target, px[i], py[i], px[j], py[j], static_cast<int>(colour), 0);
    }
    // One count per outline, however many segments it drew.
    ++drawCounters.lines;
}

void vrRenderContext::drawWireSegment(int count, const T_Vector* points)
{
    if (!points || count < 2 || count > kWorkVertices)
        return;
    for (int i = 0; i < count; ++i)
        workPos[i] = points[i];
    wireOutput(count, 0, true);
}

void vrRenderContext::drawWireLine(const T_Vector& from, const T_Vector& to)
{
    workPos[0] = from;
    workPos[1] = to;
    wireOutput(2, 5, false);
}
