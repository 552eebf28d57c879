// Triangle lists of lit vertices drawn with the context's current material: a hardware device
// draws them when one is registered for the context's draw path; otherwise the software
// rasterizer fills them triangle by triangle.
#pragma once

#include <cstddef>
#include <cstdint>

#include "display/face.h"

class vrRenderContext;

// Vertices in the current node's coordinates; indices null draws them in threes as they stand.
// noClip: the caller's node lies wholly inside the view volume.
void draw_triangle_list(vrRenderContext& context, const DeviceLVertex* vertices, int vertexCount,
                        const uint16_t* indices, int indexCount, bool noClip);

// What a hardware device does in place of the rasterizer for a draw path other than 0.
using vrTriangleListDrawer = void (*)(vrRenderContext& context, const DeviceLVertex* vertices, int vertexCount,
                                      const uint16_t* indices, int indexCount, bool noClip);
extern vrTriangleListDrawer triangleListDrawer;
