// The tree generator: sway, detail, material and the draw calls of one tree.
#include "world/trees/tree_generator.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "display/material.h"
#include "display/palette.h"
#include "display/surface.h"
#include "display/render_context.h"
#include "display/triangle_list.h"
#include "engine/name_registry.h"
#include "scene/module.h"
#include "scene/node_group.h"
#include "world/trees/tree_geometry.h"

namespace {

constexpr int kRows = 27;

// The buffers every tree is built in; one tree is built and drawn before the next.
TreeVertex g_vertices[400];
uint16_t g_indices[104];
TreeCounts g_counts;

// The material found for a node, kept beside it (its parameter values hold 32-bit words).
std::unordered_map<const vrNode*, ibMaterial*>& tree_materials() {
    static std::unordered_map<const vrNode*, ibMaterial*> materials;
    return materials;
}

// One row of the leaf table: the segment (0: P2 to P3, 1: P1 to P2), the place on it for each
// kind, the azimuth as one of UA..UD plus k tenths of pi, the tilt as 0.3 times one of UA..UD,
// the length in segment lengths and the mirror flag.
struct LeafRow {
    int segment;
    float f0, f1;
    int azimuth, k, tilt;
    float length;
    int flag;
};
enum { UA, UB, UC, UD };
constexpr LeafRow kLeaves[kRows] = {
    {0, 0.6f, 0.6f, UB, 18, UD, 0.5f, 0},   {0, 0.55f, 0.55f, UB, 12, UD, 0.5f, 1},
    {0, 0.5f, 0.5f, UB, 6, UD, 0.5f, 1},    {0, 0.45f, 0.45f, UB, 0, UD, 0.5f, 0},
    {0, 0.4f, 0.4f, UB, 14, UD, 0.5f, 0},   {0, 0.35f, 0.35f, UB, 8, UD, 0.5f, 1},
    {0, 0.3f, 0.3f, UB, 2, UD, 0.6f, 1},    {0, 0.25f, 0.25f, UC, 17, UB, 0.6f, 0},
    {0, 0.2f, 0.2f, UC, 11, UB, 0.6f, 0},   {0, 0.15f, 0.15f, UC, 5, UB, 0.6f, 1},
    {0, 0.1f, 0.1f, UC, 19, UB, 0.6f, 1},   {1, 0.95f, 0.95f, UA, 13, UC, 0.6f, 0},
    {1, 0.95f, 0.9f, UA, 7, UC, 0.6f, 0},   {1, 0.9f, 0.85f, UA, 1, UC, 0.8f, 1},
    {1, 0.9f, 0.8f, UA, 15, UC, 0.8f, 1},   {1, 0.85f, 0.75f, UA, 9, UC, 0.8f, 0},
    {1, 0.85f, 0.7f, UA, 3, UC, 0.8f, 0},   {1, 0.8f, 0.65f, UA, 16, UC, 0.8f, 1},
    {1, 0.8f, 0.6f, UA, 10, UC, 0.8f, 1},   {1, 0.75f, 0.55f, UA, 4, UC, 0.8f, 0},
    {1, 0.75f, 0.5f, UA, 18, UC, 1.0f, 0},  {1, 0.7f, 0.45f, UD, 12, UA, 1.0f, 1},
    {1, 0.7f, 0.4f, UB, 6, UA, 1.0f, 1},    {1, 0.65f, 0.35f, UC, 0, UA, 1.0f, 0},
    {1, 0.65f, 0.3f, UA, 14, UA, 1.0f, 0},  {1, 0.6f, 0.25f, UD, 8, UA, 1.0f, 1},
    {1, 0.6f, 0.2f, UB, 2, UA, 1.0f, 1},
};

ibMaterial* find_tree_material(const vrNode* node, const char* name) {
    if (auto* module = static_cast<vrModule*>(node->owner); module && module->materials)
        for (int i = 0; i < module->materialCount; ++i)
            if (std::strncmp(module->materials[i].name, name, sizeof module->materials[i].name) == 0)
                return &module->materials[i];
    return static_cast<ibMaterial*>(findMaterial(name));
}

// The colour of the tree's vertices: the leaf colour over a texture; a material of a plain colour
// (no texture to show) gives its own colour and opacity, as it fills a face, where the leaf white
// would leave the tree a white cut-out.
uint32_t vertex_colour(const vrRenderContext& context, const ibMaterial* material) {
    const ibPalette* palette = context.target ? context.target->palette_of() : nullptr;
    if (!material || (material->flags & kMatTextured) || !palette) return kTreeLeafColour;
    const uint8_t* rgb = palette->colours[material->colour & 0xFF];
    const double opacity = std::clamp(1.0 - double(material->transparency), 0.0, 1.0);
    return uint32_t(opacity * 255.0) << 24 | uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2];
}

void paint(TreeVertex* vertices, int count, uint32_t colour) {
    if (colour == kTreeLeafColour) return;
    for (int i = 0; i < count; ++i) vertices[i].colour = colour;
}

