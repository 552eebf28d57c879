// The vertices a hardware device draws a face or a segment's batch from, prepared once after loading.
#pragma once

#include <cstddef>

#include "display/face.h"

struct ibMaterial;
struct ibPalette;

// One colour channel from a value on the 0..255 scale, cut toward zero and kept inside 0..255 (never
// into the next channel); a value that is no number gives 0.
uint32_t colour_channel(double value);

// Builds a face's device-lit vertices (a lit face, lighting by the device) or its pre-lit ones,
// coloured by its material (white when textured, else the palette's colour), its brightness or
// per-vertex light, or by the enclosing object's own pre-lit vertices when it has them. False
// (and nothing built) when the face's material or a vertex index lies outside what is given.
bool build_face_device_vertices(vrFace& face, const vrVert* vertices, size_t vertexCount,
                                const ibMaterial* materials, int materialCount, const ibPalette* palette,
                                bool deviceLighting, const vrStridedVertices* object);

// The number of texture-coordinate sets a draw with material m and its attached chain uses, as the
// vertex-format word (sets << 8, or the number itself when outside 1..8).
uint32_t strided_vertex_format(const ibMaterial* materials, int materialCount, int m);
