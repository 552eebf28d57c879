// The folder the generator writes into.
#include "tools/worldgen/formats/output.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <stdexcept>

namespace worldgen {

namespace {
// The file being written, for a stopped run to remove: a fixed buffer, so that a signal handler
// can read it while the writer changes it.
char unfinished[4096];
volatile std::sig_atomic_t has_unfinished = 0;
}  // namespace

void Output::discard_unfinished() {
    if (has_unfinished) std::remove(unfinished);
}

void Output::write(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::filesystem::path path = root_ / name;
    std::filesystem::create_directories(path.parent_path());
    // Written beside and renamed, so an interrupted run never leaves a half-written file; a
    // per-run tag keeps two generators writing the same folder from mixing their bytes.
    static const unsigned run_tag = std::random_device{}();
    const std::filesystem::path temp = path.string() + "." + std::to_string(run_tag) + ".tmp";
    const std::string temp_name = temp.string();
    if (temp_name.size() >= sizeof unfinished) throw std::runtime_error("path too long: " + temp_name);
    has_unfinished = 0;
    std::memcpy(unfinished, temp_name.c_str(), temp_name.size() + 1);
    has_unfinished = 1;
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            out.close();
            std::remove(unfinished);
            has_unfinished = 0;
            throw std::runtime_error("cannot write " + temp.string());
        }
    }
    std::filesystem::rename(temp, path);
    has_unfinished = 0;
}

void Output::write_text(const std::string& name, const std::string& text) {
    write(name, std::vector<uint8_t>(text.begin(), text.end()));
}

}  // namespace worldgen
