// Fuzzes the tree generator: a tree node's sphere, kind and parameter values taken from the input,
// drawn from several viewer places on a textured-path context that the software call fills.
#include <cstring>
#include <vector>

#include "display/material.h"
#include "display/palette.h"
#include "display/render_context.h"
#include "display/surface.h"
#include "fuzz/fuzz_support.h"
#include "scene/node_group.h"
#include "world/trees/tree_generator.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::init();
    if (size < 24) return 0;
    static ibSurface surface(64, 48, 1, 0);
    static ibPalette palette;
    static ibMaterial material;
    surface.set_palette(&palette);
    material.colour = 9;
    vrNodeFunction tree("tree");
    float sphere[4];
    std::memcpy(sphere, data, 16);
    tree.sphere.centre = T_Vector(sphere[0], sphere[1], sphere[2]);
    tree.sphere.radius = sphere[3];
    std::memcpy(tree.words, data + 16, 8);
    tree.words[0] &= 3;
    const size_t count = (size - 24) / 4;
    tree.values.resize(count);
    if (count) std::memcpy(tree.values.data(), data + 24, count * 4);
    vrRenderContext context(&surface);
    context.drawPath = 1;
    context.material = &material;
    context.frameTime = 0.05;
    for (float y : {-5.0f, -50.0f, -150.0f}) {
        T_Matrix view;
        view.row[3] = T_Vector(-sphere[0], -(sphere[1] + y), -sphere[2]);
        context.setCamera(view, T_Matrix());
        context.beginFrame(0);
        TreeGenerator(0, &context, &tree);
    }
    forget_tree_materials();
    surface.set_palette(nullptr);
    return 0;
}
