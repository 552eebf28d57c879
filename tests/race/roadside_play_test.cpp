// The roadside holds the truck: on every route, driven into the guard rails and barriers beside its
// road at 30 and 40 km/h and at the fastest speed before the first bend, to either side, at a
// shallow and a steep angle, the truck stays on the road's side of the rail, on its wheels or back
// on them by itself, and reverse with Up backs it away; frames stepped evenly and as a window steps
// them (of uneven lengths).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "collision/contact_queries.h"
#include "collision/named_trees.h"
#include "physics/car_v.h"
#include "platform/clock.h"
#include "platform/keys.h"
#include "race/participants.h"
#include "race/race_scene.h"
#include "race/race_truck.h"
#include "race_fixture.h"
#include "tests/sanitized_build.h"
#include "vehicle/vehicle.h"
#include "vehicle/vehicle_seams.h"

namespace {

// A place where something stands beside the road: the point of it that faces the road at a truck's
// hull height, its normal (towards the road), the road's direction there and the room.
struct RailSpot {
  T_Vector point, normal, along;
  int side;  // +1 right of the road's direction, -1 left
  float across;  // how far from the road's path
  float back, on;  // how far the rail runs back and on from the spot, along the road
  float s;         // the spot's distance along the road from the truck's slot
};

// The road's path as walked from the slot, every 3 m.
struct RoadSample {
  float s;
  T_Vector origin, along;
};

struct RouteCase {
  const char* route;  // the race's folder, "" for the circuit
  float top;          // km/h: the fastest speed before the first bend
  bool hasRails;      // rails to either side before the first bend
};

// Frame lengths a window gives: mostly 20 ms, now and then one of 30-60 ms and some of 10 ms.
double window_extra_ms(int frame) {
  static const double pattern[] = {0, 0, 13, 0, 0, -8, 0, 27, 0, 5, 0, 0, -10, 0, 41, 0, 0, 3};
  return pattern[frame % std::size(pattern)];
}

class Roadside : public RaceFixture, public ::testing::WithParamInterface<RouteCase> {
 protected:
  _Vehicle* truck() { return current_viewer()->truck_object(); }
  void rebuild() {
    race_scene()->restartRequest = 1;
    for (int f = 0; f < 3; ++f) frame();
  }
  bool window_frames = false;
  int frames = 0;
  void step() {
    frame();
    const double extra = window_frames ? window_extra_ms(frames) : (frames % 3 == 2 ? 20.0 : 0.0);
    if (extra > 0) platform::advance_virtual_clock(extra);
    ++frames;
  }

  vrNode* room_at(const T_Vector& p) {
    _Vehicle* v = truck();
    return FindTreeCollision(v->item_space, v->matrix.row[3], p);
  }
  // The road's height under a point, or NaN.
  float ground_z(const T_Vector& p) {
    vrNode* room = room_at(p);
    vrCollision rec;
    fill_query_record(rec, p + T_Vector(0, 0, 6), p - T_Vector(0, 0, 6), 0, 0);
    if (!(RoadCollisionQuery(room, QUERY_SEGMENT, rec) & 1)) return NAN;
    TransformContactToWorld(rec);
    return rec.contactPoint.z;
  }

