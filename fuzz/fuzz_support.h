// Shared set-up of the reader fuzz targets: fatal errors end in an exception, logs stay quiet.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "display/device.h"
#include "engine/diagnostics.h"
#include "engine/name_registry.h"
#include "platform/process.h"

namespace fuzz {

// Runs once per process: a scratch working folder (where no error.log can be written),
// no warning log, no message boxes, and the process exit turned into platform::ProcessExit.
inline void init() {
    static bool done = false;
    if (done) return;
    done = true;
    // In memory where the machine offers it: the readers' targets write their input as a file each
    // time, and a disk's file system may flush every one it truncates or renames over.
    std::error_code ec;
    const std::filesystem::path shm = "/dev/shm";
    const bool inMemory = std::filesystem::is_directory(shm, ec) && ::access(shm.c_str(), W_OK) == 0;
    const auto dir = (inMemory ? shm : std::filesystem::temp_directory_path()) /
                     ("haulway_fuzz_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    // Most bad inputs end in a fatal error: a folder stands where it would append to error.log, so no input
    // writes a file.
    std::filesystem::create_directory("error.log");
    // libFuzzer writes crash inputs to the working folder: say where that is.
    std::fprintf(stderr, "fuzz working folder (crash inputs land here): %s\n", dir.c_str());
    set_warn_log_name("");
    platform::set_message_box_handler([](const char*, const char*) { return 0; });
    platform::set_exit_interceptor([](int code) { platform::throw_process_exit(code); });
}

// Runs one call that may end through a fatal error; answers whether it returned normally.
template <typename F>
bool survives(F&& f) {
    try {
        f();
        return true;
    } catch (const platform::ProcessExit&) {
        return false;
    }
}

// Runs one input; a fatal error is an accepted outcome for bad data.
template <typename F>
void run(F&& f) {
    init();
    survives(f);
}

// The texture pixel size of the display, chosen by the input's first byte.
inline void select_format(uint8_t selector) {
    static const int kBytes[4] = {1, 2, 3, 4};
    select_texture_format(kBytes[selector & 3], 0);
}

}  // namespace fuzz
