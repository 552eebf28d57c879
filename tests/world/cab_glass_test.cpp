// Rain on the 3D cab's windscreen: the glass takes over the windscreen texture's pixels (what is
// drawn on it is what the texture shows) and gives them back when it goes; splashes, the blades'
// turn, the wet case and the rain node by the flags; without the material it idles.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "display/image.h"
#include "display/surface.h"
#include "effect_scene.h"
#include "engine/name_registry.h"
#include "scene/node.h"
#include "scene/node_group.h"
#include "scene/node_test.h"
#include "scene/scene_services.h"
#include "world/effects/cab_glass.h"

namespace {

class TwoCases : public vrNodeCase {
public:
    TwoCases() : vrNodeCase("GlassKey") { setListCount(2); }
};

class CabGlass : public ::testing::Test {
protected:
    void SetUp() override {
        previousOwner = name_registry().owner();
        name_registry().set_owner(&owner);
        name_registry().add("txr\\glass_1.msk", s.owned->masks[0].get());
        name_registry().add("txr\\glass_2.msk", s.owned->masks[1].get());
        texture.allocate_pixels();
        for (int i = 0; i < 16 * 12; ++i) texture.pixels[i] = 7;
        texture.flags |= kImageLoaded | kImageDirectRead;
        own = texture.pixels;
        s.owned->materials[0].texture = &texture;
        T_Matrix at;
        T_Matrix::translation(at, T_Vector{0.5f, 1.0f, -0.2f});
        set_space_matrix(&space, at, 0);
        s.scene.frameLength = 0.02;
    }
    void TearDown() override {
        name_registry().remove_owner(&owner);
        name_registry().set_owner(previousOwner);
    }
    _Drops2* make(const char* base = "glass") {
        return new _Drops2(&s.scene, &rain, &glassKey, base, nullptr, &space, nullptr, nullptr);
    }

    EffectScene s{2, {"glass"}};
    ibImage texture{16, 12, 1};
    uint8_t* own = nullptr;
    vrNode rain{nullptr, NT_OBJECT};
    TwoCases glassKey;
    vrNodeSpace space;
    int owner = 0;
    void* previousOwner = nullptr;
};

TEST_F(CabGlass, TheGlassIsTheTextureUntilItGoes) {
    _Drops2* glass = make();
    ASSERT_NE(glass->glass, nullptr);
    EXPECT_EQ(glass->glass_width(), 16);
    EXPECT_EQ(glass->glass_height(), 12);
    EXPECT_EQ(glass->outerRadius, 9);
    EXPECT_DOUBLE_EQ(glass->rate, 20.0);
    EXPECT_DOUBLE_EQ(glass->lowerLimit, -0.31415926);
    // Cleared, and the texture reads the glass: a pixel drawn on the glass is the texture's.
    EXPECT_EQ(texture.pixels, glass->glass->page());
    EXPECT_EQ(texture.pixels[5], 0);
    glass->glass->page()[3] = 42;
    EXPECT_EQ(texture.pixels[3], 42);
    EXPECT_EQ(texture.flags & kImageDirectRead, 0u);  // made again from the glass, not the file
    delete glass;
    // Its own pixels come back, untouched, with their flags: the next race reads no freed glass.
    EXPECT_EQ(texture.pixels, own);
    EXPECT_EQ(texture.pixels[3], 7);
    EXPECT_NE(texture.flags & kImageDirectRead, 0u);
}

TEST_F(CabGlass, WithoutTheTexturedMaterialThereIsNoGlass) {
    s.owned->materials[0].texture = nullptr;
    _Drops2* glass = make();
    EXPECT_EQ(glass->glass, nullptr);
    glass->flags = _Wipers::kRaining | _Wipers::kRainShown | _Wipers::kWipersOn;
    for (int i = 0; i < 10; ++i) glass->run();  // idles: no splash, no drop, no division by a size of 0
    EXPECT_EQ(glass->runningDrops, 0);
    delete glass;
    _Drops2* other = make("nothing");
    EXPECT_EQ(other->glass, nullptr);
    EXPECT_EQ(other->splash, nullptr);
    delete other;
    EXPECT_EQ(texture.pixels, own);
}

TEST_F(CabGlass, FlagsChooseTheWetCaseTheRainNodeAndTheSplashes) {
    _Drops2* glass = make();
    struct Case {
        uint8_t flags;
        int wetCase;
        bool rainShown;
    };
    const Case cases[] = {
        {0, 0, false},
        {_Wipers::kRaining | _Wipers::kRainShown, 1, false},
        {_Wipers::kRaining | _Wipers::kFallingRain, 0, true},
        {_Wipers::kFallingRain, 0, false},  // falling rain shows only while it rains
    };
    for (const Case& c : cases) {
        glass->flags = c.flags;
        glass->run();
        EXPECT_EQ(get_case_child(&glassKey), c.wetCase) << int(c.flags);
        EXPECT_EQ(!rain.hidden(), c.rainShown) << int(c.flags);
    }
    // 20 drops a second: at 20 ms a splash every 2.5 frames lands on the glass.
    glass->flags = _Wipers::kRaining | _Wipers::kRainShown;
    for (int i = 0; i < 5; ++i) glass->run();
    int wet = 0;
    for (int i = 0; i < 16 * 12; ++i) wet += texture.pixels[i] != 0;
    EXPECT_GT(wet, 0);
    delete glass;
}

TEST_F(CabGlass, TheBladeTurnsAboutItsPlaceInTheCab) {
    _Drops2* glass = make();
    glass->flags = _Wipers::kWipersOn;
    glass->angle = 1.0;
    glass->falling = 1;
    glass->run();
    T_Matrix m;
    get_space_matrix(&space, m);
    const double turned = glass->angle - _Wipers::kTop;
    EXPECT_NEAR(m.row[0].x, std::cos(turned), 1e-5);
    EXPECT_NEAR(std::fabs(m.row[0].z), std::fabs(std::sin(turned)), 1e-5);
    EXPECT_NEAR(m.row[3].x, 0.5f, 1e-6);  // the pivot stays where the cab put it
    EXPECT_NEAR(m.row[3].z, -0.2f, 1e-6);
    delete glass;
}

}  // namespace
