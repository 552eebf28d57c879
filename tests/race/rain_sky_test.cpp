// The rainy race's sky against its fogged land, played in process on the default world and seen
// through the F5 picture: the land far off fades into the colour the overcast dome is drawn in,
// at every screen depth. Rebuilt for a 16- or 32-bit screen, the fog tables once faded to white
// instead, and each fogged hill stood out of the dome as a pale, hard-edged block.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../menus/new_game_race.h"
#include "../picture/tga_picture.h"
#include "race_fixture.h"
#include "display/surface.h"
#include "scene/palette_tasks.h"
#include "scene/scene_appl.h"

namespace {

struct Screen {
  const char* name;
  std::vector<std::string> settings;
};

class RainSky : public RaceFixture, public ::testing::WithParamInterface<Screen> {};

TEST_P(RainSky, TheFoggedLandFadesIntoTheDomeOnTheTrialGround) {
  const Screen& screen = GetParam();
  std::vector<std::string> settings = screen.settings;
  settings.push_back("f5f6f7=on");
  set_ini_keys(settings);
  start();
  race_to_main_menu();
  game_settings().weather = 1;
  const bool device = std::find(settings.begin(), settings.end(), "d3d=on") != settings.end();
  game_settings().hardware = device ? 1 : 0;
  enter_new_game_race(race_trial);
  for (int f = 0; f < 40; ++f) frame();
  ASSERT_EQ(game_settings().hardware != 0, device);
  // Looking left from the start, over open ground to hills a few hundred metres off.
  constexpr int kLookLeft = 0xBC, kF5 = 0x74;
  key(kLookLeft, true);
  for (int f = 0; f < 30; ++f) frame();
  key(kF5, true), frame(), key(kF5, false), frame();
  key(kLookLeft, false), frame();

  // The picture's number runs on through the process's races: take the one picture there is.
  std::filesystem::path shot;
  for (const auto& e : std::filesystem::directory_iterator("F5DIR")) shot = e.path();
  std::ifstream in(shot, std::ios::binary);
  ASSERT_TRUE(in) << "the F5 picture";
  if (const char* keep = std::getenv("HAULWAY_SHOTS"))  // a folder to keep the picture in
    std::filesystem::copy_file(shot, std::string(keep) + "/rainsky-" + screen.name + ".tga",
                               std::filesystem::copy_options::overwrite_existing);
  Picture p;
  ASSERT_TRUE(p.read(std::string(std::istreambuf_iterator<char>(in), {})));
  // The dome above the horizon, clear of the cab's pillars and mirror.
  const uint8_t* sky = &p.rgb[(size_t(p.height * 100 / 360) * size_t(p.width) + size_t(p.width * 300 / 640)) * 3];
  const int skyLevel = sky[0] + sky[1] + sky[2];
  EXPECT_GT(skyLevel, 3 * 170) << "the light overcast dome";
  // The band from under the cab's roof to the ground: nothing in it far paler than the dome
  // (before, some 6 % of it was the white of the fogged hills).
  const double paler = p.share(0.0, 0.2, 1.0, 0.6, [&](int r, int g, int b) { return r + g + b > skyLevel + 45; });
  EXPECT_LT(paler, 0.01) << screen.name << ", sky " << int(sky[0]) << " " << int(sky[1]) << " " << int(sky[2]);
  // The far hills against the dome, just above the open ground: grey in the fog as the dome is,
  // not green (a 16-bit screen's fog once went only 7/8 of the way to the fog colour, and two
  // thirds of them were a 5-bit step or more greener than grey; a few such pixels are its rounding).
  const double green = p.share(0.4, 0.36, 0.75, 0.42, [](int r, int g, int b) { return g - (r + b) / 2 > 6; });
  EXPECT_LT(green, 0.2) << screen.name;
}

// The F5 picture shows the frame in the colours the screen shows it in: lightning over an 8-bit
// race brightens the screen's palette, and the picture with it (before, the picture was written
// in the module's palette, which the window's surface keeps, and showed no flash at all).
TEST_F(RaceFixture, TheF5PictureShowsTheLightningsFlash) {
  set_ini_keys({"cres=1", "f5f6f7=on"});
  start("trial");
  for (int f = 0; f < 30; ++f) frame();
  vrSceneAppl* scene = dynamic_cast<vrSceneAppl*>(app->currentApp);
  ASSERT_NE(scene, nullptr);
  ASSERT_EQ(scene->surface->surface()->bytesPerPixel, 1);
  constexpr int kF5 = 0x74;
  auto picture = [&] {
    std::filesystem::remove_all("F5DIR");
    key(kF5, true), frame(), key(kF5, false), frame();
    std::filesystem::path shot;
    for (const auto& e : std::filesystem::directory_iterator("F5DIR")) shot = e.path();
    std::ifstream in(shot, std::ios::binary);
    Picture p;
    EXPECT_TRUE(p.read(std::string(std::istreambuf_iterator<char>(in), {}))) << "the F5 picture";
    long sum = 0;
    for (uint8_t v : p.rgb) sum += v;
    return p.rgb.empty() ? 0.0 : double(sum) / double(p.rgb.size());
  };
  const double plain = picture();
  // The flash a bolt of lightning starts: the working palette scaled up for 1.3 s.
  ASSERT_NE(light_effect, nullptr);
  light_effect->launch(scene, 8, 255, 2.0f, 2.0f, 2.0f, 2.0f, 1.3f);
  frame();
  const double flashed = picture();
  EXPECT_GT(flashed, plain * 1.5) << "mean level " << plain << " without the flash";
}

const Screen kScreens[] = {
    {"Software8Bit", {"cres=1"}},
    {"Software16Bit", {"cres=2"}},
    {"Software32Bit", {"cres=4"}},
    {"Device16Bit", {"cres=2", "zbuf=on", "d3d=on"}},
};

INSTANTIATE_TEST_SUITE_P(Screens, RainSky, ::testing::ValuesIn(kScreens),
                         [](const ::testing::TestParamInfo<Screen>& info) { return std::string(info.param.name); });

}  // namespace
