// The statistics stopwatch: the virtual clock when headless, the real clock's pace otherwise.
#include <gtest/gtest.h>

#include "platform/backend.h"
#include "platform/clock.h"

TEST(Stopwatch, HeadlessRunsReadTheVirtualClockInMicroseconds) {
  platform::set_backend(platform::Backend::headless);
  platform::set_virtual_clock(1500.0);
  EXPECT_DOUBLE_EQ(platform::stopwatch_us(), 1'500'000.0);
  platform::advance_virtual_clock(20.0);
  EXPECT_DOUBLE_EQ(platform::stopwatch_us(), 1'520'000.0);
}

TEST(Stopwatch, RealRunsKeepTheSystemClocksPaceAndNeverGoBack) {
  platform::set_backend(platform::Backend::sdl);  // only the clock is used: no window is opened
  // Readings across several new scales (the first ones come within a few milliseconds).
  double last = platform::stopwatch_us();
  for (int round = 0; round < 6; ++round) {
    // Each stopwatch reading between two clock readings: a busy machine may stop the program
    // between any two of them, which widens the bracket but never puts the reading outside it.
    const double before0 = platform::clock_ms(), watch0 = platform::stopwatch_us(), after0 = platform::clock_ms();
    EXPECT_GE(watch0, last);
    platform::sleep_ms(15.0);
    const double before1 = platform::clock_ms(), watch1 = platform::stopwatch_us(), after1 = platform::clock_ms();
    const double shortest_us = (before1 - after0) * 1000.0, longest_us = (after1 - before0) * 1000.0;
    // Generous bounds around the bracket: the scale is measured anew now and then.
    EXPECT_GT(watch1 - watch0, shortest_us * 0.5) << "round " << round;
    EXPECT_LT(watch1 - watch0, longest_us * 1.5 + 5000.0) << "round " << round;
    last = watch1;
  }
  platform::set_backend(platform::Backend::headless);
}
