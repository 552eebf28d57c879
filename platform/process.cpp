// Process exit with a test interceptor, and the message box with a replaceable back-end.
#include "platform/process.h"

#include "platform/codepage.h"

#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <thread>
#include <utility>

namespace platform {

bool use_large_heap_pages()
{
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__) && defined(MADV_HUGEPAGE)
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
    return false;
#endif
#endif
    static const bool advised = [] {
        constexpr uintptr_t kLargePage = uintptr_t(2) << 20;
        constexpr int kReserve = 256 << 20;
        // The heap's top keeps a 256 MiB reserve, which it never gives back: a block freed by one
        // scene is there for the next one, and the heap stays one region of large pages.
        if (mallopt(M_MMAP_THRESHOLD, 32 << 20) == 0 || mallopt(M_TOP_PAD, kReserve) == 0 ||
            mallopt(M_TRIM_THRESHOLD, 2 * kReserve) == 0)
            return false;
        // The loader thread's blocks too: a thread's own arena would be a mapping in small pages.
        // The game's few threads allocate little once a scene is loaded.
        mallopt(M_ARENA_MAX, 1);
        // A block larger than the heap's free top grows the heap by the reserve.
        void* block = malloc(mallinfo2().keepcost + kLargePage);
        if (!block)
            return false;
        const uintptr_t begin = (uintptr_t(block) + kLargePage - 1) & ~(kLargePage - 1);
        const uintptr_t end = uintptr_t(sbrk(0)) & ~(kLargePage - 1);
        free(block);
        if (end <= begin)
            return false;
        return madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE) == 0;
    }();
    return advised;
#else
    return false;
#endif
}

namespace {

ExitInterceptor& exit_interceptor()
{
    static ExitInterceptor interceptor;
    return interceptor;
}

bool exiting = false;
// The status of the ending under way; none when the C library's exit was called by another way
// than exit_process (its status is not known here).
std::optional<int> exiting_code;

ExitTeardown exit_teardown = nullptr;
std::optional<int> closing_status;
std::thread::id teardown_thread;

// Runs the teardown once, when the calling thread is the one that set it.
void run_teardown()
{
    if (exit_teardown && std::this_thread::get_id() == teardown_thread)
        std::exchange(exit_teardown, nullptr)();
}

// Every std::exit destroys the calling thread's thread-local objects before any static one, and
// the static ones in the reverse order they were made: a teardown left to a static's destructor
// would run after the statics made while the program ran. So an exit that another way than
// exit_process takes (a library's own, as Xlib's default error handler's exit(1), or the return
// from main) runs the teardown here, first. Only the main thread's: another thread's thread-local
// objects also go when that thread ends, while the program goes on.
struct TeardownAtExit {
    bool armed = false;
    ~TeardownAtExit()
    {
        if (!armed || !exit_teardown)
            return;
        exiting = true;
        run_teardown();
    }
};
thread_local TeardownAtExit teardown_at_exit;

MessageBoxHandler& message_box_handler()
{
    static MessageBoxHandler handler;
    return handler;
}

// A back-end may show its box from a copy of the program (SDL's X11 box is shown so), which the
// program waits for. The copy writes its id here, in memory the two share, and reads whether a
// termination signal came first.
struct BoxCopy {
    std::atomic<pid_t> pid{0};
    std::atomic<int> signal{0};
};
static_assert(std::atomic<pid_t>::is_always_lock_free && std::atomic<int>::is_always_lock_free);
BoxCopy* box_copy = nullptr;
pid_t box_owner = 0;

// In a copy made while the box on the way out is open: the box's. It goes with the program however
// the program ends, and at once when the program has already been told to end.
void box_copy_started()
{
    if (!closing_status || !box_copy)
        return;
    box_copy->pid.store(::getpid());
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (box_copy->signal.load() != 0 || ::getppid() != box_owner)
        ::_exit(1);
}

// Made with the first box on the way out; false where shared memory cannot be had.
bool watch_box_copies()
{
    if (box_copy)
        return true;
    void* shared = ::mmap(nullptr, sizeof(BoxCopy), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED)
        return false;
    box_copy = new (shared) BoxCopy;
    ::pthread_atfork(nullptr, nullptr, box_copy_started);
    return true;
}

// While the box before the end waits for its OK nobody reads the window system's events, where a
// quit request that a termination signal queued would wait with it: for the box's time SIGTERM
// and SIGINT end the process as they end any program (it ends after the box anyway). A box shown
// from a copy of the program is ended first, and the program then ends as it does after the OK,
// its teardown run (the race's recording closed whole), killed by the signal; a box of the
// program's own (no copy known) cannot be left, and the signal ends the process at once. An
// ignored signal stays ignored; the handlers come back when the box closes.
void end_while_waiting(int sig)
{
    const bool again = box_copy->signal.exchange(sig) != 0;
    const pid_t copy = box_copy->pid.load();
    if (again || copy <= 0) {
        ::signal(sig, SIG_DFL);
        ::raise(sig);
        return;
    }
    ::kill(copy, SIGKILL);
}

class EndSignalsWhileWaiting {
public:
    EndSignalsWhileWaiting()
    {
        const bool copies = watch_box_copies();
        if (copies) {
            box_copy->pid.store(0);
            box_copy->signal.store(0);
            box_owner = ::getpid();
        }
        for (size_t i = 0; i < 2; ++i) {
            if (sigaction(kSignals[i], nullptr, &saved_[i]) != 0)
                continue;
            const bool ignored = !(saved_[i].sa_flags & SA_SIGINFO) && saved_[i].sa_handler == SIG_IGN;
            const bool plain = !(saved_[i].sa_flags & SA_SIGINFO) && saved_[i].sa_handler == SIG_DFL;
            if (ignored || plain)
                continue;
            struct sigaction ending {};
            ending.sa_handler = copies ? end_while_waiting : SIG_DFL;
            sigemptyset(&ending.sa_mask);
            changed_[i] = sigaction(kSignals[i], &ending, nullptr) == 0;
        }
    }
    ~EndSignalsWhileWaiting()
    {
        for (size_t i = 0; i < 2; ++i)
            if (changed_[i])
                sigaction(kSignals[i], &saved_[i], nullptr);
    }
    EndSignalsWhileWaiting(const EndSignalsWhileWaiting&) = delete;
    EndSignalsWhileWaiting& operator=(const EndSignalsWhileWaiting&) = delete;

