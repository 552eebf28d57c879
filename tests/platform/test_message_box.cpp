// The text of a message box as the window system's box is given it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/process.h"

namespace {

TEST(MessageBoxText, TabsBecomeSpacesToTheNextEighthColumnAndTheCodePageBecomesUtf8) {
  const struct {
    const char* text;
    const char* shown;
  } cases[] = {
      {"\tscene : 1", "        scene : 1"},
      {"\t\tfaces", "                faces"},
      {"ab\tc", "ab      c"},
      {"12345678\tx", "12345678        x"},
      {"line\n\tnext", "line\n        next"},
      {"", ""},
      // The game's own text is in code page 1251; the box reads UTF-8.
      {"\xD2\xF0\xE0\xF1\xF1\xE0 \"\xCA\xCE\xCB\xDC\xD6\xCE\" \xED\xE5 \xED\xE0\xE9\xE4\xE5\xED\xE0.",
       "\xD0\xA2\xD1\x80\xD0\xB0\xD1\x81\xD1\x81\xD0\xB0 \"\xD0\x9A\xD0\x9E\xD0\x9B\xD0\xAC\xD0\xA6\xD0\x9E\" "
       "\xD0\xBD\xD0\xB5 \xD0\xBD\xD0\xB0\xD0\xB9\xD0\xB4\xD0\xB5\xD0\xBD\xD0\xB0."},
      {"\t\xC0", "        \xD0\x90"},
      {"already \xD0\x90 UTF-8", "already \xD0\x90 UTF-8"},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::box_text(c.text), c.shown) << c.text;
  EXPECT_EQ(platform::box_text(nullptr), "");
}

// While the box before the end waits for its OK nobody reads the window's events: a termination
// signal then ends the program as it ends any other. The program's own handler is back once the
// box is closed, and a signal the program ignores stays ignored. A box after which the program goes
// on keeps the program's handler throughout: its normal shutdown runs.
TEST(MessageBoxSignals, TerminationEndsTheProgramOnlyWhileItsClosingBoxIsOpen) {
  struct Case {
    const char* what;
    int signal;
    bool closing;       // the box before the program ends (else one after which it goes on)
    bool ignored;       // the program ignores the signal (else its handler ends with code 7)
    bool inBox;         // raised while the box is open (else after it closed)
    int killedBy;       // the signal that ends the program, or 0
    int code;           // else its exit code
  };
  const Case cases[] = {
      {"SIGTERM in the closing box", SIGTERM, true, false, true, SIGTERM, 0},
      {"SIGINT in the closing box", SIGINT, true, false, true, SIGINT, 0},
      {"SIGTERM after the closing box", SIGTERM, true, false, false, 0, 7},
      {"ignored SIGINT in the closing box", SIGINT, true, true, true, 0, 0},
      {"SIGTERM in a box the program goes on after", SIGTERM, false, false, true, 0, 7},
      {"SIGINT in a box the program goes on after", SIGINT, false, false, true, 0, 7},
      {"SIGTERM after a box the program goes on after", SIGTERM, false, false, false, 0, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      struct sigaction a {};
      a.sa_handler = c.ignored ? SIG_IGN : +[](int) { _exit(7); };
      sigemptyset(&a.sa_mask);
      sigaction(c.signal, &a, nullptr);
      platform::set_message_box_handler([&c](const char*, const char*) {
        if (c.inBox) raise(c.signal);
        return 1;
      });
      if (c.closing) platform::show_closing_message_box("Error", "text", 1);
      else platform::show_message_box("Statistic", "text");
      if (!c.inBox) raise(c.signal);
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (c.killedBy) {
      ASSERT_TRUE(WIFSIGNALED(status)) << "exit code " << WEXITSTATUS(status);
      EXPECT_EQ(WTERMSIG(status), c.killedBy);
    } else {
      ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
      EXPECT_EQ(WEXITSTATUS(status), c.code);
    }
  }
}

}  // namespace
