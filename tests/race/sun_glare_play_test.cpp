// Facing the low sun in an 8-bit picture with the blinding on: the glare whitens the palette's
// entries up to its range end and darkens those above it. The sky pales with the rest of the
// view; before, its deep blue came from entries above the range end and turned into a dark navy
// band across its top (the trial's first right-hand bend, Up held from the grid).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "../picture/tga_picture.h"
#include "race/cockpit/viewer.h"
#include "race/game_settings.h"
#include "race_fixture.h"
#include "world/effects/glare.h"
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

}  // namespace
