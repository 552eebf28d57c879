// Warning log, error log, error boxes and the exit-hook chain; the process ends through the platform layer.
#include "engine/diagnostics.h"

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "engine/widgets/dialog.h"
#include "platform/file.h"
#include "platform/process.h"

namespace {

char warn_log_name[32] = "warn.log";
char contact_english[80] = "vendor.";
char contact_russian[80] = "";
int language_flag = 1;
ExitHook exit_hook = default_exit_hook;
void (*display_shutdown)() = nullptr;
bool running_exit_hook = false;
thread_local bool catching_fatal = false;

// "Внутренняя ошибка.Пожалуйста свяжитесь с отделом сопровождения %s\n(%s%s)\n" in code page 1251.
const char internal_error_russian[] =
    "\xc2\xed\xf3\xf2\xf0\xe5\xed\xed\xff\xff \xee\xf8\xe8\xe1\xea\xe0.\xcf\xee\xe6\xe0\xeb\xf3\xe9\xf1\xf2\xe0 "
    "\xf1\xe2\xff\xe6\xe8\xf2\xe5\xf1\xfc \xf1 \xee\xf2\xe4\xe5\xeb\xee\xec "
    "\xf1\xee\xef\xf0\xee\xe2\xee\xe6\xe4\xe5\xed\xe8\xff %s\n(%s%s)\n";

std::string vformat(const char* format, va_list args)
{
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n <= 0) return {};
    std::string text(size_t(n), '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, args);
    return text;
}

std::string format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = vformat(format, args);
    va_end(args);
    return text;
}

// A warning that can come at every step (a fault that stays, met each frame) is counted, not
// repeated: the same line right after itself stands once, then its count at 10, 100, 1000, ...
// times, and its total when another line follows or the program ends. A line is a repeat only
// while the log still ends where this program's last line ended it: a log emptied, removed or
// written by another since takes the line afresh.
struct RepeatedWarning {
    std::string line;    // the last counted line written, with its newline
    std::string log;     // the log it was written to
    long end = -1;       // the log's length after the last line this program wrote
    uint64_t times = 0;  // how often the line came in a row
    uint64_t told = 0;   // the count last written
    ~RepeatedWarning() { finish(nullptr); }
    // The run's total, when it came more often than its last count says.
    void finish(FILE* f)
    {
        if (times <= 1 || times == told || log.empty()) return;
        FILE* out = f ? f : platform::open_log_for_append(log.c_str());
        if (!out) return;
        std::fseek(out, 0, SEEK_END);
        if (std::ftell(out) == end) write_count(out);
        if (!f) std::fclose(out);
    }
    // A count the log does not take (a full disk) goes to stderr, as a line does.
    void write_count(FILE* f)
    {
        const std::string text = line.substr(0, line.size() - 1) + " (" + std::to_string(times) + " times in a row)\n";
        if (std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fflush(f) != 0)
            std::fwrite(text.data(), 1, text.size(), stderr);
        end = std::ftell(f);
        told = times;
    }
};
RepeatedWarning repeated_warning;

// A log the game cannot open (a link or a pipe planted at its name, a read-only folder) is named on
// stderr, once until it opens again, where its lines then go.
void tell_log_refused(const char* log, int error, std::atomic<bool>& told)
{
    if (told.exchange(true)) return;
    const std::string text = std::string("haulway: ") + log + " cannot be written (" + platform::write_refusal(error) +
                             "); its lines follow here\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
}

bool is_count_mark(uint64_t n)
{
    if (n < 10) return false;
    while (n % 10 == 0) n /= 10;
    return n == 1;
}

// One line per open and close, so every line survives a crash that follows it. A log that cannot
// be written (a read-only folder, a link or a pipe of its name, a full disk) leaves the warning on stderr
// rather than nowhere. `counted`: a warning that can come at every step, its repeats counted.
void append_warning(const std::string& line, bool counted = false)
{
    if (!warn_log_name[0]) return;
    // The sound and loader threads warn too: one line at a time, and one count.
    static std::mutex writing;
    const std::lock_guard<std::mutex> hold(writing);
    static std::atomic<bool> refused{false};
    errno = 0;
    FILE* f = platform::open_log_for_append(warn_log_name);
    if (!f) {
        tell_log_refused(warn_log_name, errno, refused);
    } else {
        refused = false;
        RepeatedWarning& last = repeated_warning;
        std::fseek(f, 0, SEEK_END);
        const bool sameLog = last.log == warn_log_name && std::ftell(f) == last.end;
        if (counted && sameLog && line == last.line) {
            ++last.times;
            if (is_count_mark(last.times)) last.write_count(f);
            std::fclose(f);
            return;
        }
        if (sameLog) last.finish(f);
        // The line reaches the file only at the flush: a full disk shows there, and the stream then
        // drops what it held, so that the close would report nothing.
        const bool written = std::fwrite(line.data(), 1, line.size(), f) == line.size() && std::fflush(f) == 0;
        last.line = counted ? line : std::string();
        last.log = warn_log_name;
        last.end = std::ftell(f);
        last.times = 1;
        last.told = 1;
        if (std::fclose(f) == 0 && written) return;
    }
    std::fwrite(line.data(), 1, line.size(), stderr);
}

