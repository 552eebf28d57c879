// The input ring and the joystick's axis scaling.
#include <gtest/gtest.h>

#include "engine/input.h"
#include "engine/joystick.h"
#include "platform/backend.h"

// Checks input handling without a real device. The first part fills and empties the message ring,
// where push and pop return 0 on success and 1 when the ring is full or empty. The ring is shared
// state, so it is reset before use. The second part turns raw joystick readings into values from 0
// to 1 by means of a calibration.
TEST(InputRing, HoldsNinetyNineEntriesInOrderAndDropsTheRest) {
  kbmo_queue_reset();
  for (int i = 0; i < 99; ++i)
    ASSERT_EQ(kbmo_queue_push({kbmo_key_down, int16_t(i), int16_t(-i), int16_t(i + 1)}), 0) << i;
  EXPECT_EQ(kbmo_queue_push({kbmo_key_up, 0, 0, 500}), 1);  // the 100th is dropped
  KBMOQueueEntry e;
  for (int i = 0; i < 99; ++i) {
    ASSERT_EQ(kbmo_queue_pop(e), 0);
    EXPECT_EQ(e.x, i);
    EXPECT_EQ(e.y, -i);
    EXPECT_EQ(e.key, i + 1);
  }
  // A pop from the empty ring must leave the caller's entry as it was.
  KBMOQueueEntry untouched{1, 2, 3, 4};
  EXPECT_EQ(kbmo_queue_pop(untouched), 1);
  EXPECT_EQ(untouched.message, 1);
  EXPECT_EQ(untouched.key, 4);
  // The indices wrap: the ring keeps working past its end.
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 60; ++i) ASSERT_EQ(kbmo_queue_push({kbmo_char, 0, 0, int16_t(i)}), 0);
    for (int i = 0; i < 60; ++i) {
      ASSERT_EQ(kbmo_queue_pop(e), 0);
      ASSERT_EQ(e.key, i);
    }
  }
}

TEST(Joystick, ScalesCentredAndPlainAxes) {
  JoystickCalibration c{};
  c.axis_mask = 7;
  for (int i = 0; i < 3; ++i) {
    c.minimum[i] = 0;
    c.maximum[i] = 1000;
    c.centre[i] = 500;
  }
  c.centre[0] = 400;  // an off-centre stick: each half is scaled on its own
  // Reading 200 is halfway from 0 to the centre 400, giving 0.25; 700 is halfway from 400 to 1000,
  // giving 0.75.
  struct Case {
    uint32_t raw[3];
    double x, y, z;
  } cases[] = {
      {{0, 0, 0}, 0.0, 0.0, 0.0},
      {{400, 500, 500}, 0.5, 0.5, 0.5},
      {{1000, 1000, 1000}, 1.0, 1.0, 1.0},
      {{200, 250, 250}, 0.25, 0.25, 0.25},
      {{700, 750, 750}, 0.75, 0.75, 0.75},
  };
  for (const Case& k : cases) {
    JoystickState s;
    joystick_scale(c, k.raw, s);
    EXPECT_DOUBLE_EQ(s.axis[0], k.x) << k.raw[0];
    EXPECT_DOUBLE_EQ(s.axis[1], k.y) << k.raw[1];
    EXPECT_DOUBLE_EQ(s.axis[2], k.z) << k.raw[2];
    EXPECT_DOUBLE_EQ(s.axis[3], 0.5);
  }
}

TEST(Joystick, MissingAxesAndDegenerateRangesReadAsTheMiddle) {
  JoystickCalibration c{};
  c.axis_mask = 3;  // two axes: z is not there
  c.minimum[0] = c.maximum[0] = c.centre[0] = 100;  // a device that reports no range
  c.minimum[1] = 0;
  c.maximum[1] = 100;
  c.centre[1] = 50;
  // The 7 must have no effect, since the mask lacks the bit for z. Axis 0 has a range of zero
  // width, which cannot be divided by, so it reads 0.5.
  uint32_t raw[3] = {100, 100, 7};
  JoystickState s;
  joystick_scale(c, raw, s);
  EXPECT_DOUBLE_EQ(s.axis[0], 0.5);
  EXPECT_DOUBLE_EQ(s.axis[1], 1.0);
  EXPECT_DOUBLE_EQ(s.axis[2], 0.5);
}

TEST(Joystick, ReportsNoDeviceUnderHeadless) {
  platform::set_backend(platform::Backend::headless);
  int mask = -1;
  // Without a device the call returns 1 and leaves the mask alone.
  EXPECT_EQ(joy_open(&mask), 1);
  EXPECT_EQ(mask, -1);
}
