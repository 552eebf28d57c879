// Fuzzes the roster record that a network game's server sends (race message 951): a record that
// is accepted yields a game within the roster's bounds and the computer drivers within the eight
// slots; a refused one changes nothing. The first input byte is the receiving station's number.
#include <cstring>

#include "fuzz/fuzz_common.h"
#include "race/career/career.h"
#include "race/game_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::init();
  if (size < 1) return 0;
  const int32_t station = data[0];
  GameSettings& s = game_settings();
  s = GameSettings{};
  CareerGame game;
  if (!game.set_from_message(data + 1, size - 1, station)) {
    FUZZ_EXPECT(game.playerCount == 0);
    FUZZ_EXPECT(s.firstComputer == GameSettings{}.firstComputer);
    return 0;
  }
  FUZZ_EXPECT(game.playerCount >= 1 && game.playerCount <= kCareerSlots);
  FUZZ_EXPECT(game.humanCount <= game.playerCount);
  FUZZ_EXPECT(s.firstComputer >= 0 && s.firstComputer + s.computerRacers <= kCareerSlots);
  for (int i = 0; i < game.playerCount; ++i) {
    FUZZ_EXPECT(std::memchr(game.players[i].name, 0, 9) != nullptr);
    FUZZ_EXPECT(game.players[i].truck >= 0 && game.players[i].truck <= 8);
  }
  // What a server of two stations would send for the same roster, the first client accepts.
  game.isNew = 0;
  uint8_t again[kRosterBytes];
  const size_t n = game.write_roster(again, 0, 2);
  CareerGame copy;
  FUZZ_EXPECT(copy.set_from_message(again, n, 1));
  FUZZ_EXPECT(copy.playerCount == game.playerCount);
  return 0;
}