  // Whether the truck's centre at p lies beyond the rail, measured across the road from the walked
  // road's nearest point: the rail found there against the centre.
  bool beyond_rail(const T_Vector& p, const RailSpot& r) {
    const RoadSample& at = road_at(along_road(p));
    const T_Vector right = cross(at.along, T_Vector(0, 0, 1)) * float(r.side);
    const float z = ground_z(at.origin);
    if (std::isnan(z)) return false;
    const T_Vector base(at.origin.x, at.origin.y, z + 0.9f);
    vrCollision rec;
    fill_query_record(rec, base + right * 5.0f, base + right * 13.0f, 0, 0);
    if (!(ObjCollisionQuery(room_at(base), QUERY_SEGMENT, rec) & 1)) return false;
    T_Vector rail = rec.contactPoint - base, truck = p - base;
    return dot(truck, right) > dot(rail, right);
  }
  // Walks the road from the truck's slot `reach` metres on and lists, to either side, the first
  // rail or barrier that runs on unbroken for 45 m or more beyond `from` metres: its spot 21 m
  // into the run, and how far the run reaches back and on from there.
  std::vector<RailSpot> rails_ahead(float from, float reach) {
    struct Hit {
      float s;
      RailSpot spot;
    };
    std::vector<Hit> hits[2];
    std::vector<RailSpot> found;
    road.clear();
    T_Vector at = truck()->matrix.row[3];
    for (float s = 0; s < reach; s += 3.0f) {
      RoadGuidance g;
      if (!road_network_guide(room_at(at), at, g)) break;
      T_Vector along = g.direction;
      along.z = 0;
      along = along * (1.0f / along.length());
      const T_Vector right = cross(along, T_Vector(0, 0, 1));
      const float z = ground_z(g.origin);
      road.push_back({s, g.origin, along});
      for (int side : {-1, 1}) {
        if (s < from || std::isnan(z)) continue;
        const T_Vector base(g.origin.x, g.origin.y, z + 0.9f);
        vrCollision rec;
        fill_query_record(rec, base + right * (side * 5.0f), base + right * (side * 13.0f), 0, 0);
        std::vector<Hit>& run = hits[side > 0];
        if (!(ObjCollisionQuery(room_at(base), QUERY_SEGMENT, rec) & 1)) {
          if (run.size() < 16) run.clear();
          continue;
        }
        if (run.size() >= 16) continue;
        RailSpot r{rec.contactPoint, rec.contactNormal, along, side, 0, 0, 0, s};
        r.normal.z = 0;
        r.normal = r.normal * (1.0f / r.normal.length());
        r.across = dot(rec.contactPoint - base, right) * float(side);
        run.push_back({s, r});
      }
      at = T_Vector(g.origin.x, g.origin.y, at.z) + along * 3.0f;
    }
    for (const std::vector<Hit>& run : hits) {
      if (run.size() < 16) continue;
      RailSpot r = run[7].spot;
      r.back = run.front().s - run[7].s;
      r.on = run.back().s - run[7].s;
      found.push_back(r);
    }
    return found;
  }
  std::vector<RoadSample> road;
  // Where a point stands along the walked road.
  float along_road(const T_Vector& p) const {
    float best = 1e30f, s = 0;
    for (const RoadSample& r : road) {
      T_Vector d = p - r.origin;
      d.z = 0;
      const float l = d.x * d.x + d.y * d.y;
      if (l < best) best = l, s = r.s;
    }
    return s;
  }
  const RoadSample& road_at(float s) const {
    size_t i = 0;
    while (i + 1 < road.size() && road[i].s < s) ++i;
    return road[i];
  }
};

// What one drive into a rail came to.
struct Outcome {
  int beyond = 0;       // frames the truck's centre stood beyond the rail
  float lowestUp = 1;   // the smallest z of the truck's up axis
  float endUp = 1;      // its up axis's z once it stopped
  float backed = 0;     // how far X then Up took it in 3 s
};

class RoadsideDrive : public Roadside {
 protected:
  float h0 = 0;  // how high a truck's box stands above the road
  void SetUpRoute(int rivals) {
    set_ini_keys({"aicar=" + std::to_string(rivals)});
    start(GetParam().route);
    for (int f = 0; f < 5; ++f) step();
    h0 = truck()->matrix.row[3].z - ground_z(truck()->matrix.row[3]);
  }
  // The truck `v` set off from the road's line D metres short of the rail, at `angle` degrees to
  // the road and `kmh`, so that it meets the rail at the spot.
  void send_into(_Vehicle* v, const RailSpot& r, float kmh, float angle) {
    const float a = angle * float(M_PI) / 180.0f, D = 5.0f;
    const RoadSample& from = road_at(r.s - D / std::tan(a));
    const T_Vector right = cross(from.along, T_Vector(0, 0, 1));
    const T_Vector forward = from.along * std::cos(a) + right * (float(r.side) * std::sin(a));
    T_Vector at = from.origin + right * (float(r.side) * (r.across - D));
    at.z = ground_z(at) + h0;
    T_Matrix pose;
    pose.row[0] = cross(forward, T_Vector(0, 0, 1));
    pose.row[1] = forward;
    pose.row[2] = T_Vector(0, 0, 1);
    pose.row[3] = at;
    v->place_at(room_at(at), pose);
    v->repair(1.0f);
    step();
    v->set_velocity(forward * (kmh / 3.6f));
    v->set_angular_velocity(T_Vector(0, 0, 0));
  }
  void watch(_Car_V* car, const RailSpot& r, int n, Outcome& o) {
    for (int f = 0; f < n; ++f) {
      step();
      const T_Vector p = car->body_matrix.row[3];
      const float s = along_road(p) - r.s;
      if (s > r.back && s < r.on && beyond_rail(p, r)) ++o.beyond;
      o.lowestUp = std::fmin(o.lowestUp, car->body_matrix.row[2].z);
    }
  }
  static std::string what(const RailSpot& r, float kmh, float angle, bool window) {
    return std::string(r.side > 0 ? "right" : "left") + " rail, " + std::to_string(int(kmh)) + " km/h, " +
           std::to_string(int(angle)) + " degrees" + (window ? ", a window's frames" : ", even frames");
  }
};

// The player's truck, Up held, into each rail met beside the road ahead of the grid: at 30 and
// 40 km/h and the fastest speed before the first bend, at a shallow and a steep angle, each way,
// in even frames and in a window's. It stays on the road's side of the rail and on its wheels;
// braked to a stop, X then Up takes it away from the rail within 3 s.
TEST_P(RoadsideDrive, ThePlayersTruckStaysOnTheRoadsSideAndBacksOff) {
  if (kSanitizedBuild) GTEST_SKIP() << "the data's margins are measured in the plain build";
  SetUpRoute(0);
  const std::vector<RailSpot> rails = rails_ahead(40, 700);
  if (GetParam().hasRails) {
    EXPECT_EQ(rails.size(), 2u) << "a rail to either side before the first bend";
  }
  for (const RailSpot& r : rails)
    for (float kmh : {30.0f, 40.0f, GetParam().top})
      for (float angle : {12.0f, 35.0f})
        for (bool window : {false, true}) {
          SCOPED_TRACE(what(r, kmh, angle, window));
          window_frames = window;
          rebuild();
          current_viewer()->vehicle->set_start_permission(1);
          send_into(truck(), r, kmh, angle);
          _Car_V* car = player();
          key(platform::vk::up, true);
          Outcome o;
          watch(car, r, int(5.0f / std::sin(angle * float(M_PI) / 180.0f) / (kmh / 3.6f) * 50) + 100, o);
          key(platform::vk::up, false);
          // Braked to a stop.
          key(platform::vk::down, true);
          for (int f = 0; f < 300 && (f < 25 || std::fabs(car->speed_forward) > 0.1f); ++f) watch(car, r, 1, o);
          key(platform::vk::down, false);
          o.endUp = car->body_matrix.row[2].z;
          // The automatic box takes a stopped truck out of its forward gear on its own, and its own
          // request of a step wins over a gear key pressed in that step: X is pressed once it has.
          for (int f = 0; f < 50 && (car->gear > 1 || car->gear_request != 0); ++f) watch(car, r, 1, o);
          tap('X');
          watch(car, r, 5, o);
          const T_Vector stopped = car->body_matrix.row[3];
          key(platform::vk::up, true);
          watch(car, r, 150, o);
          key(platform::vk::up, false);
          o.backed = (car->body_matrix.row[3] - stopped).length();
          EXPECT_EQ(o.beyond, 0) << "through the rail";
          EXPECT_FALSE(car->parked);
          EXPECT_GT(o.endUp, 0.8f) << "left on its side";
          EXPECT_GT(o.backed, 1.5f) << "X then Up did not take it off the rail";
        }
}

// A rival pushed into the rails the same way, at 40 km/h and the fastest speed: it stays on the
// road's side and on its wheels, and drives on.
TEST_P(RoadsideDrive, ARivalPushedIntoARailStaysOnTheRoadsSide) {
  if (kSanitizedBuild) GTEST_SKIP() << "the data's margins are measured in the plain build";
  if (std::string(GetParam().route) == "trial") GTEST_SKIP() << "the trial is driven alone";
  SetUpRoute(1);
  const std::vector<RailSpot> rails = rails_ahead(40, 700);
  for (const RailSpot& r : rails)
    for (float kmh : {40.0f, GetParam().top})
      for (float angle : {12.0f, 35.0f}) {
        SCOPED_TRACE(what(r, kmh, angle, true));
        window_frames = true;
        rebuild();
        _Vehicle* rival = nullptr;
        for (int i = 0; i < race_vehicles().count; ++i)
          if (auto* v = dynamic_cast<_Vehicle*>(race_vehicles().list[i]); v && v != truck()) rival = v;
        ASSERT_NE(rival, nullptr);
        race_vehicles().list[0]->set_start_permission(1);
        for (int i = 0; i < race_vehicles().count; ++i) race_vehicles().list[i]->set_start_permission(1);
        send_into(rival, r, kmh, angle);
        Outcome o;
        const T_Vector from = rival->carv->body_matrix.row[3];
        watch(rival->carv, r, 750, o);
        EXPECT_EQ(o.beyond, 0) << "through the rail";
        EXPECT_GT(rival->carv->body_matrix.row[2].z, 0.8f) << "left on its side";
        EXPECT_GT((rival->carv->body_matrix.row[3] - from).length(), 20.0f) << "it did not drive on";
      }
}

const RouteCase kRoutes[] = {
    {"", 63, true}, {"count", 56, true}, {"mount", 58, false}, {"night", 46, false}, {"trial", 52, true}};
INSTANTIATE_TEST_SUITE_P(Routes, RoadsideDrive, ::testing::ValuesIn(kRoutes), [](const auto& info) {
  return std::string(*info.param.route ? info.param.route : "circuit");
});

}  // namespace
