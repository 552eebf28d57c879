// The driver profile file.
#include "race/career/profile_file.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "engine/diagnostics.h"
#include "platform/file.h"
#include "platform/file_replace.h"
#include "race/career/catalogue.h"
#include "race/game_settings.h"
#include "engine/le_bytes.h"

namespace {

constexpr size_t kSlotNameBytes = 8;
constexpr uint32_t kUpgradeBits = 0x7F;
// Codes from here on are past every key and axis code: such a stored code keeps the binding.
constexpr uint32_t kFirstUnknownCode = 276;

uint32_t pack_binding(const BindingCodes& b) {
  return (b.code[0] & 511u) | (uint32_t(b.code[1] & 511u) << 9) | (uint32_t(b.code[2] & 511u) << 18);
}

// The whole file, or false when it cannot be opened.
bool read_whole(const std::string& path, std::vector<uint8_t>& out, std::string& error) {
  errno = ENOENT;
  FILE* f = platform::open_file(path.c_str(), "rb");
  if (!f) {
    error = std::strerror(errno);
    return false;
  }
  // Read in one piece at the size the file has (a profile is some 40 KB, read for every list the
  // menus show); whatever the file holds beyond it after all is read on.
  out.clear();
  long size = 0;
  if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
  std::rewind(f);
  out.resize(size > 0 ? size_t(size) : 0);
  out.resize(std::fread(out.data(), 1, out.size(), f));
  uint8_t buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.insert(out.end(), buffer, buffer + n);
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) error = "read error";
  return !failed;
}

// Reads up to `length` bytes of the file from `offset` (fewer where the file ends before): the lists
// and the bindings need a part of the profile, not its whole 40 KB, each time a menu shows them.
bool read_part(const std::string& path, size_t offset, size_t length, std::vector<uint8_t>& out) {
  out.clear();
  FILE* f = platform::open_file(path.c_str(), "rb");
  if (!f) return false;
  bool failed = std::fseek(f, long(offset), SEEK_SET) != 0;
  if (!failed) {
    out.resize(length);
    out.resize(std::fread(out.data(), 1, length, f));
    failed = std::ferror(f) != 0;
  }
  std::fclose(f);
  if (failed) out.clear();
  return !failed;
}

// Why a stored driver block cannot be a record, or null when it can.
const char* bad_driver_block(const uint8_t* block) {
  for (int i = 0; i < kDamageValues; ++i)
    if (!std::isfinite(get_le_float(block + 8 + 4 * i))) return "a damage value is not a number";
  const int32_t truck = int32_t(get_le32(block + 172));
  if (truck < 0 || truck >= kTruckMakes) return "a truck model is out of range";
  if (get_le32(block + 176) & ~kUpgradeBits) return "unknown upgrade bits";
  return nullptr;
}

void load_driver_block(const uint8_t* block, CareerPlayer& p) {
  std::memcpy(p.name, block, 8);
  p.name[8] = 0;
  for (int i = 0; i < kDamageValues; ++i) p.damageValues[i] = get_le_float(block + 8 + 4 * i);
  p.money = p.savedMoney = int32_t(get_le32(block + 168));
  p.truck = p.savedTruck = int32_t(get_le32(block + 172));
  p.upgrades = p.savedUpgrades = get_le32(block + 176);
}

std::string save_failure(const std::string& path, const std::string& why) {
  char text[512];
  std::snprintf(text, sizeof text, "Could not save the game to \"%s\": %s", path.c_str(), why.c_str());
  warn_log(text, 0);
  return text;
}

}  // namespace

std::string profile_path(const std::string& folder, const char* name) {
  if (!name || !*name || name[0] == '.' || std::strpbrk(name, "/\\:")) return {};
  const std::string file = std::string(name) + ".pl";
  if (folder.empty()) return file;
  return folder.back() == '/' ? folder + file : folder + "/" + file;
}

int profile_slot_of_row(int row, bool network) { return 9 - row + (network ? 10 : 0); }

void save_driver_block(const CareerPlayer& p, uint8_t* block) {
  std::memset(block, 0, kDriverBlockBytes);
  std::memcpy(block, p.name, strnlen(p.name, 8));  // eight characters go unterminated
  for (int i = 0; i < kDamageValues; ++i) put_le_float(block + 8 + 4 * i, p.damageValues[i]);
  // The file keeps no cargo: its cost goes back to the money it was paid from.
  put_le32(block + 168, uint32_t(int32_t(int64_t(p.money) + p.cargo_cost())));
  put_le32(block + 172, uint32_t(p.truck));
  put_le32(block + 176, p.upgrades);
}

