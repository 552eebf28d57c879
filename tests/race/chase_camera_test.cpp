// The chase camera: its blend per tick, the distance and turn keys, the short way round, and the
// placement that keeps a camera out of walls, against made-up walls.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "race/cameras/chase_camera.h"
#include "scene/collision_record.h"

namespace {

// Walls x = const (a plane facing -X or +X) and a floor; each blocks segments crossing it.
struct Wall {
  int axis;      // 0 x, 1 y, 2 z
  float at;      // the plane's coordinate
  float normal;  // +1 or -1 along the axis: the side the camera may stand on
};

class FakeProbe : public CameraProbe {
 public:
  std::vector<Wall> walls;
  int queries = 0;
  bool query(vrNode*, const T_Vector& a, const T_Vector& b, uint32_t, vrCollision& record) override {
    ++queries;
    float best = 2.0f;
    for (const Wall& w : walls) {
      const float pa = a[w.axis] - w.at, pb = b[w.axis] - w.at;
      // Blocked when the segment ends within the probe radius of the wall or beyond it.
      if ((pb * w.normal) > 0.3f) continue;
      const float t = std::fabs(pa - pb) < 1e-6f ? 0.0f : (pa - 0.3f * w.normal) / (pa - pb);
      const float tc = std::clamp(t, 0.0f, 1.0f);
      if (tc < best) {
        best = tc;
        record.contactPoint = a + (b - a) * tc;
        record.contactNormal = T_Vector();
        record.contactNormal[w.axis] = w.normal;
        record.end = b;
      }
    }
    return best <= 1.0f;
  }
  vrNode* room_of(vrNode* node, const T_Vector&, const T_Vector&) override { return node; }
};

CameraSubject truck_at(const T_Vector& p, double heading) {
  CameraSubject s;
  T_Matrix rz;
  T_Matrix::rotation_z(rz, float(heading));
  s.world = rz;
  s.world.row[3] = p;
  s.itemMatrix = s.world;
  s.lookOffset = T_Vector(0, 0, 2);
  return s;
}

TEST(ChaseCamera, BlendPerTick) {
  EXPECT_NEAR(chase_blend(0.75, 0.05), 0.866, 1e-3);
  EXPECT_NEAR(chase_blend(0.75, 0.1), 0.75, 1e-9);
  EXPECT_NEAR(chase_blend(0.75, 1.0), std::pow(0.75, 3.0), 1e-9);  // frames past 0.3 s count as 0.3
  EXPECT_EQ(chase_blend(0.0, 0.05), 0.0);
}

TEST(ChaseCamera, DistanceKeysStopAtTheirLimits) {
  FakeProbe open;
  const CameraSubject s = truck_at(T_Vector(0, 0, 0), 0);
  struct Case {
    bool closer, trial;
    double low, high;
  };
  // Closer stops once within one step (0.1 x 15) of 6; farther may pass the limit by one step.
  for (Case c : {Case{true, false, 6.0, 7.5}, Case{false, false, 15.0, 16.5}, Case{false, true, 10.0, 11.5}}) {
    ChaseCamera cam;
    cam.reset(s, open);
    T_Matrix out;
    for (int i = 0; i < 100; ++i) cam.place(s, open, out, 0.75, 0.1, 0.1, c.closer, !c.closer, false, false, c.trial);
    EXPECT_GE(cam.distance, c.low);
    EXPECT_LE(cam.distance, c.high);
  }
}

TEST(ChaseCamera, TurnWrapsAndTheCameraSitsBehind) {
  FakeProbe open;
  const CameraSubject s = truck_at(T_Vector(10, 20, 0), 0);
  ChaseCamera cam;
  cam.reset(s, open);
  T_Matrix out;
  cam.place(s, open, out, 0.75, 0.1, 0.1, false, false, false, false, false);
  // Behind the truck (its heading +Y), above it, looking along +Y.
  EXPECT_NEAR(out.row[3].x, 10.0f, 1e-3f);
  EXPECT_NEAR(out.row[3].y, 20.0f - 10.5f, 1e-3f);
  EXPECT_GT(out.row[1].y, 0.9f);
  cam.turn = kPi - 0.01;
  cam.place(s, open, out, 0.75, 0.1, 0.1, false, false, false, true, false);
  EXPECT_NEAR(cam.turn, -kPi - 0.01 + 0.1 * kPi / 3.0, 1e-9);
}

TEST(ChaseCamera, YawTurnsTheShortWayAndStaysInOneTurn) {
  FakeProbe open;
  ChaseCamera cam;
  cam.reset(truck_at(T_Vector(), 0.0), open);
  T_Matrix out;
  // The truck turns through heading 0 back and forth: the camera's yaw must never sweep round.
  double last = -1;
  for (int i = 0; i < 40; ++i) {
    const double heading = 0.3 * std::sin(i * 0.3);
    cam.place(truck_at(T_Vector(), heading), open, out, 0.75, 0.05, 0.05, false, false, false, false, false);
    EXPECT_GE(cam.yaw, 0.0);
    EXPECT_LE(cam.yaw, 2 * kPi);
    if (last >= 0) {
      double step = std::fabs(cam.yaw - last);
      step = std::min(step, 2 * kPi - step);
      EXPECT_LT(step, 0.3);
    }
    last = cam.yaw;
  }
}

TEST(ChaseCamera, ClearPlacementTurnsAwayFromAWall) {
  FakeProbe probe;
  // A wall 3 m behind the truck: the wanted place 10 m behind lies beyond it.
  probe.walls.push_back({1, -3.0f, 1.0f});
  T_Matrix V;
  const T_Vector T0(0, 0, 2);
  T_Vector P(0, -10, 2.1f);
  find_clear_camera_position(probe, 0, nullptr, V, T0, P);
  EXPECT_GT(P.y, -3.0f + 0.29f);  // on the truck's side of the wall
  // Nothing in the way: the wanted point stays.
  FakeProbe open;
  T_Vector Q(0, -10, 2.1f);
  find_clear_camera_position(open, 0, nullptr, V, T0, Q);
  EXPECT_NEAR(Q.y, -10.0f, 1e-4f);
  EXPECT_NEAR(Q.z, 2.1f, 1e-4f);
}

TEST(ChaseCamera, BoxedInTakesTheFarthestContactWithinTenCandidates) {
  FakeProbe probe;
  // Walls on every side, the nearest behind: no candidate is ever clear.
  probe.walls = {{1, -2.0f, 1.0f}, {1, 4.0f, -1.0f}, {0, -3.0f, 1.0f}, {0, 3.0f, -1.0f}, {2, 4.0f, -1.0f},
                 {2, -1.0f, 1.0f}};
  T_Matrix V;
  T_Vector P(0, -10, 2.0f);
  find_clear_camera_position(probe, 0, nullptr, V, T_Vector(0, 0, 2), P);
  // 1 look-at query, 10 candidates and at most 10 for the walk back.
  EXPECT_LE(probe.queries, 21);
  EXPECT_GT(P.x, -3.0f);
  EXPECT_LT(P.x, 3.0f);
  EXPECT_GT(P.y, -2.0f);
  EXPECT_LT(P.y, 4.0f);
}

}  // namespace
