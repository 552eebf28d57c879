// The hardware cab's arithmetic: the eased turn of the driver's head and its swing back, the
// cab's swing and seat lift, the steering wheel's turn, and the band of the window the world is
// drawn in with the camera pitch that centres the world in it.
#include <gtest/gtest.h>

#include <cmath>

#include "race/cockpit/cab_channel.h"

namespace {

constexpr float kNeck[7] = {70, 20, 10, 0, -10, -20, -70};
constexpr float kDeg = 0.017453292f;

// The look word held after `from` (ahead up to it), the clocks stepped every 0.02 s up to `now`.
CabLookTimes held(int word, float from, float now) {
  CabLookTimes t;
  const int first = int(std::lround(from / 0.02f)), last = int(std::lround(now / 0.02f));
  for (int i = 0; i <= last; ++i) step_cab_look_times(t, i <= first ? 0 : word, float(i) * 0.02f);
  return t;
}

TEST(CabLook, TurnsOutAlongTheEaseInSixTenthsOfASecond) {
  struct Case {
    int word;
    float after;     // seconds since the look began
    float degrees;
  };
  // ease(p) = (sin((p - 0.5) pi) + 1) / 2 with p = t / 0.6: half way at 0.3 s, full at 0.6 s.
  for (Case c : {Case{1, 0.0f, 0.0f}, Case{1, 0.3f, -35.0f}, Case{1, 0.6f, -70.0f}, Case{1, 2.0f, -70.0f},
                 Case{-1, 0.3f, 35.0f}, Case{-2, 0.6f, 70.0f}, Case{2, 0.15f, -70.0f * 0.1464466f}}) {
    SCOPED_TRACE(testing::Message() << c.word << " after " << c.after);
    const CabLookTimes t = held(c.word, 1.0f, 1.0f + c.after);
    EXPECT_NEAR(cab_look_angle(t, kNeck, c.word, 1.0f + c.after), c.degrees * kDeg, 0.02f);
  }
}

TEST(CabLook, SwingsBackInHalfTheTimeFromWhereTheTurnHadGot) {
  // A full turn (held 1 s) comes back to ahead in 0.3 s, half way after 0.15 s.
  CabLookTimes t = held(-1, 1.0f, 2.0f);
  step_cab_look_times(t, 0, 2.02f);
  EXPECT_NEAR(cab_look_angle(t, kNeck, 0, 2.0f + 0.15f), 35.0f * kDeg, 0.03f);
  EXPECT_NEAR(cab_look_angle(t, kNeck, 0, 2.0f + 0.31f), 0.0f, 1e-4f);
  // A turn let go half way (0.3 s) starts back from about half way, not from the full turn.
  t = held(1, 1.0f, 1.3f);
  const float before = cab_look_angle(t, kNeck, 1, 1.3f);
  step_cab_look_times(t, 0, 1.32f);
  const float after = cab_look_angle(t, kNeck, 0, 1.32f);
  EXPECT_NEAR(after, before, 8.0f * kDeg);
  EXPECT_GT(std::fabs(after), 25.0f * kDeg);
  // Never looked aside: ahead.
  EXPECT_EQ(cab_look_angle(CabLookTimes{}, kNeck, 0, 5.0f), 0.0f);
}

TEST(CabMatrix, SwingsByMinusTheLookAngleAndLiftsWithTheSeat) {
  const float L[3] = {1.0f, 1.0f, 2.0f}, R[3] = {3.0f, 1.0f, 2.0f};
  // Ahead: lift0 = (L0 + R0) v / 2 / (L1 + R1) = 4 x 0.2 / 2 / 2 = 0.2.
  T_Matrix k = hardware_cab_matrix(0.0f, 0.2f, true, L, R, kNeck);
  EXPECT_NEAR(k.row[3].z, 0.2f, 1e-5f);
  EXPECT_NEAR(k.row[0].x, 1.0f, 1e-6f);
  // Turned fully to the right-hand side (a = -70 degrees): the right window's lift v R0 / 2 / R1.
  k = hardware_cab_matrix(70 * kDeg, 0.2f, true, L, R, kNeck);
  EXPECT_NEAR(k.row[3].z, 0.3f, 1e-5f);
  EXPECT_NEAR(std::atan2(k.row[0].y, k.row[0].x), -70 * kDeg, 1e-5f);
  // Half way round: half of each.
  EXPECT_NEAR(hardware_cab_matrix(35 * kDeg, 0.2f, true, L, R, kNeck).row[3].z, 0.25f, 1e-5f);
  // To the other side, or without the seat lift: the plain lift.
  EXPECT_NEAR(hardware_cab_matrix(-70 * kDeg, 0.2f, true, L, R, kNeck).row[3].z, 0.2f, 1e-5f);
  EXPECT_NEAR(hardware_cab_matrix(70 * kDeg, 0.2f, false, L, R, kNeck).row[3].z, 0.2f, 1e-5f);
  // Windows of no height lift by the seat itself rather than dividing by zero.
  const float flat[3] = {1.0f, 0.0f, 1.0f};
  EXPECT_NEAR(hardware_cab_matrix(70 * kDeg, 0.2f, true, flat, flat, kNeck).row[3].z, 0.2f, 1e-5f);
}

TEST(CabMatrix, SteeringWheelTurnsAQuarterTurnPerUnitFromItsRest) {
  T_Matrix rest;
  rest.row[3] = T_Vector(1, 2, 3);
  const T_Matrix w = steering_wheel_matrix(0.5f, rest);
  EXPECT_NEAR(std::atan2(w.row[0].y, w.row[0].x), 0.25f * 3.14159265f, 1e-5f);
  EXPECT_NEAR(w.row[3].x, 1.0f, 1e-6f);
  EXPECT_NEAR(w.row[3].z, 3.0f, 1e-6f);
}

TEST(CabBand, WindowRowsTurnsToTheSidesAndThePitchOfACutBand) {
  // Front window: its top 1 ahead and 0.3 up, its foot 1 ahead and 0.3 down; h 479, k 1.2:
  // rows 0.5 h (1 -+ 0.5) = 119 and 359, the pitch the windows' mean: level.
  const float fw[4] = {1.0f, 0.3f, 1.0f, -0.3f};
  struct Case {
    float lookDegrees;  // the cab's heading
    int top, bottom;
  };
  // Turned right past neck angle 5 (-20): down to the last row; between 5 and 4: part way; past
  // 1 (20) to the left: the whole window; between 2 and 1: part way on both edges.
  for (Case c : {Case{0, 119, 359}, Case{-30, 119, 478}, Case{-15, 119, 418}, Case{30, 0, 478}, Case{15, 59, 418},
                 Case{5, 119, 359}}) {
    SCOPED_TRACE(c.lookDegrees);
    T_Matrix k;
    T_Matrix::rotation_z(k, c.lookDegrees * kDeg);
    const CabBand b = hardware_cab_band(k, fw, 479, 1.2f, kNeck);
    EXPECT_EQ(b.top, c.top);
    EXPECT_EQ(b.bottom, c.bottom);
    if (c.lookDegrees == 0) {
      EXPECT_NEAR(b.pitch, 0.0f, 1e-6f);
    }
  }
  // A window whose top lies above the picture: the band starts at row 0 and the camera turns down
  // to the clamped band's middle; the seat lift moves the eye, not the band's arithmetic's frame.
  const float tall[4] = {1.0f, 0.9f, 1.0f, -0.3f};
  const CabBand cut = hardware_cab_band(T_Matrix(), tall, 479, 1.2f, kNeck);
  EXPECT_EQ(cut.top, 0);
  EXPECT_EQ(cut.bottom, 359);
  const float mean = (std::atan2(0.9f, 1.0f) + std::atan2(-0.3f, 1.0f)) * 0.5f;
  EXPECT_LT(cut.pitch, mean);
  const int H = 359 - int(0.5 * 479 * (1 - 2 * 0.9 / 1.2)), m0 = (int(0.5 * 479 * (1 - 2 * 0.9 / 1.2)) + 359) / 2;
  EXPECT_NEAR(cut.pitch, mean + std::atan(2 * std::tan(std::atan(0.75) * H / 480.0) * (m0 - 179) / H), 1e-5f);
  T_Matrix lifted;
  lifted.row[3] = T_Vector(0, 0, 0.3f);
  const CabBand up = hardware_cab_band(lifted, fw, 479, 1.2f, kNeck);
  EXPECT_EQ(up.top, 239);  // the top edge now at eye height
  // Edges on the eye's plane or a zero view value: the whole window, nothing divided by zero.
  const float flat[4] = {0.0f, 0.3f, 0.0f, -0.3f};
  const CabBand whole = hardware_cab_band(T_Matrix(), flat, 479, 1.2f, kNeck);
  EXPECT_EQ(whole.top, 0);
  EXPECT_EQ(whole.bottom, 478);
  EXPECT_EQ(hardware_cab_band(T_Matrix(), fw, 479, 0.0f, kNeck).bottom, 478);
}

TEST(CabDashboard, StandsLeftAndDownByTheWindowAndShrinksInNarrowWindows) {
  struct Case {
    int w, h;
    float x, y, z;
  };
  // a = 1.1 h / w; s = w / 640 under 640 wide, at least 0.66: u = s x 1.1 (-1, 0, -a), y = (s - 1) 1.5.
  for (Case c : {Case{640, 480, -1.1f, 0.0f, -0.9075f}, Case{1024, 768, -1.1f, 0.0f, -0.9075f},
                 Case{800, 600, -1.1f, 0.0f, -0.9075f}, Case{512, 384, -0.88f, -0.3f, -0.726f},
                 Case{320, 200, -0.726f, -0.51f, -0.499125f}, Case{0, 0, -0.726f, -0.51f, 0.0f}}) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    const T_Vector u = chase_dash_offset(c.w, c.h);
    EXPECT_NEAR(u.x, c.x, 1e-5f);
    EXPECT_NEAR(u.y, c.y, 1e-5f);
    EXPECT_NEAR(u.z, c.z, 1e-5f);
  }
}

}  // namespace