    // The signal that came while the box was open and ended its copy, or 0.
    int signal() const { return box_copy ? box_copy->signal.load() : 0; }

private:
    static constexpr int kSignals[2] = {SIGTERM, SIGINT};
    struct sigaction saved_[2] {};
    bool changed_[2] = {};
};

}  // namespace

ExitInterceptor set_exit_interceptor(ExitInterceptor interceptor)
{
    return std::exchange(exit_interceptor(), std::move(interceptor));
}

void throw_process_exit(int code)
{
    throw ProcessExit{code};
}

ExitTeardown set_exit_teardown(ExitTeardown teardown)
{
    teardown_thread = std::this_thread::get_id();
    if (::gettid() == ::getpid())
        teardown_at_exit.armed = true;
    return std::exchange(exit_teardown, teardown);
}

void exit_process(int code)
{
    if (ExitInterceptor& interceptor = exit_interceptor())
        interceptor(code);
    if (exiting) {
        // Reached from the ending itself (its teardown met a lost display): a second run of the
        // exit handlers would be undefined, and the ending under way keeps its status.
        std::fflush(nullptr);
        std::_Exit(exiting_code.value_or(code));
    }
    exiting = true;
    exiting_code = code;
    run_teardown();
    std::fflush(nullptr);
    std::exit(code);
}

namespace {

// The end a termination signal asked for while the box on the way out was open: the teardown as
// exit_process runs it, then the signal's own end.
[[noreturn]] void end_by_signal(int sig)
{
    if (!exiting) {
        exiting = true;
        exiting_code = 128 + sig;
        run_teardown();
    }
    std::fflush(nullptr);
    ::signal(sig, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(sig);
    std::_Exit(128 + sig);
}

}  // namespace

bool process_exiting()
{
    return exiting;
}

MessageBoxHandler set_message_box_handler(MessageBoxHandler handler)
{
    return std::exchange(message_box_handler(), std::move(handler));
}

namespace {

int show_box(const char* caption, const char* text)
{
    if (MessageBoxHandler& handler = message_box_handler())
        return handler(caption ? caption : "", text ? text : "");
    std::fprintf(stderr, "%s: %s\n", caption ? caption : "", text ? text : "");
    std::fflush(stderr);
    return 1;
}

}  // namespace

int show_message_box(const char* caption, const char* text)
{
    return show_box(caption, text);
}

int show_closing_message_box(const char* caption, const char* text, int status)
{
    closing_status = status;
    int answer = 0;
    if (!message_box_handler()) {
        answer = show_box(caption, text);
    } else {
        const EndSignalsWhileWaiting ending;
        answer = show_box(caption, text);
        if (const int sig = ending.signal())
            end_by_signal(sig);
    }
    closing_status.reset();
    return answer;
}

std::optional<int> closing_box_status()
{
    return closing_status;
}

std::string box_text(const char* text)
{
    std::string out;
    size_t column = 0;
    for (const char* p = text ? text : ""; *p; ++p) {
        if (*p == '\t') {
            do
                out += ' ';
            while (++column % 8 != 0);
            continue;
        }
        out += *p;
        column = *p == '\n' ? 0 : column + 1;
    }
    // A box given bytes that are not UTF-8 drops them: a Russian message showed as empty quotes.
    return valid_utf8(out) ? out : cp1251_to_utf8(out);
}

double children_cpu_seconds() {
    rusage usage{};
    if (getrusage(RUSAGE_CHILDREN, &usage) != 0) return 0.0;
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

namespace {
WarningSink warning_sink = nullptr;
}  // namespace

void set_warning_sink(WarningSink sink)
{
    warning_sink = sink;
}

void warning(const char* text)
{
    if (warning_sink) warning_sink(text ? text : "");
    else std::fprintf(stderr, "warning : %s\n", text ? text : "");
}

}  // namespace platform
