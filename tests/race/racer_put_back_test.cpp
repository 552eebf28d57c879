// A rival knocked off the road where the mountain route passes near a stretch it drove long before
// (down from the summit the road comes back beside the gorge it first crossed, some 3.5 km of route
// earlier) lies still on its roof nearer that earlier pass; it is put back onto the pass it was
// driving, not onto the earlier one, from where it would have driven the whole climb again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/frame_timing.h"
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
#include "vehicle/racer.h"

namespace {

class RacerPutBack : public RaceFixture {
 protected:
  void TearDown() override {
    racer_game().detailOverride = 0;
    RaceFixture::TearDown();
  }
};

TEST_F(RacerPutBack, OnTheMountainItGoesBackOntoThePassItWasDrivingNotAnEarlierOne) {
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
  // Simulated wherever it is, as near the camera: a truck on its roof is never glided.
  racer_game().detailOverride = -1;

  // Where the route comes nearest a stretch driven long before: `later` on the pass driven now,
  // `earlier` on the one driven some kilometres before.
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

  // On the later pass, a good way before that place, racing toward it: set down there, it takes that
  // stretch for its own once it has driven some way along it.
  const RouteKey* before = &keys.front();
  for (const RouteKey& k : keys)
    if (std::fabs(k.toFinish - (later->toFinish + 250.0)) < std::fabs(before->toFinish - (later->toFinish + 250.0)))
      before = &k;
  T_Matrix pose;
  MakePoseMatrix(pose, before->at + T_Vector(0, 0, 1.5f), float(-std::atan2(before->along.x, before->along.y)), 0, 0);
  place_recovered(rival, rival->carv, before->room, pose);
  int f = 0;
  for (; f < 2000 && race_road_position(rival) > later->toFinish + 5.0; ++f) frame();
  ASSERT_LE(race_road_position(rival), later->toFinish + 5.0) << "it drove there, " << f << " frames";

  // Knocked off toward the earlier pass: on its roof, nearer that pass than its own, on the level
  // ground by that pass, where it lies still (on the gorge's side it would roll on).
  T_Vector off = later->at + (earlier->at - later->at) * 0.75f;
  off.z = std::max(later->at.z, earlier->at.z) + 2.0f;
  ASSERT_LT(flat_gap(off, earlier->at), flat_gap(off, later->at));
  T_Matrix roof = rival->matrix;
  roof.row[0] = -roof.row[0];
  roof.row[2] = -roof.row[2];
  roof.row[3] = off;
  vrNode* room = FindTreeCollision(rival->carv->space_node, rival->matrix.row[3], off);
  ASSERT_NE(room, nullptr);
  rival->set_pose(room, roof);
  rival->carv->set_matrix(room, roof);
  rival->carv->parked = 1;
  rival->set_velocity(T_Vector());
  ASSERT_TRUE(rival->carv->is_overturned());

  for (f = 0; f < 1000 && flat_gap(rival->matrix.row[3], off) < 10.0f; ++f) frame();
  ASSERT_GE(flat_gap(rival->matrix.row[3], off), 10.0f) << "it was put back";
  const double toFinish = race_road_position(rival);
  const T_Vector at = rival->matrix.row[3];
  EXPECT_LT(toFinish, later->toFinish + 60.0) << "put back " << toFinish - later->toFinish
                                                << " m of route behind where it left the road, at " << at.x << ", "
                                                << at.y << ", " << at.z;
  EXPECT_GT(toFinish, later->toFinish - 320.0) << "put back far ahead of where it left the road";
  EXPECT_GT(rival->matrix.row[2].z, 0.95f) << "upright";
  // Standing in the room of that pass, it races on along it.
  for (f = 0; f < 200; ++f) frame();
  EXPECT_LT(race_road_position(rival), toFinish - 10.0) << "it races on";
}

}  // namespace
