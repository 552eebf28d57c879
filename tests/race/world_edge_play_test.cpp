// The edge of the land holds the player's truck on every route: driven at it from a little inside,
// accelerator held, the truck stays on the land with a finite speed and the view keeps a room
// (beyond the edge it fell into the void below the world, gathering speed without end).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/application.h"
#include "engine/name_registry.h"
#include "physics/car_v.h"
#include "platform/keys.h"
#include "race/race_scene.h"
#include "race_fixture.h"
#include "scene/module.h"
#include "scene/node_test.h"
#include "vehicle/vehicle.h"

namespace {

class WorldEdge : public RaceFixture {
 protected:
  void TearDown() override {
    segmentDrawingEnabled = 1;
    RaceFixture::TearDown();
  }
};

TEST_F(WorldEdge, TheLandsEdgeHoldsATruckDrivenAtIt) {
  set_ini_keys({"aicar=0"});  // the truck alone
  // Most of the run undrawn (what is checked is where the truck goes); the last frame drawn.
  const char* const routes[] = {"trial", nullptr, "night", "count", "mount"};
  for (const char* const& route : routes) {
    SCOPED_TRACE(route ? route : "circuit");
    segmentDrawingEnabled = 0;
    start(route);
    current_viewer()->vehicle->set_start_permission(1);
    _Car_V* car = player();
    ASSERT_NE(car, nullptr);
    while (car->elapsed < 2.6f) frame();
    _Vehicle* v = current_viewer()->truck_object();
    ASSERT_NE(v, nullptr);

    // The zones that ring the land 12 m inside its edge, at the ground's height: the truck is put
    // on the one halfway along a side (another side on each route), heading straight out at
    // 50 km/h.
    vrNode* first = static_cast<vrNode*>(findObject(nullptr, "world_edge"));
    ASSERT_NE(first, nullptr);
    auto* module = static_cast<vrModule*>(first->owner);
    ASSERT_NE(module, nullptr);
    std::vector<vrNodeTest*> zones;
    for (vrNode* root = module->roots; root; root = root->nextNode())
      root->visit([&](vrNode* n) {
        if (n->name() && std::strcmp(n->name(), "world_edge") == 0) zones.push_back(static_cast<vrNodeTest*>(n));
        return 0;
      });
    ASSERT_FALSE(zones.empty());
    // A side whose zones lie in this module (a world part's rooms hold their own), another on each
    // route where it can.
    T_Vector out;
    std::vector<vrNodeTest*> on_side;
    for (int k = 0; k < 4 && on_side.size() < 3; ++k) {
      const int side = (int(&route - routes) + k) % 4;
      out = side == 0 ? T_Vector(-1, 0, 0) : side == 1 ? T_Vector(0, 1, 0) : side == 2 ? T_Vector(1, 0, 0) : T_Vector(0, -1, 0);
      float outmost = -1e30f;
      for (vrNodeTest* z : zones) outmost = std::max(outmost, dot(z->surface.centre, out));
      on_side.clear();
      for (vrNodeTest* z : zones)
        if (dot(z->surface.centre, out) > outmost - 1.0f) on_side.push_back(z);
    }
    ASSERT_GE(on_side.size(), 3u);
    const T_Vector along(-out.y, out.x, 0);
    std::sort(on_side.begin(), on_side.end(), [&](vrNodeTest* a, vrNodeTest* b) {
      return dot(a->surface.centre, along) < dot(b->surface.centre, along);
    });
    const T_Vector at = on_side[on_side.size() / 2]->surface.centre;
    // The start's pose turned about the vertical until it heads out.
    const float turn = std::atan2(out.y, out.x) - heading_of(v->matrix);
    const float c = std::cos(turn), s = std::sin(turn);
    T_Matrix m = v->matrix;
    for (int r = 0; r < 3; ++r) {
      const T_Vector row = v->matrix.row[r];
      m.row[r] = T_Vector(c * row.x - s * row.y, s * row.x + c * row.y, row.z);
    }
    m.row[3] = at + T_Vector(0, 0, 2.0f);
    // The room there, traced from the truck's own across the land (a zone stands in every room it
    // reaches into).
    vrNode* room = v->room_holding(m.row[3]);
    ASSERT_NE(room, nullptr);
    v->place_at(room, m);
    v->set_velocity(out * (50 / 3.6f));
    v->set_angular_velocity(T_Vector(0, 0, 0));
    key(platform::vk::up, true);
    float lowest = at.z, fastest = 0, farthest = 0;
    bool roomless = false;
    for (int f = 0; f < 500; ++f) {
      if (f == 499) segmentDrawingEnabled = 1;
      frame();
      v = current_viewer()->truck_object();
      ASSERT_NE(v, nullptr);
      const T_Vector p = v->matrix.row[3];
      lowest = std::min(lowest, p.z);
      const float speed = std::sqrt(dot(car->velocity, car->velocity)) * 3.6f;
      fastest = std::max(fastest, std::isfinite(speed) ? speed : INFINITY);
      farthest = std::max(farthest, (p.x - at.x) * out.x + (p.y - at.y) * out.y);
      roomless = roomless || !v->item_space;
    }
    key(platform::vk::up, false);
    // The zone lies 12 m inside the edge; the truck is some 4 m long.
    EXPECT_LT(farthest, 16.0f) << "the truck went over the edge";
    EXPECT_GT(lowest, at.z - 40.0f) << "the truck fell below the land";
    EXPECT_LT(fastest, 120.0f) << "its speed ran away";
    EXPECT_FALSE(roomless) << "the truck left every room";
    app.reset();
  }
}

}  // namespace

