// The driver profile "<name>.pl": twenty saved games of 2008 bytes (ten single-play, ten network)
// and the control bindings, 35 words of three 9-bit codes, at 40160. Saves replace only their slot
// (or the binding block) and reach the disk as a whole new copy renamed over the old file, so a
// failed or interrupted save leaves the old profile as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "race/career/career.h"

constexpr int kProfileSlots = 20;
constexpr size_t kProfileSlotBytes = 2008;
constexpr size_t kDriverBlockOffset = 24;
constexpr size_t kDriverBlockBytes = 180;
constexpr size_t kBindingOffset = kProfileSlots * kProfileSlotBytes;  // 40160
constexpr int kBindingWords = 35;
constexpr size_t kBindingBytes = kBindingWords * 4;
constexpr size_t kProfileBytes = kBindingOffset + kBindingBytes;  // 40300

// One action's three control codes, one per binding table.
struct BindingCodes {
  uint16_t code[3] = {};
};

// The file of a profile name in a folder ("" for the working folder); empty for a name that may not
// name a file (empty, with "/", "\\" or ":", or starting with ".").
std::string profile_path(const std::string& folder, const char* name);

// The slot of a row of the load and save screens' lists (row 0 at the top).
int profile_slot_of_row(int row, bool network);

// The driver block of a record: name, damage values, money (with the cargo's cost, which the file
// does not keep), truck and upgrades.
void save_driver_block(const CareerPlayer& p, uint8_t* block);
// A game into its slot's 2008 bytes; every driver slot is written, unused ones as "none".
void save_game_slot(const CareerGame& game, uint8_t* slot);

enum class SlotState { used, empty, damaged };
// Reads a slot's bytes (`size` of them available) into a new game. A slot the bytes do not hold
// whole reads as empty; a used slot whose counts, trucks, upgrades, names or values are out of
// range is damaged (`why` says which) and nothing is made.
SlotState load_game_slot(const uint8_t* slot, size_t size, std::unique_ptr<CareerGame>& out, std::string& why);

// Writes a new profile: twenty empty slots and the bindings. Never replaces an existing file.
bool create_profile(const std::string& path, const BindingCodes* bindings, std::string& error);

// Saves the game into a slot of an existing profile. On failure the file stays as it was, the
// warning "Could not save the game to "<path>": <why>" goes to the warning log and `error` holds it.
bool save_profile_slot(const std::string& path, int slot, const CareerGame& game, std::string& error);

// Loads a slot. Empty: false with `error` empty. A missing file or a damaged slot: false, with a
// message naming the file in `error`.
bool load_profile_slot(const std::string& path, int slot, std::unique_ptr<CareerGame>& out, std::string& error);

// The game name of a slot for the lists; "none" for an empty, short or damaged slot.
std::string profile_slot_name(const std::string& path, int slot);
// Whether a slot holds a game that cannot be loaded, or is no longer held whole by the file (a
// profile is made whole: a cut one lost what its end held); false for an empty slot or a missing
// file.
bool profile_slot_damaged(const std::string& path, int slot);
// What the lists show for a damaged slot.
inline constexpr const char* kDamagedSlotName = "damaged";
// The names of `count` slots from `first`, the file read once; a damaged slot (or one the file no
// longer holds whole) is named kDamagedSlotName, and `damaged`, when given, says which those are.
std::vector<std::string> profile_slot_names(const std::string& path, int first, int count,
                                            std::vector<bool>* damaged = nullptr);

// What the saved-game lists show for a slot's stored name: the words the lists put in for a slot
// that holds no game ("none", "damaged") in the game's language (Russian in code page 1251);
// a game's own name as it is.
std::string shown_slot_name(const std::string& stored, bool english);

// True for a list text that names no game: empty, or one of those words in either language.
bool slot_text_names_no_game(const std::string& text);

// The 140-byte binding block in memory: into bindings (a code past the key and axis codes keeps
// the binding `out` holds, is told to `unknown` with its action and table, and is counted in the
// result) and from them.
int read_binding_block(const uint8_t* block, BindingCodes* out,
                       const std::function<void(int action, int table, uint32_t code)>& unknown = {});
void write_binding_block(uint8_t* block, const BindingCodes* bindings);

// The binding block: read only when the file holds it whole (a stored code past the key and axis
// codes keeps the binding `out` already holds, with a warning line naming the file); written back only into a file that already holds it.
bool read_profile_bindings(const std::string& path, BindingCodes* out);
bool write_profile_bindings(const std::string& path, const BindingCodes* bindings, std::string& error);
