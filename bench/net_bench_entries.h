// What the network benchmarks share: one synchronised object's registered entries, and a headless
// system application on a settings file of its own.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <system_error>

#include "platform/backend.h"
#include "race/net/net_bases.h"
#include "net/net_sys_appl.h"
#include "scene/node.h"
#include "scene/scene_appl.h"
#include "vehicle/net_vars.h"

// One object's placing node and blocks (a box has no network block).
struct SyncedEntries {
  vrNodeSpace space{"synced_space"};
  uint8_t motion[24] = {};
  uint8_t contact[4] = {};
  uint8_t block[NETVAR_SIZE] = {};
};

// Registers the object under ids base + 1.. base + 4 in a send or a receive table, as a truck or
// a box registers itself.
template <class Table>
void register_entries(Table& table, SyncedEntries& e, int base, bool truck) {
  table.add(base + 1, net_space, &e.space);
  table.add_block(base + 2, e.motion, int32_t(sizeof e.motion));
  table.add_block(base + 3, e.contact, int32_t(sizeof e.contact));
  if (truck) table.add_block(base + 4, e.block, NETVAR_SIZE);
}

// The headless system application the scene applications need around them; its settings file is
// a fresh empty one, removed again at the end.
class HeadlessNetSystem {
 public:
  explicit HeadlessNetSystem(const std::string& tag)
      : ini_(std::filesystem::temp_directory_path() /
             ("haulway_bench_" + tag + "_" + std::to_string(std::random_device{}()) + ".ini")) {
    platform::set_backend(platform::Backend::headless);
    std::fclose(std::fopen(ini_.string().c_str(), "wb"));
    sys_.emplace(ini_.string().c_str());
    install_scene_font_services();
    static const char* const argv[] = {"haulway"};
    started_ = sys_->InitInstance(1, argv);
  }
  ~HeadlessNetSystem() {
    sys_.reset();
    std::error_code ignored;
    std::filesystem::remove(ini_, ignored);
  }
  HeadlessNetSystem(const HeadlessNetSystem&) = delete;
  HeadlessNetSystem& operator=(const HeadlessNetSystem&) = delete;

  bool started() const { return started_; }
  // A path beside the settings file, for a benchmark's own output; the caller removes it.
  std::filesystem::path sibling(const char* suffix) const { return ini_.string() + suffix; }

 private:
  std::filesystem::path ini_;
  std::optional<vrNetSysAppl> sys_;
  bool started_ = false;
};
