// Ending the process from anywhere: the program's teardown runs once, before the static destructors
// (those of statics made after it was set among them), on the thread that set it, also when a
// library ends the process with the C library's exit; an ending met again from inside the ending
// keeps the first one's status.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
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
  bool libraryExit;  // the C library's exit rather than exit_process
  int status;
  const char* trace;
};

}  // namespace

TEST(ProcessExit, TheTeardownRunsOnceBeforeTheStaticsOnItsOwnThreadAndTheFirstStatusStands) {
  const Ending cases[] = {
      {"an ending inside the program", &teardown, false, false, 3, "TS"},
      {"an ending met again in the teardown", &teardown_ending_again, false, false, 3, "T"},
      {"an ending on another thread", &teardown, true, false, 3, "S"},
      {"a library's exit", &teardown, false, true, 3, "TS"},
      {"an ending met again in the teardown of a library's exit", &teardown_ending_again, false, true, 7, "T"},
      {"a library's exit on another thread", &teardown, true, true, 3, "S"},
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
      void (*const end)(int) = c.libraryExit ? &std::exit : &platform::exit_process;
      if (c.fromAnotherThread) {
        std::thread([end] { end(3); }).join();
      }
      end(3);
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
