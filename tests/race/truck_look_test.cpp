// Every truck make seen from behind, from each side and from ahead in the chase view of a race
// played in process, at every colour depth: drawn back to front without the depth buffer (the
// default), it looks as it does with the depth buffer, each piece over the ones behind it, not a
// farther piece's faces over a nearer one.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "display/surface.h"
#include "race/cameras/chase_camera.h"
#include "race/game_settings.h"
#include "race/race_scene.h"
#include "race/cockpit/viewer.h"
#include "race_fixture.h"

namespace {

constexpr int kMakes = 9;
constexpr double kPi = 3.14159265358979323846;
// The chase camera turned round the truck: behind, behind on the left, the left, ahead, the right.
constexpr double kTurns[] = {0.0, kPi / 4, kPi / 2, kPi, -kPi / 2};
constexpr int kSides = int(std::size(kTurns));

class TruckLook : public RaceFixture, public ::testing::WithParamInterface<int> {
 protected:
  // The race's picture.
  std::vector<uint8_t> picture() {
    const ibSurface* s = app->raceScene->surface->surface();
    bpp = size_t(s->bytesPerPixel);
    width = s->width;
    height = s->height;
    pitch = size_t(s->pitch);
    return std::vector<uint8_t>(s->page(), s->page() + pitch * size_t(height));
  }
  // The race's picture of each make on the player's slot, seen by the chase camera from each side.
  std::vector<std::vector<uint8_t>> makes_round(bool depthBuffer) {
    set_ini_keys({depthBuffer ? "zbuf=on" : "zbuf=off"});
    GameSettings& s = game_settings();
    std::vector<std::vector<uint8_t>> pictures;
    app.reset();
    start();
    for (int make = 0; make < kMakes; ++make) {
      s.truckChoice = make;
      s.cameraMode = camera_chase;
      app->raceScene->restartRequest = 1;
      for (int f = 0; f < 30; ++f) frame();
      for (double turn : kTurns) {
        chase_camera().turn = turn;
        chase_camera().resetPending = 1;
        for (int f = 0; f < 2; ++f) frame();
        pictures.push_back(picture());
      }
    }
    return pictures;
  }
  size_t bpp = 0, pitch = 0;
  int width = 0, height = 0;
};

TEST_P(TruckLook, EveryMakeFromEverySideLooksAsWithTheDepthBuffer) {
  set_ini_keys({"cres=" + std::to_string(GetParam())});
  const GameSettings saved = game_settings();
  const std::vector<std::vector<uint8_t>> with = makes_round(true);
  const std::vector<std::vector<uint8_t>> without = makes_round(false);
  ASSERT_EQ(with.size(), size_t(kMakes * kSides));
  ASSERT_EQ(without.size(), size_t(kMakes * kSides));
  const size_t pixels = size_t(width) * size_t(height);
  for (size_t i = 0; i < with.size(); ++i) {
    ASSERT_EQ(with[i].size(), without[i].size());
    ASSERT_FALSE(with[i].empty());
    std::vector<uint8_t> differs(pixels);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const size_t at = size_t(y) * pitch + size_t(x) * bpp;
        differs[size_t(y) * size_t(width) + size_t(x)] = std::memcmp(&with[i][at], &without[i][at], bpp) != 0;
      }
    // Edges, seams and the far scenery drawn with and without the depth buffer differ in lines a
    // pixel or two wide; a piece drawn over a nearer one differs in a solid patch. Counted are the
    // differing pixels whose eight neighbours differ too. Seen from ahead, the seams at the foot of
    // the pit wall and along the grass beyond the kerb come out three pixels thick in places and
    // count some 1,550 of them with the truck at rest on its springs.
    size_t solid = 0;
    for (int y = 1; y + 1 < height; ++y)
      for (int x = 1; x + 1 < width; ++x) {
        bool all = true;
        for (int dy = -1; dy <= 1 && all; ++dy)
          for (int dx = -1; dx <= 1 && all; ++dx) all = differs[size_t(y + dy) * size_t(width) + size_t(x + dx)] != 0;
        solid += all;
      }
    EXPECT_LT(solid, pixels / 135) << "make " << i / kSides << ", turn " << kTurns[i % kSides] << ": " << solid
                                   << " of " << pixels;
  }
  game_settings() = saved;
}

INSTANTIATE_TEST_SUITE_P(Depths, TruckLook, ::testing::Values(1, 2, 4),
                         [](const ::testing::TestParamInfo<int>& info) { return "cres" + std::to_string(info.param); });

}  // namespace
