// The scene application's frame: stage order and priorities, clock, restart and quit requests.
#include <cmath>

#include "picture/stage_recorder.h"

namespace {

// Another part's task that records its own runs among the stages.
class ForeignTask : public Task {
 public:
  // The vector is borrowed and must outlive the task. The tests pass the application's own list,
  // so these entries fall in order among those of the stages.
  ForeignTask(int priority, std::vector<StageRun>* runs) : Task(priority), runs_(runs) {}
  void run() override {
    runs_->push_back({priority, -1});
    // A task runs once per post, so it posts itself again for the next tick.
    post(1);
  }

 private:
  std::vector<StageRun>* runs_;
};

class StageTest : public PictureFixture {};

TEST_F(StageTest, StagesRunOncePerFrameInPriorityOrder) {
  start();
  RecordingAppl a;
  a.restart();
  a.runs.clear();
  a.renderFrame();
  // Each entry is a priority and an eye, with -1 for a stage that isn't run per eye. Higher
  // priorities run first.
  EXPECT_EQ(a.runs, (std::vector<StageRun>{{400, -1}, {40, -1}, {30, 0}, {20, 0}, {10, 0}, {0, -1}}));
  a.runs.clear();
  a.renderFrame();
  EXPECT_EQ(a.runs.size(), 6u);  // re-posted one tick later, every frame
}

TEST_F(StageTest, SecondEyeStagesRunBeforeTheFirstEyeAndForeignTasksSlotInByPriority) {
  start();
  RecordingAppl a;
  // Set before the restart, because that is when the stages are posted.
  a.renderOptions |= appl_second_eye;
  a.restart();
  // Added after the restart, which would have cleared them from the task manager.
  for (int p : {399, 99, 9}) {
    auto* t = new ForeignTask(p, &a.runs);
    a.tasks.add(t);
    t->post(0);
  }
  a.runs.clear();
  a.renderFrame();
  EXPECT_EQ(a.runs, (std::vector<StageRun>{{400, -1}, {399, -1}, {99, -1}, {40, -1}, {30, 1}, {30, 0},
                                           {20, 1}, {20, 0}, {10, 1}, {10, 0}, {9, -1}, {0, -1}}));
}

TEST_F(StageTest, ValuesPostedWhileAFrameRunsAreHandedOnAtItsEnd) {
  start();
  RecordingAppl a;
  a.post_value(3);  // before the restart, which empties the ring
  a.restart();
  // The hook runs inside the frame, so both values are posted while its stages are still being
  // worked through.
  a.on_move = [](RecordingAppl& self) {
    self.post_value(7);
    self.post_value(8);
  };
  a.renderFrame();
  EXPECT_EQ(a.delivered, (std::vector<uintptr_t>{7, 8}));
  // An empty ring pops 0. The 3 posted before the restart is neither delivered nor left over.
  EXPECT_EQ(a.pop_value(), 0u);
}

TEST_F(StageTest, WithoutViewerMotionThereIsNoStage40) {
  start();
  RecordingAppl a;
  a.viewerMotionEnabled = 0;
  a.restart();
  a.runs.clear();
  a.renderFrame();
  EXPECT_EQ(a.runs, (std::vector<StageRun>{{400, -1}, {30, 0}, {20, 0}, {10, 0}, {0, -1}}));
}

TEST_F(StageTest, RestartClearsTheTaskManagerAndResetsTheClock) {
  start("[ENV]\ndebugtime=40\n");
  RecordingAppl a;
  a.restart();
  auto* foreign = new ForeignTask(99, &a.runs);
  a.tasks.add(foreign);
  foreign->post(0);
  for (int i = 0; i < 5; ++i) a.renderFrame();
  // debugtime is in milliseconds: five frames of 0.04 s make 0.2 s.
  EXPECT_NEAR(a.absoluteTime, 0.2, 1e-9);
  EXPECT_EQ(a.tasks.tick, 5);
  // Set by hand, so that the zeros checked after the restart can only come from the restart.
  a.headingRate = 1.0;
  a.navButtons = nav_left;

  a.restart();
  EXPECT_EQ(a.absoluteTime, 0.0);
  EXPECT_EQ(a.frameLength, 0.1);  // until the next frame's begin replaces it
  EXPECT_EQ(a.tasks.tick, 0);
  EXPECT_EQ(a.headingRate, 0.0);
  EXPECT_EQ(a.navButtons, 0u);
  a.runs.clear();
  a.renderFrame();
  // The foreign task went with the clear; only the stages came back.
  EXPECT_EQ(a.runs.size(), 6u);
  EXPECT_NEAR(a.absoluteTime, 0.04, 1e-9);
}

TEST_F(StageTest, FrameLengthIsFixedByDebugtimeElseCappedAtThreeTenths) {
  struct Case {
    const char* ini;
    double realSeconds;
    double expected;
  };
  // A debugtime of 0 selects the real clock, so only the last two rows depend on realSeconds.
  const Case cases[] = {
      {"[ENV]\ndebugtime=40\n", 2.0, 0.04},  // fixed, however long the frame really took
      {"[ENV]\ndebugtime=0\n", 2.0, 0.3},     // a long real frame is capped
      {"[ENV]\ndebugtime=0\n", 0.05, 0.05},
  };
  for (const Case& c : cases) {
    start(c.ini);
    RecordingAppl a;
    a.restart();
    // Advanced between restart and frame, because the frame's length is measured from the restart
    // here.
    platform::advance_virtual_clock(c.realSeconds * 1000.0);
    a.renderFrame();
    EXPECT_NEAR(a.frameLength, c.expected, 1e-4) << c.ini << c.realSeconds;
    EXPECT_NEAR(a.absoluteTime, c.expected, 1e-4);
    app.reset();
  }
}

TEST_F(StageTest, AFrameLateInALongSessionIsAsLongAsOneAtItsStart) {
  const double hour_ms = 3600.0 * 1000.0;
  // Session lengths in milliseconds, up to 360,000,000. A single-precision float has steps of 32
  // ms at that size and would lose a 20 ms frame altogether.
  for (double session : {0.0, 1000.0 * 1000.0, 4.5 * hour_ms, 100.0 * hour_ms}) {
    start("[ENV]\ndebugtime=0\n");
    platform::set_virtual_clock(session);
    RecordingAppl a;
    a.restart();
    double total = 0.0;
    for (double ms : {20.0, 17.0, 33.0}) {
      platform::advance_virtual_clock(ms);
      a.renderFrame();
      // Compared exactly, not within a tolerance: any precision lost as the clock grows would
      // show.
      EXPECT_EQ(a.frameLength, ms / 1000.0) << session << " " << ms;
      total += ms / 1000.0;
    }
    // Summed frame by frame in the same order as the application does it, so that rounding is
    // equal on both sides.
    EXPECT_EQ(a.absoluteTime, total) << session;
    app.reset();
  }
  // The virtual clock is shared by the whole process, so it is put back for later tests.
  platform::set_virtual_clock(0.0);
}

TEST_F(StageTest, ClockSetRequestReplacesTheTimeBeforeTheTick) {
  start("[ENV]\ndebugtime=40\n");
  RecordingAppl a;
  a.restart();
  a.clockSetRequest = 1;
  a.clockSetValue = 12.0;
  // The request is applied first and the frame's 0.04 s is added to it; in the other order the
  // time would be 12.0.
  a.renderFrame();
  EXPECT_EQ(a.clockSetRequest, 0);
  EXPECT_NEAR(a.absoluteTime, 12.04, 1e-9);
}

TEST_F(StageTest, RestartDuringTheTickTakesEffectAtTheEndOfTheFrameUnlessQuitWasAsked) {
  start("[ENV]\ndebugtime=40\n");
  RecordingAppl a;
  a.restart();
  a.renderFrame();
  // The restart made above is already counted, so the checks compare with this number.
  const int before = a.restarts;
  a.on_move = [](RecordingAppl& self) { self.restartRequest = 1; };
  a.renderFrame();
  EXPECT_EQ(a.restarts, before + 1);
  EXPECT_EQ(a.restartRequest, 0);
  // A restart at the start of the tick would have left 0.04 here; zero shows that it came after
  // the time had advanced.
  EXPECT_EQ(a.absoluteTime, 0.0);

  a.on_move = [](RecordingAppl& self) {
    self.restartRequest = 1;
    self.quitRequest = 1;
  };
  a.renderFrame();
  EXPECT_EQ(a.restarts, before + 1);  // the quit suppressed the end-of-frame restart
  // The request is left standing, not cleared, when a quit wins.
  EXPECT_EQ(a.restartRequest, 1);
}

TEST_F(StageTest, QuitRequestedDuringTheFrameBecomesTheExitFlag) {
  start("[ENV]\ndebugtime=40\n");
  auto* a = new RecordingAppl;  // the shell list owns it
  a->restart();
  // The step works on the application set here, so the quit request would go unseen without it.
  app->set_application(a);
  a->on_move = [](RecordingAppl& self) { self.quitRequest = 1; };
  app->step();
  EXPECT_EQ(app->exitRequested, 1);
  // The request is used up when it is turned into the shell's exit flag.
  EXPECT_EQ(a->quitRequest, 0);
}

}  // namespace