void save_game_slot(const CareerGame& game, uint8_t* slot) {
  std::memset(slot, 0, kProfileSlotBytes);
  std::memcpy(slot, game.name, strnlen(game.name, kSlotNameBytes - 1));
  put_le32(slot + 8, uint32_t(game.playerCount));
  put_le32(slot + 12, uint32_t(game.humanCount));
  put_le32(slot + 16, uint32_t(game.arcade));
  put_le32(slot + 20, uint32_t(game.milestoneShown));
  for (int i = 0; i < kCareerSlots; ++i)
    save_driver_block(game.players[i], slot + kDriverBlockOffset + kDriverBlockBytes * size_t(i));
}

SlotState load_game_slot(const uint8_t* slot, size_t size, std::unique_ptr<CareerGame>& out, std::string& why) {
  if (!slot || size < kProfileSlotBytes) return SlotState::empty;
  if (!std::memchr(slot, 0, kSlotNameBytes)) {
    why = "the game name is not terminated";
    return SlotState::damaged;
  }
  if (std::strcmp(reinterpret_cast<const char*>(slot), "none") == 0) return SlotState::empty;
  const int32_t players = int32_t(get_le32(slot + 8)), humans = int32_t(get_le32(slot + 12));
  if (players < 1 || players > kCareerSlots) {
    why = "the driver count is out of range";
    return SlotState::damaged;
  }
  if (humans < 1 || humans > players) {
    why = "the human driver count is out of range";
    return SlotState::damaged;
  }
  for (int i = 0; i < kCareerSlots; ++i)
    if (const char* bad = bad_driver_block(slot + kDriverBlockOffset + kDriverBlockBytes * size_t(i))) {
      why = bad;
      return SlotState::damaged;
    }
  auto game = std::make_unique<CareerGame>("game");
  game->isNew = 0;
  game->playerCount = players;
  game->humanCount = humans;
  game->arcade = int32_t(get_le32(slot + 16));
  game->milestoneShown = int32_t(get_le32(slot + 20));
  for (int i = 0; i < kCareerSlots; ++i) {
    load_driver_block(slot + kDriverBlockOffset + kDriverBlockBytes * size_t(i), game->players[i]);
    game->players[i].index = i;
  }
  out = std::move(game);
  return SlotState::used;
}

bool create_profile(const std::string& path, const BindingCodes* bindings, std::string& error) {
  std::vector<uint8_t> bytes(kProfileBytes, 0);
  const CareerGame empty("none");
  for (int s = 0; s < kProfileSlots; ++s) save_game_slot(empty, bytes.data() + kProfileSlotBytes * size_t(s));
  if (bindings) write_binding_block(bytes.data() + kBindingOffset, bindings);
  if (path.empty()) {
    error = "no file name";
    return false;
  }
  return platform::create_file(path, bytes.data(), bytes.size(), error);
}

bool save_profile_slot(const std::string& path, int slot, const CareerGame& game, std::string& error) {
  if (slot < 0 || slot >= kProfileSlots) {
    error = save_failure(path, "no such slot");
    return false;
  }
  std::vector<uint8_t> bytes;
  std::string why;
  if (!read_whole(path, bytes, why)) {
    error = save_failure(path, why);
    return false;
  }
  // A short file gains empty slots up to the one saved; the rest of it stays as it was.
  const size_t end = kProfileSlotBytes * size_t(slot + 1);
  if (bytes.size() < end) {
    const CareerGame empty("none");
    size_t whole = bytes.size() / kProfileSlotBytes;
    bytes.resize(end, 0);
    for (size_t s = whole; s < size_t(slot); ++s) save_game_slot(empty, bytes.data() + kProfileSlotBytes * s);
  }
  save_game_slot(game, bytes.data() + kProfileSlotBytes * size_t(slot));
  if (!platform::replace_file(path, bytes.data(), bytes.size(), why)) {
    error = save_failure(path, why);
    return false;
  }
  return true;
}

bool load_profile_slot(const std::string& path, int slot, std::unique_ptr<CareerGame>& out, std::string& error) {
  error.clear();
  std::vector<uint8_t> bytes;
  std::string why;
  if (slot < 0 || slot >= kProfileSlots) return false;
  if (!read_whole(path, bytes, why)) {
    error = "Could not load the game from \"" + path + "\": " + why;
    return false;
  }
  const size_t at = kProfileSlotBytes * size_t(slot);
  const SlotState state = load_game_slot(at < bytes.size() ? bytes.data() + at : nullptr,
                                         at < bytes.size() ? bytes.size() - at : 0, out, why);
  if (state == SlotState::damaged) {
    error = "The saved game " + std::to_string(slot) + " in \"" + path + "\" is damaged: " + why;
    warn_log_count(error.c_str(), slot);
    return false;
  }
  if (state == SlotState::empty) return false;
  GameSettings& s = game_settings();
  s.firstComputer = 1;
  s.computerRacers = out->playerCount - 1;
  return true;
}

std::string profile_slot_name(const std::string& path, int slot) {
  std::vector<bool> damaged;
  std::vector<std::string> names = profile_slot_names(path, slot, 1, &damaged);
  return damaged[0] ? std::string("none") : names[0];
}

