// The headless frame lengths a window's pattern gives: the first, then the spread, the same each run;
// a mistyped setting is refused rather than read as something else.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/frame_lengths.h"

namespace {

std::vector<double> lengths(const char* setting, int n) {
  platform::FrameLengths f;
  std::string error;
  EXPECT_TRUE(f.parse(setting, error)) << error;
  std::vector<double> out;
  for (int i = 0; i < n; ++i) out.push_back(f.next(20.0));
  return out;
}

TEST(FrameLengths, AFirstFrameThenUnevenOnesInTheRangeTheSameEachRun) {
  const std::vector<double> a = lengths("400:5-60:7", 200);
  EXPECT_EQ(a[0], 400.0);
  double lo = 1e9, hi = 0;
  for (size_t i = 1; i < a.size(); ++i) lo = std::min(lo, a[i]), hi = std::max(hi, a[i]);
  EXPECT_GE(lo, 5.0);
  EXPECT_LE(hi, 60.0);
  EXPECT_GT(hi - lo, 40.0) << "the lengths are not spread";
  EXPECT_EQ(a, lengths("400:5-60:7", 200));
  EXPECT_NE(a, lengths("400:5-60:8", 200)) << "the seed chooses the pattern";
  EXPECT_EQ(lengths("", 3), (std::vector<double>{20.0, 20.0, 20.0})) << "no setting: the even clock";
}

TEST(FrameLengths, RefusesWhatItCannotReadWhole) {
  for (const char* bad : {"400", "400:5", "400:5-", "400:60-5", "400:0-10", "-5:5-60", "400:5-60:", "400:5-60:x",
                          "400:5-60:7 ", "x:5-60", "400:5-60:99999999999", "99999:5-60"}) {
    platform::FrameLengths f;
    std::string error;
    EXPECT_FALSE(f.parse(bad, error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
    EXPECT_FALSE(f.uneven()) << bad;
  }
}

}  // namespace
