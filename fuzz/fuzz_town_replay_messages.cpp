// Fuzzes what the town and the replay scene receive beyond the objects' records: the input after
// its first byte is a packet, walked record by record through the scene's receiver. The first byte
// picks the scene (bit 0: the replay, else the town), the kind of game (bit 1: this station
// serves, else it is a client) and, in the replay, whether it is replaying (bit 2). The town takes
// the race settings (950), the roster (951), the waiting calls (962) and the race over (963); the
// replay its recorded switch (964) besides the race's and the objects' messages.
#include <memory>

#include "fuzz/fuzz_net_scene.h"
#include "race/game_settings.h"
#include "race/replay_scene.h"
#include "race/town_scene.h"

namespace {
struct Scenes {
  MenuAppl town;
  ReplayAppl replay;
};
Scenes& scenes() {
  static Scenes* s = new Scenes;  // kept to the end, as the fixture
  return *s;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::NetScene& f = fuzz::net_scene();
  if (size < 1) return 0;
  Scenes& s = scenes();
  f.reset();
  const GameSettings saved = game_settings();
  game_settings().gameKind = (data[0] & 2) ? game_server : game_client;
  auto game = std::make_unique<CareerGame>("fuzz");
  game->add_player("ANNA", 0);
  game->add_player("BORIS", 0);
  game->humanCount = 2;
  game->ownIndex = 1;
  current_game() = std::move(game);
  NetAppl& scene = (data[0] & 1) ? static_cast<NetAppl&>(s.replay) : static_cast<NetAppl&>(s.town);
  if ((data[0] & 5) == 5) {
    const uint8_t mark[12] = {0x00, 0xF0, 0xFF, 0xFF};
    scene.history_open_replay(std::vector<uint8_t>(mark, mark + sizeof mark));
  }
  fuzz::run([&] { scene.process_bytes(data + 1, size - 1); });
  scene.history_close();
  scene.tasks.clear();
  scene.recvTable.clear();

  const CareerGame* after = current_game().get();
  FUZZ_EXPECT(after && after->playerCount >= 1 && after->playerCount <= kCareerSlots);
  FUZZ_EXPECT(after->humanCount >= 0 && after->humanCount <= after->playerCount);
  for (int i = 0; i < after->playerCount; ++i) FUZZ_EXPECT(after->players[i].truck >= 0 && after->players[i].truck <= 8);
  const GameSettings& g = game_settings();
  FUZZ_EXPECT(g.raceMode >= race_trial && g.raceMode <= race_mountain);
  for (int32_t state : s.town.town.gateState) FUZZ_EXPECT(state >= 0 && state <= 3);
  game_settings() = saved;
  current_game() = std::make_unique<CareerGame>("fuzz");
  current_game()->add_player("ANNA", 0);
  current_game()->add_player("BORIS", 0);
  f.reset();
  f.check();
  return 0;
}