std::vector<std::string> profile_slot_names(const std::string& path, int first, int count,
                                            std::vector<bool>* damaged) {
  std::vector<std::string> names(size_t(std::max(count, 0)), "none");
  if (damaged) damaged->assign(names.size(), false);
  std::vector<uint8_t> bytes;
  std::string why;
  // The list's own slots are read, once for the whole list.
  const int from = std::clamp(first, 0, kProfileSlots), to = std::clamp(first + std::max(count, 0), 0, kProfileSlots);
  if (count <= 0 || to <= from ||
      !read_part(path, kProfileSlotBytes * size_t(from), kProfileSlotBytes * size_t(to - from), bytes))
    return names;
  for (int i = 0; i < count; ++i) {
    const int slot = first + i;
    if (slot < from || slot >= to) continue;
    const size_t at = kProfileSlotBytes * size_t(slot - from);
    // A profile is made whole: a slot it no longer holds whole was cut off with whatever game it
    // held, and must not read as free to save over.
    if (bytes.size() < at + kProfileSlotBytes) {
      names[size_t(i)] = kDamagedSlotName;
      if (damaged) (*damaged)[size_t(i)] = true;
      continue;
    }
    std::unique_ptr<CareerGame> game;
    const SlotState state = load_game_slot(bytes.data() + at, bytes.size() - at, game, why);
    if (state == SlotState::damaged) {
      names[size_t(i)] = kDamagedSlotName;
      if (damaged) (*damaged)[size_t(i)] = true;
    }
    if (state != SlotState::used) continue;
    names[size_t(i)] = std::string(reinterpret_cast<const char*>(bytes.data() + at));
  }
  return names;
}

bool profile_slot_damaged(const std::string& path, int slot) {
  std::vector<uint8_t> bytes;
  std::string why;
  const size_t at = kProfileSlotBytes * size_t(slot);
  if (slot < 0 || slot >= kProfileSlots || !read_whole(path, bytes, why)) return false;
  // Cut off (the file was made whole): as damaged as a slot whose bytes say nothing sensible.
  if (bytes.size() < at + kProfileSlotBytes) return true;
  std::unique_ptr<CareerGame> game;
  return load_game_slot(bytes.data() + at, bytes.size() - at, game, why) == SlotState::damaged;
}

namespace {

// In code page 1251: "нет" (none), "сбой" (damaged).
constexpr struct {
  const char* english;
  const char* russian;
} kSlotWords[] = {
    {"none", "\355\345\362"},
    {"damaged", "\361\341\356\351"},
};

}  // namespace

std::string shown_slot_name(const std::string& stored, bool english) {
  if (!english)
    for (const auto& w : kSlotWords)
      if (stored == w.english) return w.russian;
  return stored;
}

bool slot_text_names_no_game(const std::string& text) {
  if (text.empty()) return true;
  for (const auto& w : kSlotWords)
    if (text == w.english || text == w.russian) return true;
  return false;
}

int read_binding_block(const uint8_t* block, BindingCodes* out, const std::function<void(int, int, uint32_t)>& unknown) {
  int dropped = 0;
  for (int a = 0; a < kBindingWords; ++a) {
    const uint32_t word = get_le32(block + 4 * size_t(a));
    for (int t = 0; t < 3; ++t) {
      const uint32_t code = (word >> (9 * t)) & 511u;
      if (code < kFirstUnknownCode) {
        out[a].code[t] = uint16_t(code);
      } else {
        ++dropped;
        if (unknown) unknown(a, t, code);
      }
    }
  }
  return dropped;
}

void write_binding_block(uint8_t* block, const BindingCodes* bindings) {
  for (int a = 0; a < kBindingWords; ++a) put_le32(block + 4 * size_t(a), pack_binding(bindings[a]));
}

bool read_profile_bindings(const std::string& path, BindingCodes* out) {
  std::vector<uint8_t> bytes;
  if (!read_part(path, kBindingOffset, kBindingBytes, bytes) || bytes.size() < kBindingBytes) return false;
  // A code no key, button or axis has is left out, and told as other bad settings are.
  read_binding_block(bytes.data(), out, [&](int action, int table, uint32_t code) {
    char text[400];
    std::snprintf(text, sizeof text, "%s: the stored binding of action %d (table %d) is code %u, which no key has; the binding stays",
                  path.c_str(), action, table, code);
    warn_log_line(text);
  });
  return true;
}

bool write_profile_bindings(const std::string& path, const BindingCodes* bindings, std::string& error) {
  std::vector<uint8_t> bytes;
  std::string why;
  if (!read_whole(path, bytes, why)) {
    error = save_failure(path, why);
    return false;
  }
  if (bytes.size() < kProfileBytes) return false;  // no binding block to write back into
  write_binding_block(bytes.data() + kBindingOffset, bindings);
  if (!platform::replace_file(path, bytes.data(), bytes.size(), why)) {
    error = save_failure(path, why);
    return false;
  }
  return true;
}
