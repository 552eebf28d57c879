// Tree trunks, crowns, leaf cards and the sway spring.
#include "world/trees/tree_geometry.h"

#include <algorithm>
#include <cmath>

namespace {

// Square roots of what a far-swayed step can make negative are taken of 0 instead.
float root(float x) { return std::sqrt(std::max(x, 0.0f)); }

void put(TreeVertex& v, const T_Vector& p, float tu, float tv) {
    v = TreeVertex{p.x, p.y, p.z, 0, kTreeLeafColour, 0, tu, tv};
}

// The twelve vertices of a card: B S1 S2, B S2 S1, S2 S1 T, S2 T S1.
int write_card(TreeVertex* out, const T_Vector (&p)[4], const float (&uv)[4][2]) {
    static const int kOrder[12] = {0, 1, 2, 0, 2, 1, 2, 1, 3, 2, 3, 1};
    for (int i = 0; i < 12; ++i) put(out[i], p[kOrder[i]], uv[kOrder[i]][0], uv[kOrder[i]][1]);
    return 12;
}

}  // namespace

// Builds rings of three vertices from the foot upwards and closes them with a single tip. Step i
// shifts the trunk sideways by i times (sx, sy), so the shifts add up to i(i + 1) / 2: 0, 1, 3, 6.
// Two segments give 10 vertices and 2 x 18 + 9 = 45 indices.
int build_trunk(TreeVertex* out, T_Vector* skeleton, int segments, float R, float L, float sx, float sy,
                uint16_t* indices, int& indexCount) {
    const T_Vector foot = skeleton[0];
    float H = 0.0f;
    for (int i = 0; i <= segments; ++i) {
        // The rise is what keeps the step L long after its sideways shift. With L = 5, sx = 3 and
        // sy = 0, step 1 rises 4; step 2 would need the root of 25 - 36, so it rises 0.
        if (i > 0) H += root(L * L - float(i * i) * (sx * sx + sy * sy));
        const float bend = float(i * (i + 1) / 2);
        const T_Vector K = foot + T_Vector(sx * bend, sy * bend, H);
        const float tv = float(i % 2);
        put(out[3 * i], K, 0.98f, tv);
        put(out[3 * i + 1], K + T_Vector(R, 0, 0), 0.965f, tv);
        put(out[3 * i + 2], K + T_Vector(0, R, 0), 0.999f, tv);
        skeleton[i] = K;
        if (i == 0) continue;
        const uint16_t a0 = uint16_t(3 * (i - 1)), a1 = uint16_t(a0 + 1), a2 = uint16_t(a0 + 2);
        const uint16_t b0 = uint16_t(3 * i), b1 = uint16_t(b0 + 1), b2 = uint16_t(b0 + 2);
        for (uint16_t x : {a0, a1, b1, a0, b1, b0, a2, a0, b0, a2, b0, b2, a1, a2, b2, a1, b2, b1})
            indices[indexCount++] = x;
    }
    const int T = segments + 1;
    H += root(L * L - float(T * T) * (sx * sx + sy * sy));
    const float bend = float(T * (T + 1) / 2);
    // R / 3 on both axes puts the tip over the centroid of the ring's triangle, whose corners lie
    // at 0, R along x and R along y.
    const T_Vector tip = foot + T_Vector(sx * bend + R / 3, sy * bend + R / 3, H);
    put(out[3 * T], tip, 0.98f, float(T % 2));
    skeleton[T] = tip;
    const uint16_t a0 = uint16_t(3 * segments), a1 = uint16_t(a0 + 1), a2 = uint16_t(a0 + 2), t = uint16_t(3 * T);
    for (uint16_t x : {a0, t, a2, a1, t, a0, a2, t, a1}) indices[indexCount++] = x;
    return 3 * T + 1;
}

