// Fuzzes the driver profile's readers: the input is a saved-game slot (2008 bytes, shorter ones
// too) followed by a control-binding block. A slot that loads must save back to bytes that load
// to the same game; a binding block must read into codes that stay within the key and axis codes.
#include <cstring>
#include <memory>
#include <string>

#include "fuzz/fuzz_common.h"
#include "race/career/profile_file.h"

namespace {

void check_game(const CareerGame& g) {
  FUZZ_EXPECT(g.playerCount >= 1 && g.playerCount <= kCareerSlots);
  FUZZ_EXPECT(g.humanCount >= 1 && g.humanCount <= g.playerCount);
  for (const CareerPlayer& p : g.players) {
    FUZZ_EXPECT(std::memchr(p.name, 0, sizeof p.name) != nullptr);
    FUZZ_EXPECT(p.truck >= 0 && p.truck <= 8);
    FUZZ_EXPECT((p.upgrades & ~0x7Fu) == 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::init();
  std::unique_ptr<CareerGame> game;
  std::string why;
  const SlotState state = load_game_slot(data, size, game, why);
  FUZZ_EXPECT((state == SlotState::used) == (game != nullptr));
  FUZZ_EXPECT(state != SlotState::damaged || !why.empty());
  if (game) {
    check_game(*game);
    uint8_t again[kProfileSlotBytes];
    std::strcpy(game->name, "again");
    save_game_slot(*game, again);
    std::unique_ptr<CareerGame> back;
    FUZZ_EXPECT(load_game_slot(again, sizeof again, back, why) == SlotState::used);
    for (int i = 0; i < kCareerSlots; ++i) {
      FUZZ_EXPECT(std::strcmp(back->players[i].name, game->players[i].name) == 0);
      FUZZ_EXPECT(back->players[i].money == game->players[i].money);
      FUZZ_EXPECT(std::memcmp(back->players[i].damageValues, game->players[i].damageValues,
                              sizeof back->players[i].damageValues) == 0);
    }
  }
  if (size >= kProfileSlotBytes + kBindingBytes) {
    BindingCodes codes[kBindingWords];
    read_binding_block(data + kProfileSlotBytes, codes);
    for (const BindingCodes& c : codes)
      for (uint16_t code : c.code) FUZZ_EXPECT(code < 276);
    uint8_t block[kBindingBytes];
    write_binding_block(block, codes);
    BindingCodes again[kBindingWords];
    read_binding_block(block, again);
    FUZZ_EXPECT(std::memcmp(again, codes, sizeof codes) == 0);
  }
  return 0;
}
