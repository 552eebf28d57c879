// The glare with scene nodes: the source placed 50 units out in its direction, the flare spots on
// the far side of the view's axis, both glare nodes hidden with the source out of view or the
// object disabled, the sun's one-step hiding, the moon's frames, and a missing node refused.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "../engine/core_fixture.h"
#include "effect_scene.h"
#include "engine/name_registry.h"
#include "scene/node.h"
#include "scene/node_group.h"
#include "scene/node_test.h"
#include "world/effects/glare_nodes.h"

namespace {

constexpr double kQuarterTurn = 1.5707963267948966;

// The glare nodes of a prefix, registered by name for the object to find.
class GlareNodes : public CoreFixture {
protected:
    void SetUp() override {
        CoreFixture::SetUp();
        name_registry().purge();
        for (const char* prefix : {"sun_", "moon_"}) {
            for (int i = 0; i <= 8; ++i) add(std::make_unique<vrNodeSpace>(), prefix + std::string("s") + std::to_string(i));
            add(std::make_unique<vrNode>(nullptr, NT_OBJECT), prefix + std::string("g0"));
            add(std::make_unique<vrNodeCase>(), prefix + std::string("g1"));
        }
        s.scene.viewerSpace = nullptr;
        factors[0] = factors[1] = 1.0f;
    }
    void TearDown() override {
        name_registry().purge();
        CoreFixture::TearDown();
    }
    void add(std::unique_ptr<vrNode> node, const std::string& name) {
        names.push_back(name);
        name_registry().add(names.back().c_str(), node.get(), NameKind::node);
        nodes.push_back(std::move(node));
    }
    vrNode* node(const std::string& name) { return static_cast<vrNode*>(findObject(nullptr, name.c_str())); }
    T_Vector where(const std::string& name) {
        T_Matrix m;
        static_cast<vrNodeSpace*>(node(name))->getMatrix(m);
        return m.row[3];
    }
    std::vector<std::string> names;
    std::vector<std::unique_ptr<vrNode>> nodes;
    float factors[2] = {};
    EffectScene s;
};

TEST_F(GlareNodes, TheSourceAndItsSpotsFollowTheView) {
    auto* sun = new _LightOnGlass2(&s.scene, 0.0, 0.0, "sun_", 8, 215, 0);
    EXPECT_TRUE(node("sun_g0")->hidden());  // both start hidden
    EXPECT_TRUE(node("sun_g1")->hidden());
    // Straight ahead: the source 50 units out along the view, shown, its spots on the axis.
    sun->run();
    EXPECT_NEAR(where("sun_s0").y, 50.0f, 1e-3);
    EXPECT_NEAR(where("sun_s0").x, 0.0f, 1e-3);
    EXPECT_FALSE(node("sun_g0")->hidden());
    EXPECT_FALSE(node("sun_g1")->hidden());
    EXPECT_NEAR(sun->intensity, 1.0, 1e-9);
    // A little to the side: each spot j lies at (j + 1) / n of the point opposite the source.
    sun->set_direction(0.2, 0.0, 0);
    sun->run();
    const T_Vector source = where("sun_s0");
    for (int j = 1; j <= 8; ++j) EXPECT_NEAR(where("sun_s" + std::to_string(j)).x, -source.x * (j + 1) / 8.0f, 1e-3) << j;
    // Turned away, or behind: both glare nodes hidden.
    for (double azimuth : {kQuarterTurn, 2 * kQuarterTurn}) {
        sun->set_direction(azimuth, 0.0, 0);
        sun->run();
        EXPECT_TRUE(node("sun_g0")->hidden()) << azimuth;
        EXPECT_TRUE(node("sun_g1")->hidden()) << azimuth;
    }
    // Disabled: hidden, nothing placed.
    sun->set_direction(0.0, 0.0, 0);
    sun->flags |= _LightOnGlass2::kDisabled;
    sun->run();
    EXPECT_TRUE(node("sun_g0")->hidden());
    delete sun;
}

TEST_F(GlareNodes, TheSunHidesItsSecondGlareForOneStepAndTheMoonStepsItsFrames) {
    auto* sun = new _CarSun2(&s.scene, true);
    sun->set_direction(0.0, 0.0, 0);
    sun->flags |= _LightOnGlass2::kSecondHidden;
    sun->run();
    EXPECT_FALSE(node("sun_g0")->hidden());
    EXPECT_TRUE(node("sun_g1")->hidden());
    sun->run();
    EXPECT_FALSE(node("sun_g1")->hidden());
    delete sun;

    auto* moon = new _CarMoon2(&s.scene);
    moon->run();
    EXPECT_TRUE(moon->flags & _LightOnGlass2::kDisabled);  // runs again only when turned
    moon->flags &= ~_LightOnGlass2::kDisabled;
    s.scene.absoluteTime = 0.35;
    moon->run();
    EXPECT_FALSE(node("moon_g1")->hidden());
    moon->run();
    EXPECT_TRUE(node("moon_g1")->hidden());  // disabled again: hidden
    delete moon;
}

TEST_F(GlareNodes, AMissingNodeIsRefusedByName) {
    name_registry().purge();
    EXPECT_NE(EXIT_CODE_OF(_LightOnGlass2(&s.scene, 0.0, 0.0, "sun_", 8, 215, 0)), -1);
}

}  // namespace
