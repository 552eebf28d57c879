// Warnings, internal and fatal errors, the exit-hook chain, angle reduction and the math-error hook.
#pragma once

#include <cstdint>
#include <string>

// Appends "warning : <text> <number in hex>" to the warning log.
void warn_log(const char* text, uint32_t number);
// As warn_log, for a warning that can come at every step (a fault that stays): the same line again
// right after itself is only counted, the count written at 10, 100, 1000, ... times ("<line> (N
// times in a row)") and the total when another line follows or the program ends.
void warn_log_each_step(const char* text, uint32_t number);
// Appends "warning : <text> <count in decimal>": for counts, sizes, ticks and places, which a reader
// takes as numbers (the hexadecimal form stays for codes, flags and identifiers).
void warn_log_count(const char* text, int64_t count);
// Appends "warning : <text>" to the warning log.
void warn_log_line(const char* text);
// Appends "warning : <text>, <value in %e>" to the warning log.
void warn_log_float(const char* text, float value);
// While one lives, the warnings come from what one network peer sent: each text is written once
// for that peer and then only counted (a line again at 10, 100, 1000, ... times), so that a peer
// sending bad messages without end cannot fill the log. Peer 0 is no peer.
class PeerWarnings {
public:
    explicit PeerWarnings(uint32_t peer);
    ~PeerWarnings();
    PeerWarnings(const PeerWarnings&) = delete;
    PeerWarnings& operator=(const PeerWarnings&) = delete;

private:
    uint32_t previous_;
};
// Forgets which peers' warnings were written: a new session gives its players the ids again.
void forget_peer_warnings();
// While one lives, the warnings come from a recording being played back: as with a peer's, each
// text is written once for the replay and then only counted, so that a recording that holds the
// same bad record on every frame cannot fill the log.
class RecordingWarnings {
public:
    RecordingWarnings();
    ~RecordingWarnings();
    RecordingWarnings(const RecordingWarnings&) = delete;
    RecordingWarnings& operator=(const RecordingWarnings&) = delete;

private:
    bool previous_;
};
// Forgets which of a recording's warnings were written: the next replay tells them again.
void forget_recording_warnings();
// Changes the warning log's file name; an empty name switches the log off.
void set_warn_log_name(const char* name);

// Sets the language of the error messages (non-zero: English) and, when at most 70 characters, the contact.
void set_error_contact(const char* text, int language);

// Logs and shows "Internal error, please contact ..." with the two texts, then ends the program.
// The two texts also make a time-stamped entry in error.log, as a fatal error's text does.
[[noreturn]] void internal_error(const char* a, const char* b = nullptr);
// Appends the text to error.log as a time-stamped entry, runs the exit hook, shows the text in an
// "Error" box and ends the program with a failure status.
[[noreturn]] void error_box(const char* text);
// A fatal error raised on a thread that holds a FatalErrorCatch: the message travels to the thread
// that reports it, since only the main thread may end the process.
struct DeferredFatal {
    std::string text;
};
// While one lives on a thread, every fatal and internal error and error box there throws
// DeferredFatal once its logs are written, instead of ending the process. Worker threads hold one.
class FatalErrorCatch {
public:
    FatalErrorCatch();
    ~FatalErrorCatch();
    FatalErrorCatch(const FatalErrorCatch&) = delete;
    FatalErrorCatch& operator=(const FatalErrorCatch&) = delete;

private:
    bool previous_;
};
// Ends the program with the text that a DeferredFatal carried to the main thread: its logs are
// written already, so only the exit hook, the box and the exit remain.
[[noreturn]] void report_deferred_fatal(const char* text);
// Shows the text and goes on: while the game's window is up, in the game's own picture (an engine
// message box, left with OK or Escape; returns 1 at once), else in an "Error" box of the window
// system; returns the box's answer.
int message_box(const char* text);
// A name read from a file, fit to stand in a message: printable ASCII as it is, every other byte
// (a damaged file's) as \xNN, so that the message says which bytes the file holds.
std::string printable_name(const char* name);
// Appends a time-stamped entry to error.log, then reports it as an internal error.
[[noreturn]] void FatalError(const char* text);
[[noreturn]] void FatalErrorf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The current local time in asctime form without its newline (24 characters and a zero).
void fatal_time_stamp(char stamp[32]);

// The exit hook chain: a layer that must clean up before an error box installs its own hook, keeps the one
// it replaced and calls it at the end of its own. set_exit_hook returns the replaced hook.
using ExitHook = void (*)();
ExitHook set_exit_hook(ExitHook hook);
void call_exit_hook();
// The end of the chain: shuts the display down (through the routine the display layer registers).
void default_exit_hook();
void set_display_shutdown(void (*shutdown)());

// Reduces an angle in radians into [-3.1415926, 3.1415926]; fatal beyond +-1000 (text names the caller).
float f2pi(float angle, const char* text);

// A failed math call: kind 1 is a domain error. The hook answers 1 when it supplied the result.
struct MathError {
    int type;
    const char* name;
    double arg1;
    double arg2;
    double retval;
};
int MathErrorHandler(MathError* error);
// acos and sqrt with the hook's replacement results for arguments just outside their domain.
double checked_acos(double x);
double checked_sqrt(double x);

// The available-memory query for the callers that ask: it always answers 1000000.
long one_million();