// The peer whose message is being taken (0: none), whether a recording is being played, and how
// often each warning of a peer or of the recording came. The recording's key lies above every peer's.
thread_local uint32_t warning_peer = 0;
thread_local bool warning_from_recording = false;
constexpr uint64_t kRecordingSource = uint64_t(1) << 32;
std::map<std::pair<uint64_t, std::string>, uint64_t> peer_warning_counts;
constexpr size_t kMaxPeerWarningKinds = 4096;

// False when the warning is a repeat from the current peer or recording that is only counted.
bool peer_warning_due(const char* text)
{
    if (!warning_peer && !warning_from_recording) return true;
    const uint64_t source = warning_from_recording ? kRecordingSource : warning_peer;
    auto key = std::make_pair(source, std::string(text ? text : ""));
    auto it = peer_warning_counts.find(key);
    if (it == peer_warning_counts.end()) {
        if (peer_warning_counts.size() >= kMaxPeerWarningKinds) return false;
        peer_warning_counts.emplace(std::move(key), 1);
        return true;
    }
    const uint64_t n = ++it->second;
    uint64_t mark = 10;
    while (mark < n && mark <= UINT64_MAX / 10) mark *= 10;
    if (n != mark) return false;
    if (warning_from_recording)
        append_warning(format("warning : %s (from the recording, %llu times)\n", text ? text : "",
                              static_cast<unsigned long long>(n)));
    else
        append_warning(format("warning : %s (from player %lx, %llu times)\n", text ? text : "",
                              static_cast<unsigned long>(warning_peer), static_cast<unsigned long long>(n)));
    return false;
}

}  // namespace

PeerWarnings::PeerWarnings(uint32_t peer) : previous_(warning_peer) { warning_peer = peer; }

PeerWarnings::~PeerWarnings() { warning_peer = previous_; }

void forget_peer_warnings()
{
    for (auto it = peer_warning_counts.begin(); it != peer_warning_counts.end();)
        it = it->first.first == kRecordingSource ? std::next(it) : peer_warning_counts.erase(it);
}

RecordingWarnings::RecordingWarnings() : previous_(warning_from_recording) { warning_from_recording = true; }

RecordingWarnings::~RecordingWarnings() { warning_from_recording = previous_; }

void forget_recording_warnings()
{
    for (auto it = peer_warning_counts.begin(); it != peer_warning_counts.end();)
        it = it->first.first == kRecordingSource ? peer_warning_counts.erase(it) : std::next(it);
}

void warn_log(const char* text, uint32_t number)
{
    if (!peer_warning_due(text)) return;
    append_warning(format("warning : %s %lx\n", text ? text : "", static_cast<unsigned long>(number)));
}

void warn_log_each_step(const char* text, uint32_t number)
{
    if (!peer_warning_due(text)) return;
    append_warning(format("warning : %s %lx\n", text ? text : "", static_cast<unsigned long>(number)), true);
}

void warn_log_count(const char* text, int64_t count)
{
    if (!peer_warning_due(text)) return;
    append_warning(format("warning : %s %lld\n", text ? text : "", static_cast<long long>(count)));
}

void warn_log_line(const char* text)
{
    if (!peer_warning_due(text)) return;
    append_warning(format("warning : %s\n", text ? text : ""));
}

void warn_log_float(const char* text, float value)
{
    if (!peer_warning_due(text)) return;
    append_warning(format("warning : %s, %e\n", text ? text : "", static_cast<double>(value)));
}

void set_warn_log_name(const char* name)
{
    std::snprintf(warn_log_name, sizeof warn_log_name, "%s", name ? name : "");
}

namespace {
// What the platform layer refuses or goes on without joins the other warnings from the start.
[[maybe_unused]] const bool platform_warnings_logged = (platform::set_warning_sink(warn_log_line), true);
}  // namespace

void set_error_contact(const char* text, int language)
{
    language_flag = language;
    if (text && std::strlen(text) <= 70) {
        std::snprintf(contact_english, sizeof contact_english, "%s", text);
        std::snprintf(contact_russian, sizeof contact_russian, "%s", text);
    }
}

