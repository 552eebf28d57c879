// Ending the process from anywhere: the program's teardown runs once, before the static destructors
// (those of statics made after it was set among them), on the thread that set it; an ending met
// again from inside the ending keeps the first one's status.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "child_answer.h"
#include "platform/process.h"

namespace {

// What the child did, in order, read back by the test: T for the teardown, S for a static's
// destructor.
int g_trace = -1;

void note(char what) { [[maybe_unused]] const ssize_t n = ::write(g_trace, &what, 1); }

struct MadeLater {
  ~MadeLater() { note('S'); }
};

void teardown() { note('T'); }
void teardown_ending_again() {
  note('T');
  platform::exit_process(7);
}

struct Ending {
  const char* what;
  void (*teardown)();
  bool fromAnotherThread;
  int status;
  const char* trace;
};

}  // namespace

TEST(ProcessExit, TheTeardownRunsOnceBeforeTheStaticsOnItsOwnThreadAndTheFirstStatusStands) {
  const Ending cases[] = {
      {"an ending inside the program", &teardown, false, 3, "TS"},
      {"an ending met again in the teardown", &teardown_ending_again, false, 3, "T"},
      {"an ending on another thread", &teardown, true, 3, "S"},
  };
  for (const Ending& c : cases) {
    SCOPED_TRACE(c.what);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const int status = answer_in_child([&] {
      ::close(fds[0]);
      g_trace = fds[1];
      platform::set_exit_teardown(c.teardown);
      static MadeLater later;  // made after the teardown was set, as the game's statics are
      if (c.fromAnotherThread) {
        std::thread([] { platform::exit_process(3); }).join();
      }
      platform::exit_process(3);
      return 0;
    });
    ::close(fds[1]);
    std::string trace;
    char buffer[16];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) trace.append(buffer, size_t(n));
    ::close(fds[0]);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(trace, c.trace);
  }
}
