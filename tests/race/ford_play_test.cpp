// The country's ford through the race: the computer's driver takes the player's truck down into
// the river and out again. On the ford's bed the water buoys the truck and holds it back, and the
// truck comes through and drives on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "collision/contact_queries.h"
#include "engine/frame_timing.h"
#include "physics/car_v.h"
#include "race/career/career.h"
#include "race/racer_truck.h"
#include "race/recovery_points.h"
#include "race_fixture.h"
#include "tools/worldgen/routes/places.h"
#include "tools/worldgen/routes/track.h"
#include "vehicle/vehicle.h"

namespace {

using Ford = ComputerDrivenRace;

TEST_F(Ford, TheComputersDriverWadesTheTruckThroughTheFord) {
  ASSERT_NO_FATAL_FAILURE(start_driven("count"));

  // The ford is the road's lowest point; the truck is put on the road some way before it.
  const worldgen::Track road(worldgen::country_plan().track);
  const auto& stations = road.stations();
  const auto lowest = std::min_element(stations.begin(), stations.end(),
                                       [](const auto& a, const auto& b) { return a.centre.z < b.centre.z; });
  ASSERT_LT(lowest->centre.z, -0.4) << "the road dips under the water at the ford";
  const T_Vector ford(float(lowest->centre.x), float(lowest->centre.y), float(lowest->centre.z));
  const T_Vector along(float(lowest->forward.x), float(lowest->forward.y), 0);
  auto before = stations.begin() + (lowest - stations.begin());
  while (before != stations.begin() && lowest->s - before->s < 70.0) --before;
  const T_Vector at(float(before->centre.x), float(before->centre.y), float(before->centre.z) + 1.5f);
  const T_Vector heading(float(before->forward.x), float(before->forward.y), 0);
  T_Matrix pose;
  MakePoseMatrix(pose, at, float(-std::atan2(heading.x, heading.y)), 0, 0);
  _Vehicle* driven = current_viewer()->truck_object();
  _Car_V* car = player();
  vrNode* room = FindTreeCollision(car->space_node, car->body_matrix.row[3], at);
  ASSERT_NE(room, nullptr);
  place_recovered(driven, car, room, pose);

  // On through the ford until the truck is well past it.
  int wading = 0, frames = 0;
  float deepest = 0, lightest = 9.8f, entering = 0, slowest = 1e9f;
  bool heldBack = true;
  for (; frames < 3000 && dot(car->body_matrix.row[3] - ford, along) < 60.0f; ++frames) {
    frame();
    if (!car->submerged) continue;
    if (wading++ == 0) entering = car->speed_forward;
    slowest = std::min(slowest, car->speed_forward);
    deepest = std::max(deepest, car->submersion_depth);
    lightest = std::min(lightest, -car->gravity.z);
    // The water's drag works against the truck's motion.
    if (dot(car->velocity, car->velocity) > 1.0f) heldBack = heldBack && dot(car->extra_force, car->velocity) < 0;
  }
  EXPECT_GT(wading, 0) << "the truck never stood in the ford's water";
  EXPECT_GT(deepest, 0.2f);
  EXPECT_LT(deepest, 1.5f);
  EXPECT_LT(lightest, 9.8f * (1 - 0.8f * 0.1f)) << "the water buoys the truck";
  EXPECT_TRUE(heldBack);
  // The computer's driver keeps its foot down through the water (on dry road the truck gains
  // speed on this stretch), yet the water slows it.
  EXPECT_LT(slowest, 0.8f * entering);
  EXPECT_GE(dot(car->body_matrix.row[3] - ford, along), 60.0f) << "the truck comes through the ford";
  EXPECT_EQ(car->parked, 0);
  EXPECT_GT(car->speed_forward, 3.0f) << "and drives on";
  // Out of the water, the truck weighs as much as before and nothing holds it back.
  EXPECT_FALSE(car->submerged);
  EXPECT_FLOAT_EQ(car->gravity.z, -9.8f);
}

}  // namespace
