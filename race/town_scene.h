// The town between races (MenuAppl): the scene in which the player drives the own truck to the
// truck dealer, the upgrade shop, the cargo shops and the gates of the five races. Each showing is
// a restart: the career's cargo is sold back and its saved state restored, the own truck made at
// the scene's start, the showroom's trucks put on their pods, the gates and the market set. A gate
// chooses a race; the front end takes the choice after the frame.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include "race/career/catalogue.h"
#include "race/replay_scene.h"
#include "race/career/town_events.h"
#include "race/net/town_net.h"

class vrNode;

constexpr int kTownRaceModes = 5, kGoodsCategories = 7, kShowroomPods = 8;

class MenuAppl : public CarAppl {
 public:
  MenuAppl();
  ~MenuAppl() override;

  void create_viewer() override;
  void start_tasks() override;
  void stop() override;
  void restart() override;
  void on_input(KBMOQueueEntry& message) override;
  // The viewer places the camera behind the own truck.
  void move_viewer() override {}
  void render_foreground() override;
  void end_frame() override;
  bool write_screenshot(FILE* file) override;
  void open_menu() override;
  int on_menu_command(int code) override;
  int receive_message(int id, const uint8_t* data, size_t length) override;

  // A race mode's gate state (its lamp shows it) and race setting (its sign shows it).
  void set_mode_state(int32_t mode, int32_t state);
  void set_mode_setting(int32_t mode, int32_t value);
  // A zone the own truck stands in this tick.
  void on_zone(int32_t code, int32_t param);
  // The town is the scene the referee's zones and keys act on while it is shown.
  void make_current();

  std::unique_ptr<Catalogue> catalogue;
  TownState town;
  TownNetWords net;
  int32_t marketLevel[kGoodsCategories] = {};
  vrNode* gateNodes[kTownRaceModes] = {};
  vrNode* goodsNodes[kGoodsCategories] = {};
  int32_t milestone = 0;  // the 300000-dollar notice is (or was) shown: pod 0 shows the best truck
  int32_t gatePending = 0;  // a gate chose a race: the front end starts it after the frame
};

// The town's draws from the run-time's random source: the race settings (one in three has the
// other setting), the goods category the board points to and the market levels (0..3 for r in
// 0-3, 4-6, 7-8, 9 of r = rand() mod 10).
int32_t market_level(int r);
// The gate states of a kind of game: 3 open in single play, 2 on a client, trial 1 in any
// network game.
void town_gate_states(int32_t gameKind, int32_t states[kTownRaceModes]);
// The race gates' and settings' node names by race mode (401..405).
const char* gate_node_name(int32_t mode);
const char* setting_node_name(int32_t mode);
