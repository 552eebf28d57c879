// The folder the generator writes into.
#include "tools/worldgen/output.h"

#include <fstream>
#include <random>
#include <stdexcept>

namespace worldgen {

void Output::write(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::filesystem::path path = root_ / name;
    std::filesystem::create_directories(path.parent_path());
    // Written beside and renamed, so an interrupted run never leaves a half-written file; a
    // per-run tag keeps two generators writing the same folder from mixing their bytes.
    static const unsigned run_tag = std::random_device{}();
    const std::filesystem::path temp = path.string() + "." + std::to_string(run_tag) + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) throw std::runtime_error("cannot write " + temp.string());
    }
    std::filesystem::rename(temp, path);
}

void Output::write_text(const std::string& name, const std::string& text) {
    write(name, std::vector<uint8_t>(text.begin(), text.end()));
}

}  // namespace worldgen
