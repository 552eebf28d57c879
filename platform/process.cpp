// Process exit with a test interceptor, and the message box with a replaceable back-end.
#include "platform/process.h"

#include "platform/codepage.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <cstdint>
#include <cstdio>
#include <cstdlib>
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
int exiting_code = 0;

ExitTeardown exit_teardown = nullptr;
std::optional<int> closing_status;
std::thread::id teardown_thread;

MessageBoxHandler& message_box_handler()
{
    static MessageBoxHandler handler;
    return handler;
}

// While the box before the end waits for its OK nobody reads the window system's events, where a
// quit request that a termination signal queued would wait with it: for the box's time SIGTERM
// and SIGINT end the process as they end any program (it ends after the box anyway). An ignored
// signal stays ignored; the handlers come back when the box closes.
class EndSignalsWhileWaiting {
public:
    EndSignalsWhileWaiting()
    {
        for (size_t i = 0; i < 2; ++i) {
            if (sigaction(kSignals[i], nullptr, &saved_[i]) != 0)
                continue;
            const bool ignored = !(saved_[i].sa_flags & SA_SIGINFO) && saved_[i].sa_handler == SIG_IGN;
            const bool plain = !(saved_[i].sa_flags & SA_SIGINFO) && saved_[i].sa_handler == SIG_DFL;
            if (ignored || plain)
                continue;
            struct sigaction ending {};
            ending.sa_handler = SIG_DFL;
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
        std::_Exit(exiting_code);
    }
    exiting = true;
    exiting_code = code;
    if (exit_teardown && std::this_thread::get_id() == teardown_thread)
        std::exchange(exit_teardown, nullptr)();
    std::fflush(nullptr);
    std::exit(code);
}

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
