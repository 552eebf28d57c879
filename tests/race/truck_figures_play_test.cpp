// The technical data's truck figures as the race drives them: a truck the loader accepts leaves the
// grid and races. (A centre of mass 2 m back and 1.5 m up, once accepted, stood the truck nose up
// and crawled at 1 to 2 km/h; 1 m to a side and 1.5 m up rolled it in the first bends.)
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "physics/car_v.h"
#include "platform/keys.h"
#include "race/game_settings.h"
#include "race/race_scene.h"
#include "race_fixture.h"
#include "tests/sanitized_build.h"

namespace {

class TruckFigures : public RaceFixture {
 protected:
  void TearDown() override {
    computer_drives_player() = false;
    game_settings().truckChoice = 0;
    RaceFixture::TearDown();
  }
};

// The world's truck.tch with one key of a section given another value.
std::string with_key(const std::string& tch, const std::string& section, const std::string& key,
                     const std::string& value) {
  std::string out = tch;
  const size_t at = out.find("[" + section + "]\n");
  EXPECT_NE(at, std::string::npos) << section;
  const size_t line = out.find("\n" + key + "=", at);
  EXPECT_NE(line, std::string::npos) << key;
  if (at == std::string::npos || line == std::string::npos) return out;
  out.replace(line + 1, out.find('\n', line + 1) - (line + 1), key + "=" + value);
  return out;
}

}  // namespace

// At each corner of the box the loader keeps the centre of mass to, the lightest and shortest make
// and the heaviest, driven by the computer's driver from the grid (Up held), race on their wheels,
// on the asphalt, at their usual speed.
TEST_F(TruckFigures, AtEveryCornerOfTheCentreOfMassBoxTheTruckRaces) {
  std::string world_tch;
  {
    std::ifstream in("truck.tch", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    world_tch = text.str();
  }
  // The sanitizer build plays the shortest make alone. 36 s of 50 frames: the front-heavy corners
  // are still gathering speed at 20 s (43 to 49 km/h), and all make 65 km/h or more by the end.
  const int makes[] = {0, 8};
  const int make_count = kSanitizedBuild ? 1 : 2;
  const int frames = 1800;
  for (int m = 0; m < make_count; ++m)
    for (int corner = 0; corner < 8; ++corner) {
      const float x = (corner & 1) ? 0.3f : -0.3f, y = (corner & 2) ? 1.25f : -1.25f, z = (corner & 4) ? 1.0f : -0.5f;
      char at[64];
      std::snprintf(at, sizeof at, "%g %g %g", double(x), double(y), double(z));
      SCOPED_TRACE(testing::Message() << "make " << makes[m] << ", CenterMassInB3D=" << at);
      const std::string section = "TECH" + std::to_string(makes[m] + 1);
      std::ofstream("truck.tch", std::ios::binary | std::ios::trunc) << with_key(world_tch, section, "CenterMassInB3D", at);
      app.reset();
      kbmo_queue_reset();
      set_ini_keys({"aicar=0", "xres=160", "yres=120"});
      start();
      game_settings().truckChoice = makes[m];
      race_scene()->restartRequest = 1;
      for (int f = 0; f < 3; ++f) frame();
      computer_drives_player() = true;
      key(platform::vk::up, true);
      _Car_V* car = player();
      ASSERT_NE(car, nullptr);
      float top = 0, lowestUp = 1;
      int offAsphalt = 0;
      for (int f = 0; f < frames; ++f) {
        frame();
        top = std::fmax(top, car->speed_forward * 3.6f);
        lowestUp = std::fmin(lowestUp, car->body_matrix.row[2].z);
        int asphalt = 0;
        for (const Ground& g : car->ground) asphalt += g.contact && g.surface.present && g.surface.type == 1;
        offAsphalt += asphalt < 2;
        if (car->parked) break;
      }
      key(platform::vk::up, false);
      EXPECT_FALSE(car->parked) << "the model found it overturned";
      EXPECT_GT(lowestUp, 0.9f) << "it leant over or stood on its nose or tail";
      EXPECT_EQ(offAsphalt, 0) << "it left the road";
      EXPECT_GT(top, 50.0f) << "it crawled";
    }
}
