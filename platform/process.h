// Ending the process and showing a blocking message: both can be redirected, by tests and back-ends.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace platform {

// What an exit interceptor may throw so that a fatal path can be caught in a test.
struct ProcessExit {
    int code;
};

// Called with the exit code before the process ends; if it returns, the process ends anyway.
using ExitInterceptor = std::function<void(int code)>;

// Installs an interceptor (an empty one removes it) and returns the one it replaced.
ExitInterceptor set_exit_interceptor(ExitInterceptor interceptor);

// An interceptor that throws ProcessExit{code}: set_exit_interceptor(platform::throw_process_exit).
[[noreturn]] void throw_process_exit(int code);

// Ends the process with the code (static destructors run), unless the interceptor throws. The
// teardown set below runs first; an exit_process reached again while the process ends (from the
// teardown or a static destructor) ends it at once, with the status the first one gave.
[[noreturn]] void exit_process(int code);

// What the program's own objects need to end, run once by exit_process on the thread that set it,
// before the exit handlers and the static destructors; set on the main thread, any other std::exit
// there runs it first too (a library's own, as Xlib's default error handler's, among them). An end
// from inside a frame (a lost display, a fatal error) then tears the program down as a return from
// main does, while every static it reaches still exists. The statics made while the program runs
// are destroyed before those made ahead of them, so a teardown left to the static destructors would
// write into freed memory. An exit on another thread does not run it. Returns the teardown it
// replaced; an empty one removes it.
using ExitTeardown = void (*)();
ExitTeardown set_exit_teardown(ExitTeardown teardown);

// True once exit_process is ending the process (its exit handlers and static destructors run):
// what would report another fatal error then stays quiet.
bool process_exiting();

// The processor time (user and system) that the ended child processes of this one took, in
// seconds: what a benchmark of the whole program measures besides the wall time.
double children_cpu_seconds();

// The heap in 2 MiB pages where the system allows it, called first thing in the program: a route's
// load builds tens of megabytes of meshes, textures and masks, and in a fresh process every 4 KiB
// page's first touch is a page fault, which cost more than the whole load itself (the load inside a
// warm process is several times quicker). The heap reserves its first 256 MiB ahead (address space
// only: memory comes as it is touched), blocks up to 32 MiB come from it rather than from mappings of
// their own, and the heap keeps what is freed for the next load. Returns whether the large pages were
// asked for (false where the system or the allocator has none, and under the sanitizers).
bool use_large_heap_pages();

// Shows a modal box with one OK button and returns 1 (the OK answer) once it is closed.
using MessageBoxHandler = std::function<int(const char* caption, const char* text)>;

// Installs the back-end's box (an empty handler restores the default: the text on stderr).
MessageBoxHandler set_message_box_handler(MessageBoxHandler handler);

// A box after which the program goes on: the signal handlers stay, so a termination signal's quit
// request waits for the OK and the program then shuts down as it always does.
int show_message_box(const char* caption, const char* text);

// The box on the way out (the process ends with `status` once it is closed): while it is open
// SIGTERM and SIGINT end the process (unless ignored), as nothing reads the window's events any more.
// A box the back-end shows from a copy of the program goes with it: the copy is ended, and the
// process runs its teardown before the signal ends it.
int show_closing_message_box(const char* caption, const char* text, int status);

// While the box on the way out is open, the status the process is to end with after it: a display
// lost under the box ends the process with that status rather than as a quit.
std::optional<int> closing_box_status();

// The text as a window system's box shows it: its fonts draw a tab as a glyph of its own, so
// tabs become spaces up to the next multiple of 8 columns (the report's columns stay aligned); and
// it reads UTF-8, so the game's code page 1251 text is given in UTF-8 (text that is UTF-8 already,
// plain ASCII among it, stays as it is).
std::string box_text(const char* text);

// What the platform layer refused or met and went on without (a test setting that names the wrong
// file): the layer cannot name the engine's warning log, so the log installs itself here. Until it
// does (and after an empty sink), the text goes to stderr.
using WarningSink = void (*)(const char* text);
void set_warning_sink(WarningSink sink);
void warning(const char* text);

}  // namespace platform
