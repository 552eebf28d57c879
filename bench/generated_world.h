// The generated world the benchmarks run in: a folder of the run's own, removed when the run ends
// (two runs sharing one folder would rewrite each other's truck.ini and measure another
// resolution than their name's), and the keys of its truck.ini set for a measurement.
#pragma once

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tools/worldgen/worldgen.h"

// A folder name of the run's own: "haulway_bench_", `name` and a random number.
inline std::filesystem::path bench_folder(const std::string& name) {
  std::random_device seed;
  return std::filesystem::temp_directory_path() / ("haulway_bench_" + name + "_" + std::to_string(seed()));
}

class GeneratedWorld {
public:
  using Keys = std::initializer_list<std::pair<std::string, std::string>>;

  // The folder is bench_folder(name); `keys` as set_keys sets them.
  explicit GeneratedWorld(const std::string& name, Keys keys = {}) {
    folder_ = bench_folder(name);
    std::filesystem::remove_all(folder_);
    worldgen::generate_world(folder_);
    if (keys.size()) set_keys(keys);
  }
  ~GeneratedWorld() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  GeneratedWorld(const GeneratedWorld&) = delete;
  GeneratedWorld& operator=(const GeneratedWorld&) = delete;

  const std::filesystem::path& folder() const { return folder_; }

  // Gives each key named its value in truck.ini (the key's line, wherever it stands), keeping
  // every other line.
  void set_keys(Keys keys) const {
    std::ifstream in(folder_ / "truck.ini");
    std::string text, line;
    while (std::getline(in, line)) {
      for (const auto& [key, value] : keys)
        if (line.rfind(key + "=", 0) == 0) line = key + "=" + value;
      text += line + "\n";
    }
    in.close();
    std::ofstream(folder_ / "truck.ini") << text;
  }

  // Gives each key its value in the section named (e.g. "EFFECTS"): the key's line there if it has
  // one, else a new line right below the section's name.
  void set_section_keys(const std::string& section, Keys keys) const {
    std::ifstream in(folder_ / "truck.ini");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    in.close();
    for (const auto& [key, value] : keys) {
      size_t at = lines.size();
      bool found = false;
      for (size_t i = 0; i < lines.size() && !found; ++i) {
        if (lines[i] == "[" + section + "]") at = i + 1;
        else if (at != lines.size() && !lines[i].empty() && lines[i][0] == '[') break;
        else if (at != lines.size() && lines[i].rfind(key + "=", 0) == 0) {
          lines[i] = key + "=" + value;
          found = true;
        }
      }
      if (found) continue;
      if (at == lines.size()) {
        lines.push_back("[" + section + "]");
        at = lines.size();
      }
      lines.insert(lines.begin() + std::ptrdiff_t(at), key + "=" + value);
    }
    std::ofstream out(folder_ / "truck.ini");
    for (const std::string& line : lines) out << line << "\n";
  }

private:
  std::filesystem::path folder_;
};
