// Facing the low sun in an 8-bit picture with the blinding on: the glare whitens the palette's
// entries up to its range end and darkens those above it. The sky pales with the rest of the
// view; before, its deep blue came from entries above the range end and turned into a dark navy
// band across its top (the trial's first right-hand bend, Up held from the grid).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "../menus/new_game_race.h"
#include "../picture/tga_picture.h"
#include "display/device.h"
#include "display/gl_device.h"
#include "display/material.h"
#include "display/palette.h"
#include "display/surface.h"
#include "engine/name_registry.h"
#include "race/cockpit/viewer.h"
#include "race/game_settings.h"
#include "race/recording.h"
#include "race/replay_scene.h"
#include "race_fixture.h"
#include "scene/node.h"
#include "scene/scene_appl.h"
#include "world/effects/effect_lookup.h"
#include "world/effects/glare.h"
#include "world/effects/glare_nodes.h"
#include "world/race_environment.h"

namespace {

class SunGlarePlay : public RaceFixture {
 protected:
  // Every effect on, as the front end's first start writes them.
  static void all_effects() {
    std::ifstream in("truck.ini");
    std::string ini((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (ini.find("\neff=") == std::string::npos) ini.replace(ini.find("[EFFECTS]"), 9, "[EFFECTS]\neff=1023");
    std::ofstream("truck.ini", std::ios::binary | std::ios::trunc) << ini;
  }
  Picture shot() {
    constexpr int kF5 = 0x74;
    std::filesystem::remove_all("F5DIR");
    key(kF5, true), frame(), key(kF5, false), frame();
    std::filesystem::path file;
    for (const auto& e : std::filesystem::directory_iterator("F5DIR")) file = e.path();
    std::ifstream in(file, std::ios::binary);
    Picture p;
    EXPECT_TRUE(p.read(std::string(std::istreambuf_iterator<char>(in), {}))) << "the F5 picture";
    if (const char* keep = std::getenv("HAULWAY_SHOTS"))  // a folder to keep the picture in
      std::filesystem::copy_file(file, std::string(keep) + "/sun-glare.tga",
                                 std::filesystem::copy_options::overwrite_existing);
    return p;
  }
};

TEST_F(SunGlarePlay, FacingTheLowSunTheWholeSkyPales) {
  set_ini_keys({"cres=1", "f5f6f7=on"});
  all_effects();
  start("trial");
  ASSERT_TRUE(game_settings().eff & eff_blinding);
  _LightOnGlass* sun = race_environment().glare;
  ASSERT_NE(sun, nullptr);
  // Up held from the grid into the first right-hand bend, where the truck runs wide against the
  // rail with the sun ahead (its glare's palette flash whitening the view half way and more).
  key(platform::vk::up, true);
  int facing = 0;
  for (int f = 0; f < 3000 && facing < 10; ++f) {
    frame();
    facing = sun->intensity > 0.4 ? facing + 1 : 0;
  }
  key(platform::vk::up, false);
  ASSERT_EQ(facing, 10) << "the sun never stood ahead";
  const Picture p = shot();
  // The sky's top, right of the message strip and clear of the cab's pillars: pale as the rest,
  // no dark blue left in it (before, most of this band was a navy of about (35, 48, 78)).
  const double dark = p.share(0.42, 0.04, 0.9, 0.18, [](int r, int g, int b) { return r + g + b < 300; });
  EXPECT_LT(dark, 0.02);
  const double pale = p.share(0.42, 0.04, 0.9, 0.18, [](int r, int g, int b) { return r + g + b > 450; });
  EXPECT_GT(pale, 0.8) << "the sky's top washed pale with the rest";
}

// The glare through the OpenGL device, in a race on the circuit and in its replay. The front end
// leaves the hardware flag off when the options' video word asks for no acceleration, and the
// demonstration and the replay of a race recorded so switch it off, while the program still draws
// through the device it was started with: the glare then came from the 2D pictures, whose
// see-through flare spots the device drew as opaque white discs across the view, the source out of
// view as well. Whichever the flag, the device shows the glare nodes, each in its material's colour
// and see-through, and only while the source stands inside the view.
class SunGlareOnTheDevice : public SunGlarePlay, public ::testing::WithParamInterface<int> {
 protected:
  static void SetUpTestSuite() {
    setenv("GALLIUM_DRIVER", "llvmpipe", 1);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  }
  void TearDown() override {
    SunGlarePlay::TearDown();
    close_display();
    display_device() = DisplayDevice{};
  }
  vrSceneAppl* scene() const { return dynamic_cast<vrSceneAppl*>(app->currentApp); }
  // The sun put at a direction relative to the view's axis (radians to the right and up).
  void aim_sun(double right, double up) {
    T_Matrix camera;
    effect_camera(scene(), camera);
    T_Vector ahead = camera.row[1];
    ahead.normalize();
    const double elevation = std::asin(std::clamp(double(ahead.z), -1.0, 1.0)) + up;
    // The azimuth that turns the sky's forward axis (0, 1, 0) onto the view's heading.
    double azimuth = 0.0, best = -2.0;
    for (double a : {std::atan2(-ahead.x, ahead.y), std::atan2(ahead.x, ahead.y)}) {
      T_Matrix turn;
      T_Matrix::rotation_z(turn, float(a));
      T_Vector d(0, 1, 0);
      d.rotate(turn);
      if (dot(d, ahead) > best) best = dot(d, ahead), azimuth = a;
    }
    azimuth -= right;
    RaceEnvironment& e = race_environment();
    if (e.glare3d) e.glare3d->set_direction(azimuth, elevation, 0);
    if (e.glare) e.glare->set_direction(azimuth, elevation, 0);
    for (int f = 0; f < 3; ++f) frame();
  }
  // The frame as the game's screenshot writes it (the replay has no F5 of its own without the
  // front end's panel), kept under `name` when HAULWAY_SHOTS names a folder.
  Picture picture(const std::string& name) {
    std::filesystem::remove_all("F5DIR");
    scene()->take_screenshot(".\\F5DIR");
    std::filesystem::path file;
    for (const auto& e : std::filesystem::directory_iterator("F5DIR")) file = e.path();
    std::ifstream in(file, std::ios::binary);
    Picture p;
    EXPECT_TRUE(p.read(std::string(std::istreambuf_iterator<char>(in), {}))) << "the screenshot";
    if (const char* keep = std::getenv("HAULWAY_SHOTS"))
      std::filesystem::copy_file(file, std::string(keep) + "/" + name + ".tga",
                                 std::filesystem::copy_options::overwrite_existing);
    return p;
  }
  // The glare nodes both hidden.
  static bool nodes_hidden() {
    const _LightOnGlass2* g = race_environment().glare3d;
    return g && (g->glare[0]->flags & NODE_HIDDEN) && (g->glare[1]->flags & NODE_HIDDEN);
  }
  // What the glare changed in the picture: the pixels it differs in from the same view without it.
  struct Glare {
    int pixels = 0;       // that differ from the view without the glare
    double white = 0.0;   // share of them pure white
    double towardYellow = 0.0;  // how much more red and green than blue they gained, on average
    double opacity = 0.0;  // the median of how far each went from the view toward the material's colour
  };
  static Glare glare_in(const Picture& with, const Picture& without, const uint8_t* colour) {
    Glare g;
    std::vector<double> opacities;
    double gained[3] = {};
    for (size_t i = 0; i + 2 < with.rgb.size() && i + 2 < without.rgb.size(); i += 3) {
      const uint8_t* a = &with.rgb[i];
      const uint8_t* b = &without.rgb[i];
      int most = 0;
      for (int k = 0; k < 3; ++k) most = std::max(most, std::abs(a[k] - b[k]));
      if (most <= 16) continue;
      ++g.pixels;
      g.white += a[0] >= 248 && a[1] >= 248 && a[2] >= 248;
      for (int k = 0; k < 3; ++k) gained[k] += a[k] - b[k];
      // Measured in the channel where the material stands furthest from the view behind.
      int k = 0;
      for (int c = 1; c < 3; ++c)
        if (std::abs(colour[c] - b[c]) > std::abs(colour[k] - b[k])) k = c;
      if (std::abs(colour[k] - b[k]) >= 48) opacities.push_back(double(a[k] - b[k]) / double(colour[k] - b[k]));
    }
    if (g.pixels) {
      g.white /= g.pixels;
      g.towardYellow = (gained[0] + gained[1]) / 2.0 / g.pixels - gained[2] / g.pixels;
    }
    if (!opacities.empty()) {
      std::nth_element(opacities.begin(), opacities.begin() + long(opacities.size() / 2), opacities.end());
      g.opacity = opacities[opacities.size() / 2];
    }
    return g;
  }
  // The sun near the view's axis: the glare is drawn, tinted and see-through. Then just above the
  // view's top edge, where it still dazzles a little: the nodes are hidden and nothing is drawn.
  // `where` names the pictures kept.
  void check_the_glare(const std::string& where) {
    SCOPED_TRACE(where);
    aim_sun(3.14159, 0.0);  // behind: no glare at all
    const Picture without = picture(where + "-without");
    const auto* spot = static_cast<const ibMaterial*>(findMaterial("glare_spot"));
    ASSERT_NE(spot, nullptr);
    const uint8_t* yellow = scene()->palette.colours[spot->colour & 0xFF];
    ASSERT_GT(int(yellow[0]) + yellow[1], 2 * yellow[2] + 60) << "the spots' material is yellow";

    aim_sun(0.12, 0.08);
    const Glare g = glare_in(picture(where + "-in-view"), without, yellow);
    // (The start light and the trucks' exhaust flames change a few hundred pixels between frames.)
    EXPECT_GT(g.pixels, 4000) << "the glare is drawn";
    EXPECT_LT(g.white, 0.02) << "of " << g.pixels << " pixels";
    EXPECT_GT(g.towardYellow, 10.0) << "tinted in its material's colour";
    EXPECT_GT(g.opacity, 0.08) << "see-through";
    EXPECT_LT(g.opacity, 0.7) << "see-through";
    ASSERT_NE(race_environment().glare3d, nullptr) << "no glare nodes";
    const _LightOnGlass2& sun = *race_environment().glare3d;
    EXPECT_FALSE(sun.glare[0]->flags & NODE_HIDDEN);
    EXPECT_FALSE(sun.glare[1]->flags & NODE_HIDDEN);

    // A little above the view's top: in front of the view plane, outside the view.
    const float* factors = scene()->view_factors();
    ASSERT_NE(factors, nullptr);
    aim_sun(0.0, std::atan(0.5 * factors[0]) + 0.1);
    EXPECT_TRUE(nodes_hidden());
    const Glare above = glare_in(picture(where + "-above"), without, yellow);
    EXPECT_LT(above.pixels, 2500) << "glare drawn with the sun above the view";
    EXPECT_LT(above.white * above.pixels, 40.0) << "white drawn with the sun above the view";
  }
};

TEST_P(SunGlareOnTheDevice, TheGlareNodesTintedAndSeeThroughOnlyWhileTheSunIsInViewLiveAndReplayed) {
  set_ini_keys({"cres=2", "zbuf=on", "d3d=on", "f5f6f7=on"});
  // The device the game program installs at its start.
  install_gl_device();
  install_recording();
  start();
  game_settings().hardware = GetParam();
  game_settings().recording = 1;
  enter_new_game_race(race_circuit);
  for (int f = 0; f < 40; ++f) frame();
  ASSERT_TRUE(scene() && scene()->surface && scene()->surface->surface()->is_hardware()) << "drawn by the device";
  const std::string flag = "hardware" + std::to_string(GetParam());
  // On the grid before the start: the view stands still.
  check_the_glare(flag + "-race");
  for (int f = 0; f < 60; ++f) frame();

  // The replay of that race, held still on its TV camera's view.
  app->raceScene->history_close();
  ASSERT_TRUE(start_replay(*app));
  for (int f = 0; f < 30; ++f) frame();
  app->replayScene->replaySpeed = 0.0;
  for (int f = 0; f < 5; ++f) frame();
  ASSERT_EQ(scene(), app->replayScene);
  check_the_glare(flag + "-replay");
}

// 0: the front end's software video word (the demonstration's and the replays of such races);
// 1: acceleration on.
INSTANTIATE_TEST_SUITE_P(HardwareFlag, SunGlareOnTheDevice, ::testing::Values(0, 1));

}  // namespace
