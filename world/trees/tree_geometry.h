// The tree's geometry: a bent trunk of triangular section, a camera-facing crown billboard and
// double-sided leaf cards, written as lit vertices (and the trunk's indices) into the caller's
// buffers.
#pragma once

#include <cstdint>

#include "display/face.h"
#include "engine/math.h"

using TreeVertex = DeviceLVertex;

// The leaf colour written into every tree vertex (opaque white) and the wind of the sway springs.
constexpr uint32_t kTreeLeafColour = 0xFFFFFFFFu;
constexpr double kTreeWind = 0.0;

// Writes 3 x (segments + 1) + 1 vertices and their indices (appended at `indexCount`); fills the
// skeleton points 0..segments + 1 (point 0 must hold the foot). Returns the vertex count.
int build_trunk(TreeVertex* out, T_Vector* skeleton, int segments, float R, float L, float sx, float sy,
                uint16_t* indices, int& indexCount);
// Six vertices: two triangles from a to b, turned to the view vector.
int build_crown_billboard(TreeVertex* out, const T_Vector& a, const T_Vector& b, const T_Vector& view);
// Twelve vertices each: a kite-shaped card at the base, both windings of its two triangles.
int add_leaf_tr0(TreeVertex* out, const T_Vector& base, float azimuth, float tilt, float length, int flag);
int add_leaf_tr1(TreeVertex* out, const T_Vector& base, float azimuth, float tilt, float length, int flag);

// One damped spring over a frame (steps of 0.01 s, the remainder dropped); returns the time
// counter plus the frame length.
double integrate_sway(float& position, float& velocity, float& acceleration, double A, double counter, double dt);