namespace {

// Appends a time-stamped entry to error.log and returns it. Internal errors and error boxes make
// one too, so that every error that ends the program leaves its message where a player looks for
// it afterwards.
std::string append_error_entry(const char* text)
{
    char stamp[32];
    fatal_time_stamp(stamp);
    std::string entry = format("\n\nFatal error %s\n%s", stamp, text ? text : "");
    static std::atomic<bool> refused{false};
    errno = 0;
    if (FILE* f = platform::open_log_for_append("error.log")) {
        refused = false;
        std::fwrite(entry.data(), 1, entry.size(), f);
        std::fclose(f);
    } else {
        tell_log_refused("error.log", errno, refused);
        std::fwrite(entry.data(), 1, entry.size(), stderr);
        std::fputc('\n', stderr);
    }
    return entry;
}

// The end of every error path once its logs are written: the exit hook, the box, the exit. On a
// thread that holds a FatalErrorCatch the text travels to the main thread instead.
[[noreturn]] void close_with_box(const char* text)
{
    if (catching_fatal) throw DeferredFatal{text ? text : ""};
    call_exit_hook();
    // The process reports the failure: a fatal error must never look like a clean exit.
    platform::show_closing_message_box("Error", text, 1);
    platform::exit_process(1);
}

[[noreturn]] void report_internal_error(const char* a, const char* b)
{
    std::string message = language_flag
        ? format("\nInternal error, please contact %s\n(%s%s)\n", contact_english, a ? a : "", b ? b : "")
        : format(internal_error_russian, contact_russian, a ? a : "", b ? b : "");
    warn_log(message.c_str(), 0);
    close_with_box(message.c_str());
}

}  // namespace

void internal_error(const char* a, const char* b)
{
    append_error_entry((std::string(a ? a : "") + (b ? b : "")).c_str());
    report_internal_error(a, b);
}

FatalErrorCatch::FatalErrorCatch() : previous_(std::exchange(catching_fatal, true)) {}

FatalErrorCatch::~FatalErrorCatch()
{
    catching_fatal = previous_;
}

void error_box(const char* text)
{
    append_error_entry(text);
    close_with_box(text);
}

void report_deferred_fatal(const char* text)
{
    close_with_box(text);
}

std::string printable_name(const char* name)
{
    std::string out;
    for (const char* p = name ? name : ""; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c >= 0x20 && c < 0x7F) {
            out.push_back(char(c));
        } else {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            out += escaped;
        }
    }
    return out;
}

int message_box(const char* text)
{
    // The window system's box would open outside the game's window (behind a full-screen game),
    // wait there, and read the game's code page as its own.
    if (show_game_notice(text))
        return 1;
    return platform::show_message_box("Error", text);
}

void fatal_time_stamp(char stamp[32])
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[64];
    asctime_r(&local, text);
    std::snprintf(stamp, 32, "%.24s", text);
}

void FatalError(const char* text)
{
    report_internal_error(append_error_entry(text).c_str(), nullptr);
}

void FatalErrorf(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    std::string text = vformat(fmt, args);
    va_end(args);
    FatalError(text.c_str());
}

ExitHook set_exit_hook(ExitHook hook)
{
    ExitHook previous = exit_hook;
    exit_hook = hook;
    return previous;
}

void call_exit_hook()
{
    // An error raised while the hooks clean up must not run them again.
    if (running_exit_hook || !exit_hook) return;
    running_exit_hook = true;
    try {
        exit_hook();
    } catch (...) {
        running_exit_hook = false;
        throw;
    }
    running_exit_hook = false;
}

void default_exit_hook()
{
    if (display_shutdown) display_shutdown();
}

void set_display_shutdown(void (*shutdown)())
{
    display_shutdown = shutdown;
}

float f2pi(float angle, const char* text)
{
    if (angle < -1000.0f || angle > 1000.0f)
        FatalErrorf("f2pi(): param too large %f.\n%s", static_cast<double>(angle), text ? text : "");
    if (angle < 0.0f) {
        while (angle < -3.1415926f) angle += 6.2831853f;
    } else {
        while (angle > 3.1415926f) angle += -6.2831853f;
    }
    return angle;
}

int MathErrorHandler(MathError* error)
{
    if (!error || error->type != 1 || !error->name) return 0;
    if (std::strcmp(error->name, "acos") == 0) {
        if (error->arg1 > -1.01 && error->arg1 < -1.0) {
            error->retval = 3.1415926;
            return 1;
        }
        if (error->arg1 > 1.0 && error->arg1 < 1.01) {
            error->retval = 0.0;
            return 1;
        }
        return 0;
    }
    if (std::strcmp(error->name, "sqrt") == 0) {
        error->retval = 0.0;
        return 1;
    }
    return 0;
}

double checked_acos(double x)
{
    if (x >= -1.0 && x <= 1.0) return std::acos(x);
    MathError error{1, "acos", x, 0.0, std::acos(x)};
    MathErrorHandler(&error);
    return error.retval;
}

double checked_sqrt(double x)
{
    if (!(x < 0.0)) return std::sqrt(x);
    MathError error{1, "sqrt", x, 0.0, std::sqrt(x)};
    MathErrorHandler(&error);
    return error.retval;
}

long one_million()
{
    return 1000000;
}