vrSceneFunction g_function{TreeGenerator};

}  // namespace

const TreeCounts& last_tree_counts() { return g_counts; }

void register_tree_generator() { registerSceneFunction("$$TreeGenerator", &g_function); }

void forget_tree_materials() { tree_materials().clear(); }

int TreeGenerator(uint32_t, vrRenderContext* context, vrNode* node) {
    if (!context || context->drawPath != 1 || !node || node->nodeType() != NT_FUNCTION) return 0;
    auto* tree = static_cast<vrNodeFunction*>(node);
    if (tree->values.size() < 10) return 0;
    g_counts = TreeCounts{};
    const T_Vector P0 = node->sphere.centre;
    const float r = node->sphere.radius;
    // A sphere from a damaged file that is no number draws nothing.
    if (!std::isfinite(r) || !std::isfinite(P0.x) || !std::isfinite(P0.y) || !std::isfinite(P0.z)) return 0;
    const float A = r / 3.0f, R = A / 20.0f;
    const double d = (context->eyePosition() - P0).length();
    const double far = std::min(d / 100.0, 1.0);  // 1 - t, kept exact at the level steps
    const double t = 1.0 - far;
    const int level = std::max(0, int(30.0 * far - 5.0));

    float v[8];
    std::memcpy(v, tree->values.data(), sizeof v);
    const float sx = v[0], sy = v[4];
    const double dt = context->frameTime;
    v[3] = float(integrate_sway(v[0], v[1], v[2], A, v[3], dt));
    v[7] = float(integrate_sway(v[4], v[5], v[6], A, v[7], dt));
    std::memcpy(tree->values.data(), v, sizeof v);
    const float u1 = kPiShort * v[1] / 4.0f, u5 = kPiShort * v[5] / 4.0f;
    // A negative radius would give a negative remainder: it is brought into 0..3. The remainder is
    // taken before the whole part, which a huge radius would not fit in an int.
    const float spin = kPiShort * A;
    const int turn = std::isfinite(spin) ? ((int(std::fmod(spin, 4.0f)) % 4) + 4) % 4 : 0;
    static const int kSigns[4][4][2] = {{{-1, 1}, {1, 1}, {-1, 5}, {1, 5}},
                                        {{-1, 5}, {1, 5}, {1, 1}, {-1, 1}},
                                        {{1, 1}, {-1, 1}, {1, 5}, {-1, 5}},
                                        {{1, 5}, {-1, 5}, {-1, 1}, {1, 1}}};
    float U[4];
    for (int i = 0; i < 4; ++i) U[i] = float(kSigns[turn][i][0]) * (kSigns[turn][i][1] == 1 ? u1 : u5);

    const uint32_t kind = tree->words[0];
    const char* name = kind == 0 ? "tr0_top" : kind == 1 ? "tr1_top" : nullptr;
    ibMaterial*& material = tree_materials()[node];
    if (!material && name) material = find_tree_material(node, name);
    if (!name) return 1;
    if (material) context->material = material;

    const uint32_t colour = vertex_colour(*context, context->material);
    const bool noClip = context->clipFlags == 0;
    T_Vector P[4] = {P0};
    if (t > 0.2) {
        int indexCount = 0;
        const int n = build_trunk(g_vertices, P, 2, R, A, sx, sy, g_indices, indexCount);
        g_counts.trunkVertices = n;
        g_counts.trunkIndices = indexCount;
        paint(g_vertices, n, colour);
        draw_triangle_list(*context, g_vertices, n, g_indices, indexCount, noClip);
    } else {
        P[1] = P[0] + T_Vector(sx, sy, A);
        P[2] = P[1] + T_Vector(2 * sx, 2 * sy, A);
        P[3] = P[2] + T_Vector(3 * sx, 3 * sy, A);
    }
    T_Matrix inverse;
    T_Matrix::invert(inverse, context->view);
    const T_Vector view = inverse.row[1] * -1.0f;
    const T_Vector top = kind == 0 ? P[3] : P[3] + (P[3] - P[2]) * 0.5f;
    int count = build_crown_billboard(g_vertices, P[1], top, view);
    for (int row = level; row < kRows; ++row) {
        const LeafRow& leaf = kLeaves[row];
        const T_Vector& from = leaf.segment == 0 ? P[2] : P[1];
        const T_Vector& to = leaf.segment == 0 ? P[3] : P[2];
        const T_Vector base = from + (to - from) * (kind == 0 ? leaf.f0 : leaf.f1);
        const float azimuth = U[leaf.azimuth] + float(leaf.k) * kPiShort / 10.0f;
        const float tilt = 0.3f * U[leaf.tilt];
        count += (kind == 0 ? add_leaf_tr0 : add_leaf_tr1)(g_vertices + count, base, azimuth, tilt, leaf.length * A,
                                                            leaf.flag);
    }
    g_counts.crownVertices = count;
    paint(g_vertices, count, colour);
    draw_triangle_list(*context, g_vertices, count, nullptr, 0, noClip);
    return 1;
}