int build_crown_billboard(TreeVertex* out, const T_Vector& a, const T_Vector& b, const T_Vector& view) {
    // W is square to both the axis and the view. For a unit view square to an axis 8 long, W is 2
    // long and the card 4 wide; looking along the axis, the card shrinks to nothing.
    const T_Vector W = cross(b - a, view) * 0.25f;
    put(out[0], a - W, 0.6f, 1);
    put(out[1], a + W, 0.96f, 1);
    put(out[2], b + W, 0.96f, 0);
    put(out[3], a - W, 0.6f, 1);
    put(out[4], b + W, 0.96f, 0);
    put(out[5], b - W, 0.6f, 0);
    return 6;
}

// The card droops from its base, with side points 45 degrees either way in azimuth and the tip
// pitched 30 degrees below the tilt. Lh is L times the size of cos(q): for L = 3 and q = 0 the tip
// lies about 2.6 out and 1.5 down.
int add_leaf_tr0(TreeVertex* out, const T_Vector& B, float p, float q, float L, int flag) {
    const float quarter = 0.78539815f, third = 1.0471975333f, ninth = 0.3490658444f, sixth = 0.5235987667f;
    const float s = L * std::sin(q);
    const float Lh = root(L * L - s * s);
    const float side = 2.0f * Lh / 3.0f;
    const T_Vector points[4] = {
        B,
        B + T_Vector(std::cos(p + quarter) * std::cos(q - third), std::sin(p + quarter) * std::cos(q - third),
                     std::sin(q - ninth)) * side,
        B + T_Vector(std::cos(p - quarter) * std::cos(q - third), std::sin(p - quarter) * std::cos(q - third),
                     std::sin(q - third)) * side,
        B + T_Vector(std::cos(p) * std::cos(q - sixth), std::sin(p) * std::cos(q - sixth), std::sin(q - sixth)) * Lh};
    static const float kFlag0[4][2] = {{0, 0}, {0.3f, 0.5f}, {0, 1}, {0.6f, 1}};
    static const float kFlag1[4][2] = {{0.6f, 1}, {0.3f, 0.5f}, {0.6f, 0}, {0, 0}};
    return write_card(out, points, flag ? kFlag1 : kFlag0);
}

// Both side points lie straight out along p, one above the other, and the tip is turned 45 degrees
// further round. For L = 2 and q = 0 the sides are 1 out at heights of about +0.71 and -0.71. The
// flag picks the upper or lower half of the texture's tv range.
int add_leaf_tr1(TreeVertex* out, const T_Vector& B, float p, float q, float L, int flag) {
    const float quarter = 0.78539815f;
    const float s = L * std::sin(q);
    const float Lh = root(L * L - s * s);
    const T_Vector points[4] = {
        B,
        B + T_Vector(std::cos(p) * std::cos(q), std::sin(p) * std::cos(q), std::sin(q + quarter)) * (Lh / 2),
        B + T_Vector(std::cos(p) * std::cos(q), std::sin(p) * std::cos(q), std::sin(q - quarter)) * (Lh / 2),
        B + T_Vector(std::cos(p + quarter) * std::cos(q), std::sin(p + quarter) * std::cos(q), std::sin(q)) * Lh};
    static const float kFlag0[4][2] = {{0, 0}, {0.6f, 0}, {0, 0.5f}, {0.6f, 0.5f}};
    static const float kFlag1[4][2] = {{0, 0.5f}, {0.6f, 0.5f}, {0, 1}, {0.6f, 1}};
    return write_card(out, points, flag ? kFlag1 : kFlag0);
}

// Position moves by the old velocity and velocity by the old acceleration, so the caller must keep
// all three between frames. A frame of 0.035 s runs 3 steps of 0.01, yet the counter gains the
// full 0.035; a frame of 0.01 s or less is one step of its own length.
double integrate_sway(float& position, float& velocity, float& acceleration, double A, double counter, double dt) {
    double h = dt;
    int steps = 1;
    if (dt > 0.01) {
        h = 0.01;
        steps = int(dt / 0.01);
    }
    for (int i = 0; i < steps; ++i) {
        position += float(velocity * h);
        velocity += float(acceleration * h);
        acceleration = float(-2.5 * A * position - 0.2 * velocity + 0.03 * A * A * kTreeWind);
    }
    return counter + dt;
}
