// Rain on the windscreen: drops by the frame length, the carried fractions of splashes and runners,
// the wipers' reversals and what the blades wipe, the glass bending the view at every depth, the
// deferred deletion and the faults (a glass of no size, drops outliving their glass), and the
// race's choice of what shows by weather, options and view.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "display/draw2d.h"
#include "display/palette.h"
#include "display/surface.h"
#include "display/widget_paint.h"
#include "effect_scene.h"
#include "engine/diagnostics.h"
#include "engine/random.h"
#include "race/game_settings.h"
#include "race/cockpit/key_state.h"
#include "race/cockpit/viewer.h"
#include "scene/node.h"
#include "world/effects/car_wiper.h"
#include "world/effects/flashes.h"
#include "world/effects/wipers.h"

namespace {

constexpr double kShortFrame = 1.0 / 64.0;  // below 0.02 s: drops stand still

// A scene whose view is a memory surface of the given depth with a palette.
class GlassScene : public ::testing::Test {
protected:
    void make_view(int width, int height, int bytes) {
        view = std::make_unique<ibWindowSurface>(width, height, bytes, 0);
        view->surface()->set_palette(&palette);
        s.scene.surface = std::move(view);
    }
    ibSurface* view_surface() { return s.scene.surface->surface(); }
    _Drops* make_drops(uint8_t flags) {
        ibMask* pictures[2] = {s.owned->masks[0].get(), s.owned->masks[1].get()};
        auto* drops = new _Drops(&s.scene, 50.0, &s.scene, pictures, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr);
        drops->flags = flags;
        return drops;
    }
    EffectScene s{2};
    ibPalette palette;
    std::unique_ptr<ibWindowSurface> view;
};

TEST_F(GlassScene, ADropRunsByTheFrameLength) {
    make_view(64, 41, 1);
    _Drops* drops = make_drops(0);
    struct Case {
        double frame;
        int step;
    };
    for (const Case c : {Case{0.02, 1}, Case{0.0625, 3}, Case{kShortFrame, 0}}) {
        s.scene.frameLength = c.frame;
        auto* drop = new _Drop(&s.scene, drops, 20, 5);
        drop->run();
        EXPECT_EQ(drop->y, 5 + c.step) << c.frame;
        EXPECT_LE(std::abs(drop->x - 20), 4);
        delete drop;
    }
    // At the bottom the drop leaves its owner's count and ends itself.
    s.scene.frameLength = 0.02;
    auto* drop = new _Drop(&s.scene, drops, 20, 39);
    drops->runningDrops = 1;
    drop->post_restart(1);
    EXPECT_EQ(CloudTicker::of(s.scene.tasks).members(), 1);
    s.tick(3);
    EXPECT_EQ(drops->runningDrops, 0);
    EXPECT_EQ(CloudTicker::of(s.scene.tasks).members(), 0);  // deleted by the ticker
}

TEST_F(GlassScene, SplashesAndRunnersCarryTheirFractions) {
    make_view(64, 41, 1);
    s.scene.frameLength = kShortFrame;  // 0.78125 splashes and 0.078125 runners a run, exactly
    _Drops* drops = make_drops(_Wipers::kRaining | _Wipers::kRainShown);
    drops->post_restart(1);
    s.tick(1);
    int runs = 0;
    for (; runs < 128; ++runs) drops->run();
    // Nothing is lost: the drops made and the carried fraction add up to the rate's share.
    EXPECT_DOUBLE_EQ(drops->runningDrops + drops->runnerCarry, 128 * 50.0 / 10.0 * kShortFrame);
    EXPECT_GE(drops->splashCarry, 0.0);
    EXPECT_LE(drops->splashCarry, 1.0);
    // Without rain shown nothing more is made.
    const int made = drops->runningDrops;
    drops->flags = _Wipers::kRaining;
    for (int i = 0; i < 64; ++i) drops->run();
    EXPECT_EQ(drops->runningDrops, made);
}

TEST_F(GlassScene, TheWipersReverseOncePerPass) {
    make_view(64, 41, 1);
    for (double frame : {kShortFrame, 2.0}) {
        s.scene.frameLength = frame;
        _Drops* drops = make_drops(_Wipers::kWipersOn);
        int tops = 0, bottoms = 0;
        for (int i = 0; i < 400; ++i) {
            const int32_t was = drops->falling;
            drops->passDone = 0;
            drops->run();
            if (was && !drops->falling) {
                ++bottoms;
                EXPECT_LT(drops->angle, drops->lowerLimit);
            }
            if (!was && drops->falling) {
                ++tops;
                EXPECT_GT(drops->angle, _Wipers::kTop);
                EXPECT_EQ(drops->passDone, 1);
            } else {
                EXPECT_EQ(drops->passDone, 0);
            }
        }
        EXPECT_GE(tops, frame > 1.0 ? 190 : 2) << frame;
        EXPECT_LE(std::abs(tops - bottoms), 1) << frame;
        // Switched off, every run counts as a finished pass.
        drops->flags = 0;
        drops->passDone = 0;
        drops->run();
        EXPECT_EQ(drops->passDone, 1);
        delete drops;
    }
}

TEST_F(GlassScene, TheBladesWipeTheSweptSector) {
    make_view(320, 200, 1);
    s.scene.frameLength = 1.0;  // from pi/2 down past 0 in one run
    _Drops* drops = make_drops(_Wipers::kWipersOn);
    clear_surface(drops->glass, 7, 1);
    drops->run();
    auto at = [&](int x, int y) { return drops->glass->page()[y * drops->glass->pitch + x]; };
    // The first pivot stands at (200, 209); the blade reaches from 10 to 199 pixels out.
    EXPECT_EQ(at(200, 100), 0);  // straight above the pivot
    EXPECT_EQ(at(300, 190), 0);  // low on its right
    EXPECT_EQ(at(113, 159), 7);  // up to the left, past where this run's sweep stopped (-45 degrees)
    EXPECT_EQ(at(5, 5), 7);      // beyond the blade's reach
}

TEST_F(GlassScene, TheGlassBendsTheViewAtEveryDepth) {
    for (int bytes : {1, 2, 4}) {
        make_view(32, 9, bytes);
        ibSurface* v = view_surface();
        for (int y = 0; y < v->height; ++y)
            for (int x = 0; x < v->width * bytes; ++x) v->page()[y * v->pitch + x] = uint8_t(x / bytes + 1);
        _Drops* drops = make_drops(_Wipers::kRainShown);
        drops->glass->page()[2 * drops->glass->pitch + 3] = 2;
        drops->run();
        auto pixel = [&](int x, int y) { return v->page()[y * v->pitch + x * bytes]; };
        EXPECT_EQ(pixel(3, 2), 6) << bytes;  // takes the pixel two to its right
        EXPECT_EQ(pixel(4, 2), 5) << bytes;
        EXPECT_EQ(pixel(3, 1), 4) << bytes;
        EXPECT_EQ(v->drawMode, kDrawSolid);  // the view's draw mode is given back
        delete drops;
    }
}

// A glass that says when it goes.
class WatchedDrops : public _Drops {
public:
    WatchedDrops(vrApplication* app, ibMask** pictures, bool& gone_)
        : _Drops(app, 50.0, app, pictures, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr), gone(gone_) {}
    ~WatchedDrops() override { gone = true; }
    bool& gone;
};

TEST_F(GlassScene, DeletionWaitsForTheLastDrop) {
    make_view(64, 41, 1);
    s.scene.frameLength = 0.02;
    bool gone = false;
    ibMask* pictures[2] = {s.owned->masks[0].get(), s.owned->masks[1].get()};
    auto* drops = new WatchedDrops(&s.scene, pictures, gone);
    drops->post_restart(1);
    auto* drop = new _Drop(&s.scene, drops, 10, 37);
    drops->runningDrops = 1;
    drop->post_restart(1);
    drops->post_delete(1);
    EXPECT_TRUE(drops->flags & _Wipers::kStopRequested);
    s.tick(2);
    EXPECT_FALSE(gone);
    // The drop reaches the bottom on its next runs, then the glass goes.
    s.tick(8);
    EXPECT_TRUE(gone);
}

TEST_F(GlassScene, FaultsLeaveTheGlassIdle) {
    // A view of no size gives a glass without pixels: nothing is made or drawn, and the module's
    // splash picture stays in its table.
    s.set_depth(1);
    _Drops* idle = make_drops(_Wipers::kRaining | _Wipers::kRainShown | _Wipers::kWipersOn);
    EXPECT_EQ(idle->glass, nullptr);
    EXPECT_EQ(idle->splash, nullptr);
    for (int i = 0; i < 100; ++i) idle->run();
    EXPECT_EQ(idle->runningDrops, 0);
    EXPECT_NE(s.owned->masks[0], nullptr);
    // Drops whose glass is deleted at once end without touching it.
    make_view(64, 41, 1);
    _Drops* drops = make_drops(0);
    auto* drop = new _Drop(&s.scene, drops, 10, 5);
    drop->post_restart(1);
    s.tick(2);
    delete drops;
    EXPECT_EQ(drop->owner, nullptr);
    s.tick(3);
    EXPECT_EQ(CloudTicker::of(s.scene.tasks).members(), 0);  // it ended
}

// The race's wiper object: what shows by weather, the drops option and the view.
class RaceWiper : public GlassScene {
protected:
    void SetUp() override {
        make_view(64, 41, 1);
        saved = game_settings();
        KeyTableInit(key_state());
        current_viewer() = &viewer;
        ibMask* pictures[2] = {s.owned->masks[0].get(), s.owned->masks[1].get()};
        wiper = new CarWiper(&s.scene, pictures, nullptr);
        wiper->wiper = &blade;
        wiper->wiper1 = &blade1;
    }
    void TearDown() override {
        current_viewer() = nullptr;
        game_settings() = saved;
        KeyStateReset(key_state());
    }
    GameSettings saved;
    _Viewer viewer{99, nullptr, nullptr};
    vrNode blade, blade1;
    CarWiper* wiper = nullptr;
};

TEST_F(RaceWiper, WhatShowsByWeatherOptionsAndView) {
    struct Case {
        int weather;
        uint32_t eff;
        int32_t camera, look;
        bool drops, falling, blades;
    };
    const Case cases[] = {
        {0, eff_drops, camera_cab, 0, false, false, true},     // no rain: nothing, whatever the options
        {1, eff_drops, camera_cab, 0, true, false, true},      // in the cab: drops on the glass
        {1, eff_drops, camera_chase, 0, false, true, false},   // outside: falling rain, no blades
        {1, 0, camera_chase, 0, false, false, false},          // drops off
        {1, eff_drops, camera_cab, 1, false, true, false},     // looking aside from the cab (software)
    };
    for (const Case& c : cases) {
        game_settings().weather = c.weather;
        game_settings().eff = c.eff;
        viewer.cameraMode = c.camera;
        viewer.lookDir = c.look;
        wiper->run();
        EXPECT_EQ((wiper->flags & _Wipers::kRainShown) != 0, c.drops) << c.camera << c.look;
        EXPECT_EQ((wiper->flags & _Wipers::kFallingRain) != 0, c.falling) << c.camera << c.look;
        EXPECT_EQ(!blade.hidden() && !blade1.hidden(), c.blades) << c.camera << c.look;
        EXPECT_TRUE(wiper->flags & _Wipers::kRaining);
    }
}

TEST_F(RaceWiper, TheKeySwitchesTheWipersAtTheEndOfAPass) {
    game_settings().weather = 1;
    wiper->flags = 0;
    for (int i = 0; i < 5; ++i) wiper->run();
    EXPECT_FALSE(wiper->flags & _Wipers::kWipersOn);  // they start switched off
    key_state().keys[int('W')].state = 1;
    wiper->run();
    key_state().keys[int('W')].state = 0;
    EXPECT_EQ(wiper->wipersOff, 0);
    wiper->run();  // the pass that ended while off switches them on
    EXPECT_TRUE(wiper->flags & _Wipers::kWipersOn);
    key_state().keys[int('W')].state = 1;
    wiper->run();
    key_state().keys[int('W')].state = 0;
    EXPECT_EQ(wiper->wipersOff, 1);
    for (int i = 0; i < 200 && (wiper->flags & _Wipers::kWipersOn); ++i) wiper->run();
    EXPECT_FALSE(wiper->flags & _Wipers::kWipersOn);  // off once the sweep is back at the top
}

TEST_F(RaceWiper, MissingPicturesAndSoundsAreNamedAndTheRainGoesOnWithout) {
    // A route whose resources lack the rain's pictures and sounds: each is named in the warning
    // log, and the rain runs without them.
    const std::string log = testing::TempDir() + "effects_warn.log";
    std::remove(log.c_str());
    set_warn_log_name(log.c_str());
    game_settings().weather = 1;
    CarWiper* bare = create_car_wiper(&s.scene);
    new _Thunders(&s.scene, "flash", "thunderSound", 60.0, 0.2);  // the scene's tasks own it
    set_warn_log_name("");
    std::stringstream text;
    text << std::ifstream(log).rdbuf();
    for (const char* line : {"Effect picture missing: msk\\rain.msk", "Effect picture missing: msk\\rainm.msk",
                             "Effect sound missing: wipersSound", "Effect sound missing: thunderSound"})
        EXPECT_NE(text.str().find(line), std::string::npos) << line << " in\n" << text.str();
    bare->flags |= _Wipers::kRaining | _Wipers::kFallingRain;
    current_viewer()->cameraMode = camera_chase;
    for (int i = 0; i < 10; ++i) bare->run();
    EXPECT_EQ(bare->rainPicture, nullptr);
    std::remove(log.c_str());
}

}  // namespace
