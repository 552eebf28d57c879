// The exhaust clouds by switch and renderer, their sizes and missing pictures; lightning bolts by
// interval and their shared fog colour.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "effect_scene.h"
#include "engine/name_registry.h"
#include "engine/task.h"
#include "race/game_settings.h"
#include "world/effects/exhaust.h"
#include "world/effects/flashes.h"
#include "world/race_environment.h"

namespace {

class Exhaust : public ::testing::Test {
protected:
    void SetUp() override {
        set_exhaust_scene(&s.scene);
        saved = game_settings();
        race_environment().exhaustSmoke = race_environment().exhaustVapour = 1;
        race_environment().pictureSet = 0;
    }
    void TearDown() override {
        set_exhaust_scene(nullptr);
        game_settings() = saved;
        race_environment() = RaceEnvironment{};
    }
    // Clouds made by n calls of each update.
    std::pair<int, int> made(int n, double level) {
        int smoke = 0, vapour = 0;
        for (int i = 0; i < n; ++i) {
            const int before = s.children();
            update_exhaust_smoke(nullptr, T_Vector(), T_Vector(1, 0, 0), level);
            smoke += s.children() - before;
            const int middle = s.children();
            update_exhaust_vapour(nullptr, T_Vector(), T_Vector(1, 0, 0), level);
            vapour += s.children() - middle;
        }
        return {smoke, vapour};
    }
    EffectScene s{0};
    GameSettings saved;
};

TEST_F(Exhaust, HardwareSmokesEverySecondCallAndVapoursEveryCall) {
    game_settings().hardware = 1;
    EXPECT_EQ(made(4, 10.0), std::make_pair(2, 4));
    race_environment().exhaustSmoke = 0;
    EXPECT_EQ(made(4, 10.0), std::make_pair(0, 4));
    race_environment().exhaustVapour = 0;
    EXPECT_EQ(made(4, 10.0), std::make_pair(0, 0));
    race_environment().exhaustSmoke = race_environment().exhaustVapour = 1;
    EXPECT_EQ(made(4, 0.4), std::make_pair(0, 0));  // size 0.08: too small
}

TEST_F(Exhaust, LevelTenMakesCloudsOfSizeOneThatBrakeAlongTheirDirection) {
    game_settings().hardware = 1;
    update_exhaust_vapour(nullptr, T_Vector(), T_Vector(0, 1, 0), 10.0);
    auto* v = dynamic_cast<_CarVapor2*>(s.room.getList(0));
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->startSize, 0.5);
    EXPECT_EQ(v->endSize, 1.5);
    EXPECT_EQ(v->life, 0.5);
    EXPECT_EQ(v->deceleration, 9.0);
    EXPECT_EQ(v->velocity.y, 4.0f);
    EXPECT_TRUE(v->ticking());  // started
}

// A model's own smoke: level / 10 up to 1, every call, the size halved on every second one; nothing
// below 0.1 or with the exhaust smoke switched off.
TEST_F(Exhaust, AModelsSmokeAlternatesItsSizeAndFollowsTheSmokeSwitch) {
    game_settings().hardware = 1;
    struct Case {
        double level;
        int exhaust;
        double endSize;  // of the full-sized clouds (4 s for the hardware class); 0: none made
    } const cases[] = {{20.0, 1, 4.0}, {5.0, 1, 2.0}, {0.9, 1, 0.0}, {10.0, 0, 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        race_environment().exhaustSmoke = c.exhaust;
        std::vector<double> sizes;
        for (int i = 0; i < 4; ++i) {
            const int before = s.children();
            update_exhaust_smoke_1(nullptr, T_Vector(), T_Vector(), c.level);
            if (s.children() == before) continue;
            auto* cloud = dynamic_cast<_CarSmoke2*>(s.room.getList(0));
            ASSERT_NE(cloud, nullptr);
            EXPECT_TRUE(cloud->ticking());
            sizes.push_back(cloud->endSize);
        }
        ASSERT_EQ(sizes.size(), c.endSize > 0 ? 4u : 0u);
        for (size_t i = 0; i < sizes.size(); ++i) {
            const double a = sizes[i], b = sizes[(i + 1) % sizes.size()];
            EXPECT_DOUBLE_EQ(std::max(a, b), c.endSize);
            EXPECT_DOUBLE_EQ(std::min(a, b), c.endSize / 2);
        }
    }
}

TEST_F(Exhaust, SoftwareCloudsNeedTheirPictureRun) {
    game_settings().hardware = 0;
    // No smoke or vapour pictures in the scene: no clouds, no crash.
    EXPECT_EQ(made(3, 10.0), std::make_pair(0, 0));
}

TEST_F(Exhaust, SoftwareCloudsTakeTheSetsPictures) {
    EffectScene pictures{64};
    set_exhaust_scene(&pictures.scene);
    // Register the run's first mask under the 16-bit set's name.
    int owner = 0;
    void* previousOwner = name_registry().owner();
    name_registry().set_owner(&owner);
    name_registry().add("m16\\smoke154.msk", pictures.scene.module->masks[0].get());
    race_environment().pictureSet = 2;
    update_exhaust_smoke(nullptr, T_Vector(), T_Vector(1, 0, 0), 10.0);
    auto* c = dynamic_cast<_CarSmoke*>(pictures.room.getList(0));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->table.size(), 64u);
    EXPECT_EQ(c->startSize, 0.5);
    EXPECT_EQ(c->endSize, 2.0);
    name_registry().remove_owner(&owner);
    name_registry().set_owner(previousOwner);
    set_exhaust_scene(&s.scene);
}

