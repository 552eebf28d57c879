// The rainy race's sky against its fogged land, played in process on the default world and seen
// through the F5 picture: the land far off fades into the colour the overcast dome is drawn in,
// at every screen depth. Rebuilt for a 16- or 32-bit screen, the fog tables once faded to white
// instead, and each fogged hill stood out of the dome as a pale, hard-edged block.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../menus/new_game_race.h"
#include "../picture/tga_picture.h"
#include "race_fixture.h"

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
