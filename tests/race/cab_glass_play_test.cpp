// The software cab's glass in the race, played in process on the default world: in rain or at
// night the race scene has a glass overlay, and the route module's windscreen lines start on it —
// "drops" the race's one rain-on-glass object (taken by the race's environment, not made twice),
// "lightonglass" (the night city's) a light glaring on the glass; by day in the dry there is no
// glass, and the environment makes the rain object itself.
#include <gtest/gtest.h>

#include <string>

#include "menus/new_game_race.h"
#include "race_fixture.h"
#include "race/race_scene.h"
#include "world/effects/car_wiper.h"
#include "world/effects/glare.h"
#include "world/race_environment.h"

namespace {

struct Found {
  int wipers = 0, coverageGlares = 0;
  CarWiper* wiper = nullptr;
};

Found found_in(vrApplication* scene) {
  Found f;
  for (Element* e = scene->tasks.tasks; e; e = e->next) {
    if (auto* w = dynamic_cast<_Wipers*>(e)) {
      ++f.wipers;
      f.wiper = dynamic_cast<CarWiper*>(w);
    }
    if (auto* g = dynamic_cast<_LightOnGlass*>(e)) f.coverageGlares += (g->flags & _LightOnGlass::kCoverage) ? 1 : 0;
  }
  return f;
}

struct GlassCase {
  int32_t mode;
  int weather;
  const char* name;
  bool glass;
  int lights;
};

class CabGlassPlay : public RaceFixture, public ::testing::WithParamInterface<GlassCase> {};

TEST_P(CabGlassPlay, TheModulesWindscreenLinesStartOnTheCabGlass) {
  const GlassCase c = GetParam();
  start();
  game_settings().aicar = 1;
  race_to_main_menu();
  game_settings().weather = c.weather;
  enter_new_game_race(c.mode);
  for (int f = 0; f < 10; ++f) frame();
  _ViewAppl* race = race_scene();
  ASSERT_NE(race, nullptr);
  ASSERT_EQ(game_settings().hardware, 0);
  EXPECT_EQ(race->glassOverlay != nullptr, c.glass);
  const Found f = found_in(race);
  EXPECT_EQ(f.wipers, 1) << "one rain-on-glass object";
  ASSERT_NE(f.wiper, nullptr);
  EXPECT_EQ(static_cast<_Wipers*>(f.wiper), race_environment().wiper);
  EXPECT_DOUBLE_EQ(f.wiper->rate, 50.0);
  EXPECT_EQ(f.coverageGlares, c.lights);
  if (c.glass) {
    EXPECT_EQ(f.wiper->splash, race->glassOverlay->drops[0]);
  }
  // The light on the glass runs every frame.
  if (c.lights) {
    for (Element* e = race->tasks.tasks; e; e = e->next)
      if (auto* g = dynamic_cast<_LightOnGlass*>(e); g && (g->flags & _LightOnGlass::kCoverage)) {
        EXPECT_GT(g->count_requests(), 0);
      }
  }
}

const GlassCase kCases[] = {
    {race_circuit, 0, "DryCircuit", false, 0},
    {race_circuit, 1, "WetCircuit", true, 0},
    {race_night_city, 0, "NightCity", true, 1},
    {race_night_city, 1, "WetNightCity", true, 1},
};

INSTANTIATE_TEST_SUITE_P(Cases, CabGlassPlay, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<GlassCase>& info) { return std::string(info.param.name); });

}  // namespace
