// A rival out of sight glides along the road without the physics. Beside the mountain's gorge the
// route comes back near a stretch it drove some kilometres before, with a ridge and the gorge
// between the two passes. A rival that ran off its pass there before it went out of sight is not
// glided straight across the land to the nearest road (through the ridge, onto the other pass,
// whose loop it then drove again): it keeps to its own pass and stays on the ground. And in the
// whole race as a window runs it, every rival finishes within minutes of the others.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "collision/contact_operations.h"
#include "engine/name_registry.h"
#include "race/career/career.h"
#include "race/racer_truck.h"
#include "race/recovery_points.h"
#include "race/referee.h"
#include "race_fixture.h"
#include "route_keys.h"
#include "scene/node.h"
#include "scene/roads/road.h"
#include "scene/roads/room_roads.h"
#include "tests/sanitized_build.h"
#include "vehicle/racer.h"

namespace {

// How far below the land a truck is (m): the height of a surface within 30 m above its position
// over it, when nothing lies right under the truck (a truck on the road under a bridge or an
// overhang stands on something). 0 on or above the ground.
float under_the_land(vrNode* room, const T_Vector& p) {
  T_Vector top, normal, beneath;
  if (!room || !RoadSegmentContactPoint(room, p + T_Vector(0, 0, 30), p - T_Vector(0, 0, 1), top, normal)) return 0.0f;
  if (RoadSegmentContactPoint(room, p + T_Vector(0, 0, 1), p - T_Vector(0, 0, 3), beneath, normal)) return 0.0f;
  return std::max(0.0f, top.z - p.z);
}

// A truck's body stands this far over the ground (and a glided one over its road's line); a
// surface over it by more is land it is in.
constexpr float kOverTheGround = 1.5f;

struct StrandCase {
  const char* name;
  bool laterPass;  // it drives the pass the route comes back on, else the one driven first
};

class RacerGlidePass : public RaceFixture, public ::testing::WithParamInterface<StrandCase> {
 protected:
  void TearDown() override {
    racer_game().detailOverride = 0;
    RaceFixture::TearDown();
  }
};

TEST_P(RacerGlidePass, ARivalOffItsPassBesideTheGorgeGlidesOnAlongItOnTheGround) {
  const StrandCase c = GetParam();
  set_ini_keys({"aicar=1", "xres=160", "yres=120"});
  start("mount");
  CareerGame* game = current_game().get();
  ASSERT_NE(game, nullptr);
  for (int f = 0; f < 2000 && !game->raceStarted; ++f) frame();
  ASSERT_TRUE(game->raceStarted);
  RacerTruck* rival = nullptr;
  for (int i = 0; i < kCareerSlots && !rival; ++i)
    if (i != game->ownIndex && game->players[i].vehicle) rival = dynamic_cast<RacerTruck*>(game->players[i].vehicle);
  ASSERT_NE(rival, nullptr);
  // Simulated while it drives to its pass, as near the camera.
  racer_game().detailOverride = -1;

  // Where the route comes nearest a stretch driven long before: the pass driven later and the one
  // driven some kilometres earlier.
  const std::vector<RouteKey> keys = route_keys();
  const RouteKey* later = nullptr;
  const RouteKey* earlier = nullptr;
  for (const RouteKey& a : keys)
    for (const RouteKey& b : keys)
      if (b.toFinish - a.toFinish > 1000.0 && (!later || flat_gap(a.at, b.at) < flat_gap(later->at, earlier->at))) {
        later = &a;
        earlier = &b;
      }
  ASSERT_NE(later, nullptr);
  ASSERT_LT(flat_gap(later->at, earlier->at), 150.0f) << "the route passes near itself";
  const RouteKey& own = c.laterPass ? *later : *earlier;
  const RouteKey& other = c.laterPass ? *earlier : *later;

  // Set down on its pass a good way before that place, it drives there and takes the stretch for
  // its own.
  const RouteKey* before = &keys.front();
  for (const RouteKey& k : keys)
    if (std::fabs(k.toFinish - (own.toFinish + 250.0)) < std::fabs(before->toFinish - (own.toFinish + 250.0))) before = &k;
  T_Matrix pose;
  MakePoseMatrix(pose, before->at + T_Vector(0, 0, 1.5f), float(-std::atan2(before->along.x, before->along.y)), 0, 0);
  place_recovered(rival, rival->carv, before->room, pose);
  int f = 0;
  for (; f < 2000 && race_road_position(rival) > own.toFinish + 5.0; ++f) frame();
  ASSERT_LE(race_road_position(rival), own.toFinish + 5.0) << "it drove there, " << f << " frames";

  // Run off its pass toward the other, into the land between them, standing on the ground there;
  // then out of sight of the camera, where it glides.
  T_Vector off = own.at + (other.at - own.at) * 0.6f;
  vrNode* room = FindTreeCollision(rival->carv->space_node, rival->matrix.row[3], off);
  ASSERT_NE(room, nullptr);
  T_Vector ground, normal;
  ASSERT_TRUE(RoadSegmentContactPoint(room, off + T_Vector(0, 0, 150), off - T_Vector(0, 0, 150), ground, normal));
  MakePoseMatrix(pose, ground + T_Vector(0, 0, 1.5f), float(-std::atan2(own.along.x, own.along.y)), 0, 0);
  place_recovered(rival, rival->carv, room, pose);
  racer_game().detailOverride = 1;

  float deepest = 0.0f;
  T_Vector deepestAt;
  for (f = 0; f < 400; ++f) {
    frame();
    const T_Vector p = rival->carv->body_matrix.row[3];
    const float under = under_the_land(rival->carv->space_node, p);
    if (under > deepest) deepest = under, deepestAt = p;
  }
  EXPECT_LT(deepest, kOverTheGround) << "under the land at " << deepestAt.x << ", " << deepestAt.y << ", "
                                     << deepestAt.z;
  const double toFinish = race_road_position(rival);
  const T_Vector at = rival->carv->body_matrix.row[3];
  EXPECT_LT(toFinish, own.toFinish + 60.0) << "on the route " << toFinish - own.toFinish
                                           << " m behind where it ran off its pass, at " << at.x << ", " << at.y;
  EXPECT_GT(toFinish, own.toFinish - 500.0) << "on the route " << own.toFinish - toFinish
                                            << " m ahead of where it ran off its pass, at " << at.x << ", " << at.y;
  // And it races on along its pass (set back on it, it may first stand a few seconds, simulated,
  // before it drives off).
  for (f = 0; f < 400 && race_road_position(rival) >= toFinish - 10.0; ++f) frame();
  EXPECT_LT(race_road_position(rival), toFinish - 10.0) << "it races on";
  EXPECT_LT(under_the_land(rival->carv->space_node, rival->carv->body_matrix.row[3]), kOverTheGround);
}

const StrandCase kStrandCases[] = {{"TheLaterPass", true}, {"TheEarlierPass", false}};

INSTANTIATE_TEST_SUITE_P(Mountain, RacerGlidePass, ::testing::ValuesIn(kStrandCases),
                         [](const ::testing::TestParamInfo<StrandCase>& info) { return std::string(info.param.name); });

// The whole mountain race as a busy window runs it (a first frame of 400 ms, then 5 to 60 ms
// each), in 32-bit colour, the computer's driver driving the player's truck among seven rivals: no
// gliding rival is ever under the land, and every rival finishes within a few minutes of the first.
// In this race one ran off into the gorge early on and, once out of sight, glided back to its road
// under the ridge beside it.
class RivalsOnTheMountain : public RaceFixture {
 protected:
  void TearDown() override {
    computer_drives_player() = false;
    RaceFixture::TearDown();
    unsetenv("HAULWAY_FRAME_LENGTHS");
  }
};

TEST_F(RivalsOnTheMountain, NoneGlidesUnderTheLandAndEachFinishesWithinMinutesOfTheOthers) {
  // Some 20,000 frames: the plain build's to run; the sanitizers check the same code in the short
  // cases above.
  if (kSanitizedBuild) GTEST_SKIP() << "a whole race: the plain build runs it";
  setenv("HAULWAY_FRAME_LENGTHS", "400:5-60:7", 1);
  set_ini_keys({"aicar=7", "xres=160", "yres=120", "cres=4"});
  computer_drives_player() = true;
  start("mount");
  CareerGame* game = current_game().get();
  ASSERT_NE(game, nullptr);
  std::vector<int> rivals;
  for (int r = 0; r < kCareerSlots; ++r)
    if (r != game->ownIndex && (game->players[r].flags & player_in_race)) rivals.push_back(r);
  ASSERT_EQ(rivals.size(), 7u);
  auto all_finished = [&] {
    for (int r : rivals)
      if (!(game->players[r].flags & player_finished)) return false;
    return true;
  };
  float deepest = 0.0f;
  std::string deepestWhere;
  int f = 0;
  for (; f < 40000 && !all_finished(); ++f) {
    frame();
    for (int r : rivals) {
      auto* rival = dynamic_cast<RacerTruck*>(game->players[r].vehicle);
      if (!rival || !rival->kinematic) continue;
      const T_Vector p = rival->carv->body_matrix.row[3];
      const float under = under_the_land(rival->carv->space_node, p);
      if (under > deepest) {
        deepest = under;
        char where[160];
        std::snprintf(where, sizeof where, "rival %d at frame %d, at %.1f, %.1f, %.1f", r, f, p.x, p.y, p.z);
        deepestWhere = where;
      }
    }
  }
  EXPECT_LT(deepest, kOverTheGround) << "a gliding rival " << deepest << " m under the land: " << deepestWhere;
  double first = 1e9, last = 0;
  for (int r : rivals) {
    const CareerPlayer& p = game->players[r];
    EXPECT_TRUE(p.flags & player_finished) << "rival " << r << " in " << f << " frames";
    first = std::min(first, p.finishTime);
    last = std::max(last, p.finishTime);
    std::printf("rival %d finished in %.2f s\n", r, p.finishTime);
  }
  // The field spreads over a minute or two; driving a loop again costs some four minutes.
  EXPECT_LT(last - first, 180.0) << "the last rival " << last - first << " s behind the first";
}

}  // namespace
