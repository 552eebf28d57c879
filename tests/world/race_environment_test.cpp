// The race environment: the route modes' table and the checkpoint event.
#include <gtest/gtest.h>

#include "race/career/career.h"
#include "race/game_settings.h"
#include "race/cockpit/mess.h"
#include "world/race_environment.h"

namespace {

// Every case starts from the same row of sevens, so a field that still reads 7 shows the mode left
// it alone: 406 sets only the percentage and the factor, and 400 changes nothing.
TEST(RaceEnvironment, ModeTable) {
  struct Case {
    int32_t mode;
    EnvironmentRow row;
  };
  const EnvironmentRow start{7, 7, 7.0, 7};
  for (const Case& c : {Case{401, {80, 90, 0.15, 20}}, Case{402, {80, 90, 0.15, 20}}, Case{403, {0, 90, 0.15, 0}},
                        Case{404, {40, 100, 0.5, 10}}, Case{405, {200, 90, 0.15, 50}}, Case{406, {7, 90, 0.15, 7}},
                        Case{400, start}}) {
    EnvironmentRow row = start;
    environment_mode_row(c.mode, row);
    EXPECT_EQ(row.centreRow, c.row.centreRow) << c.mode;
    EXPECT_EQ(row.percentage, c.row.percentage) << c.mode;
    EXPECT_DOUBLE_EQ(row.factor, c.row.factor) << c.mode;
    EXPECT_EQ(row.monitorCentreRow, c.row.monitorCentreRow) << c.mode;
  }
}

TEST(RaceEnvironment, CheckpointsCountOnlyInOrder) {
  // Without a race scene the events belong to nobody.
  EXPECT_EQ(set_sky_visibility_for_view(event_checkpoint, 1), 0);
}

}  // namespace

namespace {

// A checkpoint counts only when it is one past the last one. From 0, the 2 is refused, 1 counts, a
// second 1 and the early 3 are refused, then 2 counts.
TEST(RaceEnvironment, CheckpointEvent) {
  Mess messages(nullptr);
  race_messages() = &messages;
  CareerPlayer own;
  struct Step {
    int32_t value;
    bool counted;
    int32_t last;
  };
  for (Step s : {Step{2, false, 0}, Step{1, true, 1}, Step{1, false, 1}, Step{3, false, 1}, Step{2, true, 2}}) {
    EXPECT_EQ(pass_checkpoint(own, s.value), s.counted) << s.value;
    EXPECT_EQ(own.lastCheckpoint, s.last);
  }
  EXPECT_EQ(messages.pending, kCheckpointMessage);
  EXPECT_EQ(race_environment().lastCheckpoint, 2);
  // Checkpoint 3 would be next in order, so only the finished flag can refuse it.
  own.flags |= player_finished;
  EXPECT_FALSE(pass_checkpoint(own, 3));
  // The global points at this test's local Mess and must be cleared before that goes out of scope.
  race_messages() = nullptr;
}

}  // namespace
