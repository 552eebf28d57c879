// Reverse as the key card names it: the truck driven into what stands beside the road on the
// circuit and on the night city's route, stopped there, backs away with X (or, in the automatic
// box, Z) then Up.
#include <gtest/gtest.h>

#include <cmath>

#include "collision/contact_operations.h"
#include "physics/car_v.h"
#include "race_fixture.h"

namespace {

class ReversePlay : public RaceFixture {
 protected:
  // The ground's height at (x, y), looked for straight down from well above the truck.
  float ground_at(float x, float y) {
    _Vehicle* v = current_viewer()->truck_object();
    const T_Vector above(x, y, v->matrix.row[3].z + 30.0f), below(x, y, v->matrix.row[3].z - 30.0f);
    vrNode* room = FindTreeCollision(v->item_space, v->matrix.row[3], T_Vector(x, y, v->matrix.row[3].z));
    T_Vector point, normal;
    EXPECT_EQ(RoadSegmentContactPoint(room ? room : v->item_space, above, below, point, normal), 1u);
    return point.z;
  }
  // Facing along (dx, dy) at (x, y), standing on the ground as the truck stands on the grid.
  T_Matrix facing(float x, float y, float dx, float dy) {
    const T_Vector at = current_viewer()->truck_object()->matrix.row[3];
    const float lift = at.z - ground_at(at.x, at.y);
    T_Matrix pose;
    pose.row[0] = T_Vector(dy, -dx, 0);
    pose.row[1] = T_Vector(dx, dy, 0);
    pose.row[2] = T_Vector(0, 0, 1);
    pose.row[3] = T_Vector(x, y, ground_at(x, y) + lift + 0.1f);
    return pose;
  }
};

TEST_F(ReversePlay, AtABarrierOrABlockReverseBacksTheTruckAway) {
  struct Obstacle {
    const char* route;  // nullptr for the circuit
    float x, y, dx, dy;
    const char* what;
  };
  // The circuit's run-off barrier (its near face at x -115.7) met from the grid's side; a house's
  // front on the night city's first street (x 26.3), met from the road.
  const Obstacle obstacles[] = {{nullptr, -105.7f, -2, -1, 0, "the circuit's run-off barrier"},
                                {"night", 16.3f, -422, 1, 0, "a house on the night city's street"}};
  struct Way {
    int reverseKey;
    bool manual;
  };
  const Way ways[] = {{'X', false}, {'Z', false}, {'X', true}};
  for (const Obstacle& o : obstacles) {
    SCOPED_TRACE(o.what);
    set_ini_keys({"aicar=0"});
    start(o.route);
    current_viewer()->vehicle->set_start_permission(1);
    while (player()->elapsed < 2.6f) frame();
    for (const Way& w : ways) {
      SCOPED_TRACE(testing::Message() << char(w.reverseKey) << (w.manual ? ", manual box" : ", automatic box"));
      const BackingAway b = back_away(facing(o.x, o.y, o.dx, o.dy), w.reverseKey, w.manual);
      EXPECT_EQ(b.gear, 0) << "reverse";
      EXPECT_LT(b.pushedOn, 0.05f) << "the brake pushed it on";
      EXPECT_GT(b.backed, 1.5f) << "it did not back away";
      EXPECT_GT(b.lowestUp, 0.9f);
      EXPECT_EQ(b.automatic, !w.manual);
      EXPECT_NE(player()->auto_gear, 0) << "the automatic box left off for the next race";
    }
    app.reset();
  }
}

}  // namespace
