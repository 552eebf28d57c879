// Every truck make seen from behind in the chase view of a race played in process, at every colour
// depth: drawn back to front without the depth buffer (the default), it looks as it does with the
// depth buffer, its dented panels over its core, not the core's dark back over them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "display/surface.h"
#include "race/game_settings.h"
#include "race/race_scene.h"
#include "race/viewer.h"
#include "race_fixture.h"

namespace {

constexpr int kMakes = 9;

class TruckLook : public RaceFixture, public ::testing::WithParamInterface<int> {
 protected:
  // The race's picture of each make on the player's slot, seen from the chase camera behind it.
  std::vector<std::vector<uint8_t>> makes_from_behind(bool depthBuffer) {
    set_ini_keys({depthBuffer ? "zbuf=on" : "zbuf=off"});
    app.reset();
    start();
    GameSettings& s = game_settings();
    std::vector<std::vector<uint8_t>> pictures;
    for (int make = 0; make < kMakes; ++make) {
      s.truckChoice = make;
      s.cameraMode = camera_chase;
      app->raceScene->restartRequest = 1;
      for (int f = 0; f < 30; ++f) frame();
      const ibSurface* surface = app->raceScene->surface->surface();
      bpp = size_t(surface->bytesPerPixel);
      width = surface->width;
      height = surface->height;
      pitch = size_t(surface->pitch);
      pictures.emplace_back(surface->page(), surface->page() + pitch * size_t(height));
    }
    return pictures;
  }
  size_t bpp = 0, pitch = 0;
  int width = 0, height = 0;
};

TEST_P(TruckLook, EveryMakeFromBehindLooksAsWithTheDepthBuffer) {
  set_ini_keys({"cres=" + std::to_string(GetParam())});
  const GameSettings saved = game_settings();
  const std::vector<std::vector<uint8_t>> with = makes_from_behind(true);
  const std::vector<std::vector<uint8_t>> without = makes_from_behind(false);
  ASSERT_EQ(with.size(), size_t(kMakes));
  ASSERT_EQ(without.size(), size_t(kMakes));
  const size_t pixels = size_t(width) * size_t(height);
  for (int make = 0; make < kMakes; ++make) {
    ASSERT_EQ(with[size_t(make)].size(), without[size_t(make)].size());
    size_t differ = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const size_t at = size_t(y) * pitch + size_t(x) * bpp;
        differ += std::memcmp(&with[size_t(make)][at], &without[size_t(make)][at], bpp) != 0;
      }
    // The truck's back alone covers a twentieth of the picture; seams and wheels differ a little.
    EXPECT_LT(differ, pixels / 50) << "make " << make << ": " << differ << " of " << pixels;
  }
  game_settings() = saved;
}

INSTANTIATE_TEST_SUITE_P(Depths, TruckLook, ::testing::Values(1, 2, 4),
                         [](const ::testing::TestParamInfo<int>& info) { return "cres" + std::to_string(info.param); });

}  // namespace