// Eight trucks puffing at 50 frames/s keep about a thousand clouds alive; the manager's pool has
// 500 requests and its 501st is fatal, so the clouds must not hold one each.
TEST_F(Exhaust, EightTrucksPuffForFifteenSecondsWithinTheRequestPool) {
    EffectScene pictures{64};
    int owner = 0;
    void* previousOwner = name_registry().owner();
    name_registry().set_owner(&owner);
    name_registry().add("msk\\smoke154.msk", pictures.scene.module->masks[0].get());
    name_registry().add("msk\\vapor154.msk", pictures.scene.module->masks[0].get());
    set_exhaust_scene(&pictures.scene);
    pictures.scene.frameLength = 0.02;
    for (int hardware : {0, 1}) {
        game_settings().hardware = hardware;
        const int before = TaskRequest::pool_in_use();
        int most = 0, live = 0;
        for (int tick = 0; tick < 750; ++tick) {
            for (int truck = 0; truck < 8; ++truck) {
                const T_Vector at(float(truck * 10), 0, 0);
                update_exhaust_smoke(nullptr, at, T_Vector(0, 1, 0), 10.0);
                update_exhaust_vapour(nullptr, at, T_Vector(0, 1, 0), 10.0);
                update_exhaust_vapour(nullptr, at, T_Vector(0, 1, 0), 10.0);
            }
            pictures.tick();
            most = std::max(most, TaskRequest::pool_in_use() - before);
            if (tick == 700) live = pictures.children();
        }
        EXPECT_LE(most, 2) << hardware;
        // Software: 800 smoke clouds of 2 s and 240 vapour clouds of 0.3 s; hardware: every second
        // smoke and vapour of 0.5 s.
        EXPECT_GT(live, hardware ? 700 : 1000) << hardware;
        pictures.tick(150);  // three seconds without new puffs: every cloud has ended
        EXPECT_EQ(pictures.children(), 0) << hardware;
        EXPECT_EQ(TaskRequest::pool_in_use(), before) << hardware;
    }
    name_registry().remove_owner(&owner);
    name_registry().set_owner(previousOwner);
    set_exhaust_scene(&s.scene);
}

TEST(Thunder, IntervalZeroStrikesEachTickAndBoltsShareOneSavedFogColour) {
    EffectScene s;
    auto palette = std::make_unique<ibPalette>();
    palette->fogColourIndex = 5;
    palette->colours[5][0] = 10;
    s.scene.module->palettes.push_back(std::move(palette));
    s.set_depth(2);  // bolts whiten the fog on 16-bit windows
    auto* generator = new _Thunders(&s.scene, "flash", "thunderSound", 0.0, 0.2);
    generator->post_restart(1);
    s.tick(4);
    EXPECT_EQ(s.children(), 3);  // a bolt on each tick whose time advanced, after the first
    EXPECT_GE(lit_bolts(), 1);
    EXPECT_EQ(s.scene.module->palettes[0]->colours[5][0], 235);
    generator->interval = 1e9;
    s.tick(20);
    EXPECT_EQ(lit_bolts(), 0);
    EXPECT_EQ(s.scene.module->palettes[0]->colours[5][0], 10);
}

}  // namespace
