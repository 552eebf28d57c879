// Fuzzes a driver's profile as the menus read it: the saved-game list (slot names, the rows of the
// new-game screen) and the binding block. The input is one slot's bytes placed in the slot its
// first byte names (the others empty), then the binding block; a first byte with bit 7 set cuts
// the file after what the input gives, so short and damaged profiles are read too.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_common.h"
#include "menus/bindings.h"
#include "menus/new_game_menu.h"
#include "race/career/profile_file.h"

namespace {

void check_rows(const SlotNames& names) {
  const std::vector<SavedGameRow> rows = saved_game_rows(names);
  int previous = 10;
  for (const SavedGameRow& r : rows) {
    FUZZ_EXPECT(r.slot >= 0 && r.slot < previous);
    FUZZ_EXPECT(!r.name.empty() && r.name.size() <= 7);
    FUZZ_EXPECT(r.name.find(' ') == std::string::npos);
    previous = r.slot;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::init();
  if (size < 1) return 0;
  const int slot = (data[0] & 0x7F) % kProfileSlots;
  const bool cut = data[0] & 0x80;
  std::vector<uint8_t> profile(kProfileBytes, 0);
  const size_t slotBytes = std::min(size - 1, kProfileSlotBytes);
  std::memcpy(profile.data() + size_t(slot) * kProfileSlotBytes, data + 1, slotBytes);
  const size_t rest = size - 1 - slotBytes;
  std::memcpy(profile.data() + kBindingOffset, data + 1 + slotBytes, std::min(rest, kBindingBytes));
  if (cut) profile.resize(size_t(slot) * kProfileSlotBytes + slotBytes);
  std::ofstream("FUZZ.pl", std::ios::binary).write(reinterpret_cast<const char*>(profile.data()), std::streamsize(profile.size()));

  for (int mode = 0; mode < 2; ++mode) check_rows(read_slot_names("FUZZ.pl", mode));
  MenuBindings b;
  init_default_bindings(b);
  read_profile_bindings("FUZZ.pl", b.codes);
  for (const BindingCodes& c : b.codes)
    for (uint16_t code : c.code) FUZZ_EXPECT(code < kInputCodes);
  return 0;
}
