// The tree generator: its detail by distance, trunk and card counts, the sway spring, the values it
// needs, the draw path it draws on, its material, and one tree drawn through the software call.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "display/material.h"
#include "display/palette.h"
#include "display/render_context.h"
#include "display/surface.h"
#include "scene/module.h"
#include "scene/node_group.h"
#include "world/trees/tree_generator.h"
#include "world/trees/tree_geometry.h"

namespace {

class Trees : public ::testing::Test {
protected:
    void SetUp() override {
        surface.set_palette(&palette);
        module.materialCount = 2;
        module.materials.reset(new ibMaterial[2]);
        std::strcpy(module.materials[0].name, "tr0_top");
        std::strcpy(module.materials[1].name, "tr1_top");
        module.materials[0].colour = 9;
        module.materials[1].colour = 9;
        tree.owner = &module;
        tree.sphere.radius = 30.0f;  // A = 10
        tree.values.assign(10, 0);
        context.drawPath = 1;
        look_from(T_Vector(0, -10, 5));
        forget_tree_materials();
    }
    void TearDown() override {
        forget_tree_materials();
        surface.set_palette(nullptr);
    }
    // A camera at the point looking along +y, the tree's foot at the origin.
    void look_from(const T_Vector& eye) {
        T_Matrix view;
        view.row[3] = eye * -1.0f;
        context.setCamera(view, T_Matrix());
        context.beginFrame(0);
    }
    float value(int i) const {
        float f;
        std::memcpy(&f, &tree.values[size_t(i)], 4);
        return f;
    }
    void set_value(int i, float f) { std::memcpy(&tree.values[size_t(i)], &f, 4); }

    ibSurface surface{80, 60, 1, 0};
    ibPalette palette;
    vrRenderContext context{&surface};
    vrModule module;
    vrNodeFunction tree{"tree"};
};

TEST_F(Trees, DetailFallsWithDistance) {
    struct Case {
        float distance;
        int trunkVertices, trunkIndices, crownVertices;
    };
    const Case cases[] = {{10, 10, 45, 330}, {19.9f, 10, 45, 330}, {20, 10, 45, 318},
                          {79, 10, 45, 6 + 12 * 9}, {81, 0, 0, 6 + 12 * 8}, {100, 0, 0, 30}, {500, 0, 0, 30}};
    for (const Case& c : cases) {
        look_from(T_Vector(0, -c.distance, 0));
        EXPECT_EQ(TreeGenerator(0, &context, &tree), 1) << c.distance;
        EXPECT_EQ(last_tree_counts().trunkVertices, c.trunkVertices) << c.distance;
        EXPECT_EQ(last_tree_counts().trunkIndices, c.trunkIndices) << c.distance;
        EXPECT_EQ(last_tree_counts().crownVertices, c.crownVertices) << c.distance;
    }
}

TEST_F(Trees, OnlyTheTexturedDevicePathAndTenValuesDraw) {
    struct Case {
        int drawPath;
        size_t values;
        uint32_t kind;
        int result;
    };
    for (const Case& c : {Case{0, 10, 0, 0}, Case{2, 10, 0, 0}, Case{1, 9, 0, 0}, Case{1, 10, 0, 1},
                          Case{1, 10, 1, 1}, Case{1, 10, 7, 1}}) {
        context.drawPath = c.drawPath;
        tree.values.assign(c.values, 0);
        tree.words[0] = c.kind;
        EXPECT_EQ(TreeGenerator(0, &context, &tree), c.result) << c.drawPath << " " << c.values << " " << c.kind;
    }
    // The node keeps the material it found first; another kind leaves the current one.
    EXPECT_EQ(context.material, &module.materials[0]);
}

TEST_F(Trees, AStraightTrunkStandsInEqualSegments) {
    TreeVertex v[10];
    uint16_t indices[45];
    int count = 0;
    T_Vector skeleton[4] = {T_Vector(1, 2, 3)};
    EXPECT_EQ(build_trunk(v, skeleton, 2, 0.3f, 10.0f, 0, 0, indices, count), 10);
    EXPECT_EQ(count, 45);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(v[3 * i].z, 3 + 10.0f * float(i));
        EXPECT_FLOAT_EQ(skeleton[i].z, 3 + 10.0f * float(i));
    }
    EXPECT_FLOAT_EQ(v[9].z, 33.0f);
    EXPECT_FLOAT_EQ(v[9].x, 1.1f);
    EXPECT_FLOAT_EQ(v[9].y, 2.1f);
    // A sway far beyond the segment length leaves no negative root: the trunk rises no further.
    count = 0;
    build_trunk(v, skeleton, 2, 0.3f, 1.0f, 5.0f, 5.0f, indices, count);
    EXPECT_FLOAT_EQ(v[9].z, 3.0f);
}

