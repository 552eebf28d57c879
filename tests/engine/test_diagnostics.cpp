// Warnings, internal and fatal errors with their logs and exit status, the exit-hook chain, f2pi, the math hook.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core_fixture.h"
#include "engine/diagnostics.h"

namespace {

class Diagnostics : public CoreFixture {
protected:
    void TearDown() override
    {
        set_error_contact(nullptr, 1);  // back to English; a null text keeps the contacts
        CoreFixture::TearDown();
    }
};

TEST_F(Diagnostics, WarningLinesAppendInTheGameFormat)
{
    warn_log("begin scene", 0x8876017C);
    warn_log_float("speed", 1.5f);
    EXPECT_EQ(read_file("warn.log"), "warning : begin scene 8876017c\nwarning : speed, 1.500000e+00\n");

    set_warn_log_name("");
    warn_log("dropped", 1);
    set_warn_log_name("warn.log");
    EXPECT_EQ(read_file("warn.log").find("dropped"), std::string::npos);
}

// A warning that can come at every step is counted, not written each time: the line once, its
// count at 10, 100, 1000, ... and its total when another line follows. A log emptied since the last
// line takes the line afresh; other warnings are each written.
TEST_F(Diagnostics, AWarningOfEachStepIsCountedNotRepeated)
{
    for (int i = 0; i < 1372; ++i) warn_log_each_step("_Vehicle::send_impact_events(): kept back events", 0x1f);
    warn_log_line("another");
    warn_log_line("another");
    warn_log_each_step("a third", 1);
    const std::string line = "warning : _Vehicle::send_impact_events(): kept back events 1f";
    EXPECT_EQ(read_file("warn.log"), line + "\n" + line + " (10 times in a row)\n" + line + " (100 times in a row)\n" +
                                         line + " (1000 times in a row)\n" + line + " (1372 times in a row)\n" +
                                         "warning : another\nwarning : another\nwarning : a third 1\n");

    std::remove("warn.log");
    warn_log_each_step("a third", 1);
    EXPECT_EQ(read_file("warn.log"), "warning : a third 1\n");
    // Lines apart are each written.
    warn_log_each_step("another", 1);
    warn_log_each_step("a third", 1);
    EXPECT_EQ(read_file("warn.log"), "warning : a third 1\nwarning : another 1\nwarning : a third 1\n");
}

// A warning that the log cannot take, its disk full, goes to stderr instead of nowhere: a line, and
// the count of a warning of each step. The warnings come in a child process whose file size limit
// holds the log where it stands (SIGXFSZ ignored: a write past it fails, as on a full disk); its
// stderr is a pipe, which the limit leaves alone.
TEST_F(Diagnostics, AWarningTheFullLogCannotTakeGoesToStderr)
{
    const struct {
        const char* what;
        void (*before)();  // written while the disk has room
        void (*after)();   // once it is full
        const char* log;
        const char* said;  // on stderr
    } cases[] = {
        {"a line", [] {}, [] { warn_log_line("the disk is full"); }, "", "warning : the disk is full\n"},
        {"a count", [] { warn_log_each_step("kept back", 0x1f); },
         [] { for (int i = 1; i < 10; ++i) warn_log_each_step("kept back", 0x1f); }, "warning : kept back 1f\n",
         "warning : kept back 1f (10 times in a row)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove("warn.log");
        warn_log_line("earlier");
        int pipe_ends[2];
        ASSERT_EQ(::pipe(pipe_ends), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::dup2(pipe_ends[1], 2);
            ::close(pipe_ends[0]);
            ::close(pipe_ends[1]);
            c.before();
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{};
            ::getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = rlim_t(std::filesystem::file_size("warn.log"));
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(2);
            c.after();
            ::_exit(0);
        }
        ::close(pipe_ends[1]);
        std::string said;
        char buffer[512];
        for (ssize_t n; (n = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;) said.append(buffer, size_t(n));
        ::close(pipe_ends[0]);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_EQ(said, c.said);
        EXPECT_EQ(read_file("warn.log"), std::string("warning : earlier\n") + c.log);
    }
}

TEST_F(Diagnostics, InternalErrorLogsShowsAndExitsWithFailure)
{
    set_error_contact("vendor.", 1);  // the contact is process-wide: another test may have changed it
    int hook_calls = 0;
    static int* calls;
    calls = &hook_calls;
    static ExitHook saved;
    saved = set_exit_hook([] {
        ++*calls;
        saved();
    });

    EXPECT_EQ(EXIT_CODE_OF(internal_error("Requests to task too many")), 1);
    set_exit_hook(saved);

    const std::string message = "\nInternal error, please contact vendor.\n(Requests to task too many)\n";
    EXPECT_EQ(hook_calls, 1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Error|" + message);
    EXPECT_EQ(read_file("warn.log"), "warning : " + message + " 0\n");
    // Every error that ends the program leaves a time-stamped entry in error.log.
    const std::string log = read_file("error.log");
    EXPECT_EQ(log.rfind("\n\nFatal error ", 0), 0u);
    EXPECT_EQ(log.substr(log.size() - 26), "\nRequests to task too many");
}

TEST_F(Diagnostics, AnErrorBoxShowsItsTextAndLogsItOnce)
{
    EXPECT_EQ(EXIT_CODE_OF(error_box("menu.sft(fon) is absent.")), 1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Error|menu.sft(fon) is absent.");
    const std::string log = read_file("error.log");
    EXPECT_EQ(log.rfind("\n\nFatal error ", 0), 0u);
    EXPECT_EQ(log.find("\n\nFatal error ", 1), std::string::npos);
    EXPECT_EQ(log.substr(log.size() - 25), "\nmenu.sft(fon) is absent.");

    // A fatal error's entry is written once, not again by the box that shows it.
    std::filesystem::remove("error.log");
    EXPECT_EQ(EXIT_CODE_OF(FatalError("LOAD.RES not found")), 1);
    EXPECT_EQ(read_file("error.log").find("\n\nFatal error ", 1), std::string::npos);
}

TEST_F(Diagnostics, InternalErrorInRussianUsesTheRussianContact)
{
    set_error_contact("", 0);
    EXPECT_EQ(EXIT_CODE_OF(internal_error("a", "b")), 1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind("Error|\xc2\xed\xf3\xf2\xf0", 0), 0u);
    EXPECT_NE(boxes[0].find("\xe8\xff \n(ab)\n"), std::string::npos);  // empty contact before the text

    set_error_contact("support@example", 0);
    boxes.clear();
    EXPECT_EQ(EXIT_CODE_OF(internal_error("x")), 1);
    EXPECT_NE(boxes[0].find("support@example\n(x)\n"), std::string::npos);

    // A contact longer than 70 characters is ignored.
    set_error_contact(std::string(71, 'c').c_str(), 1);
    boxes.clear();
    EXPECT_EQ(EXIT_CODE_OF(internal_error("y")), 1);
    EXPECT_NE(boxes[0].find("contact support@example\n"), std::string::npos);
}

TEST_F(Diagnostics, FatalErrorAppendsTimeStampedEntries)
{
    write_file("error.log", "earlier");
    EXPECT_EQ(EXIT_CODE_OF(FatalError("LOAD.RES not found")), 1);
    EXPECT_EQ(EXIT_CODE_OF(FatalErrorf("%s is bad", "city.b3d")), 1);

    std::string log = read_file("error.log");
    ASSERT_EQ(log.rfind("earlier\n\nFatal error ", 0), 0u);
    size_t first = std::strlen("earlier\n\nFatal error ");
    // asctime form without its newline: "Www Mmm dd hh:mm:ss yyyy".
    EXPECT_EQ(log[first + 3], ' ');
    EXPECT_EQ(log[first + 24], '\n');
    EXPECT_EQ(log.substr(first + 25, 18), "LOAD.RES not found");
    EXPECT_NE(log.find("\n\nFatal error "), std::string::npos);
    EXPECT_EQ(log.substr(log.size() - 16), "\ncity.b3d is bad");

    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NE(boxes[0].find("(\n\nFatal error "), std::string::npos);
}

TEST_F(Diagnostics, ExitHookRaisingAnErrorDoesNotRecurse)
{
    static ExitHook saved;
    static int calls;
    calls = 0;
    saved = set_exit_hook([] {
        ++calls;
        internal_error("hook failed");
    });
    EXPECT_EQ(EXIT_CODE_OF(internal_error("first")), 1);
    set_exit_hook(saved);
    EXPECT_EQ(calls, 1);
    // The next error runs the chain again.
    EXPECT_EQ(EXIT_CODE_OF(internal_error("second")), 1);
}

TEST_F(Diagnostics, F2piReducesIntoOneTurn)
{
    EXPECT_FLOAT_EQ(f2pi(7.0f, ""), 7.0f - 6.2831853f);
    EXPECT_EQ(f2pi(-3.1415926f, ""), -3.1415926f);
    EXPECT_EQ(f2pi(3.1415926f, ""), 3.1415926f);
    EXPECT_FLOAT_EQ(f2pi(-10.0f, ""), -10.0f + 2 * 6.2831853f);
    EXPECT_EQ(f2pi(0.5f, ""), 0.5f);
    for (float a = -999.0f; a < 1000.0f; a += 37.3f) {
        float r = f2pi(a, "");
        EXPECT_GE(r, -3.1415926f);
        EXPECT_LE(r, 3.1415926f);
    }
}

TEST_F(Diagnostics, F2piOutOfRangeIsFatal)
{
    EXPECT_EQ(EXIT_CODE_OF(f2pi(1000.5f, "wheel")), 1);
    EXPECT_NE(read_file("error.log").find("f2pi(): param too large 1000.500000.\nwheel"), std::string::npos);
    EXPECT_EQ(EXIT_CODE_OF(f2pi(-1000.5f, nullptr)), 1);
}

TEST_F(Diagnostics, MathHookReplacesResultsJustOutsideTheDomain)
{
    EXPECT_DOUBLE_EQ(checked_acos(-1.005), 3.1415926);
    EXPECT_DOUBLE_EQ(checked_acos(1.005), 0.0);
    EXPECT_TRUE(std::isnan(checked_acos(-1.02)));
    EXPECT_TRUE(std::isnan(checked_acos(1.01)));
    EXPECT_DOUBLE_EQ(checked_acos(0.5), std::acos(0.5));
    EXPECT_EQ(checked_sqrt(-4.0), 0.0);
    EXPECT_EQ(checked_sqrt(4.0), 2.0);

    MathError other{2, "acos", -1.005, 0, 7};
    EXPECT_EQ(MathErrorHandler(&other), 0);
    MathError log{1, "log", -1, 0, 7};
    EXPECT_EQ(MathErrorHandler(&log), 0);
    EXPECT_EQ(one_million(), 1000000);
}

}  // namespace

namespace {

// Death tests in a scratch folder, where the real process writes its logs; the child undoes the test's
// interception so that the process really ends. The child runs the test again from the start, so it
// is handed the parent's folder rather than making one that nobody would remove.
class DiagnosticsExit : public ::testing::Test {
protected:
    void SetUp() override
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        home_ = std::filesystem::current_path();
        if (const char* parents = std::getenv(kFolderVariable)) {
            dir_ = parents;
        } else {
            char pattern[] = "/tmp/haulway-exit-XXXXXX";
            ASSERT_NE(mkdtemp(pattern), nullptr);
            dir_ = pattern;
            owned_ = true;
            setenv(kFolderVariable, pattern, 1);
        }
        std::filesystem::current_path(dir_);
    }
    void TearDown() override
    {
        std::filesystem::current_path(home_);
        if (owned_) {
            unsetenv(kFolderVariable);
            std::filesystem::remove_all(dir_);
        }
    }
    static void exit_for_real()
    {
        platform::set_exit_interceptor(nullptr);
        platform::set_message_box_handler(nullptr);
    }

private:
    static constexpr const char* kFolderVariable = "HAULWAY_EXIT_TEST_FOLDER";
    std::filesystem::path home_, dir_;
    bool owned_ = false;
};

TEST_F(DiagnosticsExit, FatalErrorEndsTheRealProcessWithFailure)
{
    EXPECT_EXIT(
        {
            exit_for_real();
            FatalError("LOAD.RES not found");
        },
        testing::ExitedWithCode(1), "LOAD.RES not found");
    EXPECT_EXIT(platform::exit_process(3), testing::ExitedWithCode(3), "");
}

// The contacts are process-wide, so the ones the game starts with are seen only in a fresh process.
TEST_F(DiagnosticsExit, ContactsStartAsTheGameShipsThem)
{
    auto internal_error_box = [](int language) {
        exit_for_real();
        set_error_contact(nullptr, language);
        internal_error("a", "b");
    };
    EXPECT_EXIT(internal_error_box(1), testing::ExitedWithCode(1), "please contact vendor\\.\n\\(ab\\)");
    EXPECT_EXIT(internal_error_box(0), testing::ExitedWithCode(1), "\xe8\xff \n\\(ab\\)");  // empty contact
}

}  // namespace
