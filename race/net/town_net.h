// The town's network side: the roster the server sends every station when its town is built, the
// waiting by which the server keeps its gates shut until every other station has answered, and
// the race messages the town takes (950 race settings, 951 roster, 962 waiting, 963 race over).
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/task.h"

class MenuAppl;

// The town's network words.
struct TownNetWords {
  int32_t rosterWait = 0;  // the station waits for the server's roster (message 3 is shown)
  int32_t netWait = 0;     // the station waits for the server's race settings
};

// The server's town, when built: the game's roster to every station as message 951.
void town_send_roster(MenuAppl& town);
// When the town starts its tasks: the waiting words by the kind of game and the waiting task.
void town_start_waiting(MenuAppl& town);
// The town's receiver of the race messages, after the objects' own: 1 when handled.
int town_receive_message(MenuAppl& town, int id, const uint8_t* data, size_t length);

// The town's waiting task: while the server waits for the others, it asks every 30th tick (962
// kind 0) until every other human driver has answered or dropped out; then the gates open.
class Info : public Task {
 public:
  static constexpr int32_t kPriority = 9;
  explicit Info(MenuAppl* town) : Task(kPriority), town_(town) {}
  void run() override;

 private:
  MenuAppl* town_;
};