TEST_F(Trees, TheSpringIntegratesWholeStepsAndRestsWithoutWind) {
    float p = 0, v = 0, a = 0;
    EXPECT_DOUBLE_EQ(integrate_sway(p, v, a, 10, 1.0, 0.025), 1.025);
    EXPECT_EQ(p, 0.0f);
    // Off rest: two steps of 0.01 for 0.025 s.
    p = 1.0f;
    integrate_sway(p, v, a, 10, 0.0, 0.025);
    // Step 1: p 1, v 0, a -25; step 2: p 1, v -0.25, a = -25 + 0.05.
    EXPECT_FLOAT_EQ(p, 1.0f);
    EXPECT_FLOAT_EQ(v, -0.25f);
    EXPECT_FLOAT_EQ(a, -25.0f + 0.05f);
    p = 1.0f, v = 0, a = 0;
    integrate_sway(p, v, a, 10, 0.0, 0.005);  // a short frame: one step of its own length
    EXPECT_FLOAT_EQ(a, -25.0f);
    // A tree at rest stays upright; only its counters grow.
    context.frameTime = 0.1;
    look_from(T_Vector(0, -10, 0));
    for (int i = 0; i < 3; ++i) TreeGenerator(0, &context, &tree);
    for (int i : {0, 1, 2, 4, 5, 6}) EXPECT_EQ(value(i), 0.0f) << i;
    EXPECT_NEAR(value(3), 0.3f, 1e-6);
    EXPECT_NEAR(value(7), 0.3f, 1e-6);
}

TEST_F(Trees, TheMaterialComesFromTheModuleOrStaysCurrent) {
    EXPECT_EQ(TreeGenerator(0, &context, &tree), 1);
    EXPECT_EQ(context.material, &module.materials[0]);
    vrModule bare;
    vrNodeFunction other{"other"};
    other.owner = &bare;
    other.values.assign(10, 0);
    other.sphere.radius = 30.0f;
    EXPECT_EQ(TreeGenerator(0, &context, &other), 1);
    EXPECT_EQ(context.material, &module.materials[0]);  // drawn with the current one
}

TEST_F(Trees, ANegativeRadiusDrawsWithoutFault) {
    tree.sphere.radius = -30.0f;
    set_value(1, 0.5f);
    EXPECT_EQ(TreeGenerator(0, &context, &tree), 1);
}

// Spheres a damaged file can hold: a radius too large for the turn's whole part is still drawn
// (the undefined-behaviour checks catch the old conversion); one that is no number is not.
TEST_F(Trees, HugeOrNonNumberSpheresDrawWithoutFault) {
    tree.sphere.radius = -3.7e25f;
    EXPECT_EQ(TreeGenerator(0, &context, &tree), 1);
    tree.sphere.radius = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(TreeGenerator(0, &context, &tree), 0);
    tree.sphere.radius = 30.0f;
    tree.sphere.centre.x = std::numeric_limits<float>::infinity();
    EXPECT_EQ(TreeGenerator(0, &context, &tree), 0);
}

// With no device for the textured path, the rasterizer fills the lists.
TEST_F(Trees, ATreeIsDrawnThroughTheSoftwareCall) {
    look_from(T_Vector(0, -40, 10));
    const size_t pixels = size_t(surface.width * surface.height);
    EXPECT_EQ(TreeGenerator(0, &context, &tree), 1);
    size_t drawn = 0;
    for (size_t i = 0; i < pixels; ++i) drawn += surface.page()[i] == 9;
    EXPECT_GT(drawn, 20u);
}

}  // namespace
