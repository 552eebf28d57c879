// The folder the generator writes into: files by their game names, folders made on demand.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace worldgen {

class Output {
public:
    explicit Output(std::filesystem::path root) : root_(std::move(root)) {}
    // `name` uses '/' between folders (the game writes '\'; platform/file.h maps both).
    void write(const std::string& name, const std::vector<uint8_t>& bytes);
    void write_text(const std::string& name, const std::string& text);
    // Removes the file a write had begun and not finished; safe to call from a signal handler.
    static void discard_unfinished();
    const std::filesystem::path& root() const { return root_; }

private:
    std::filesystem::path root_;
};

}  // namespace worldgen
