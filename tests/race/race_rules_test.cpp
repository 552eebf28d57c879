// The race's rules: laps and the finish, repairs, the panel keys, race messages on the race
// clock, the records sent to other stations, the settlement and the town's zones.
#include <gtest/gtest.h>

#include <cstring>

#include "race/career/career.h"
#include "race/game_settings.h"
#include "race/cockpit/key_state.h"
#include "engine/le_bytes.h"
#include "net/packet.h"
#include "race/cockpit/mess.h"
#include "race/priced_catalogue.h"
#include "race/race_clock.h"
#include "race/net/race_records.h"
#include "race/referee.h"
#include "race/career/settlement.h"
#include "race/career/town_events.h"
#include "race/cockpit/viewer.h"

namespace {

// Time in milliseconds, moved by hand so a test can stand just before or just after a limit. The
// lap test shows the unit: 95000 here and a 12.0 s start make a finish time of 83.0 s.
double g_now = 0.0;
double fake_clock() { return g_now; }

// The program-wide state these rules share, set up for one test and put back after it.
class RaceRules : public PricedCareer {
 protected:
  // The base set-up comes first, and the settings are copied to saved_ before they are reset,
  // since TearDown restores them from that copy. Slot 0 is the own player in each test.
  void SetUp() override {
    PricedCareer::SetUp();
    saved_ = game_settings();
    game_settings() = GameSettings{};
    game_settings().english = 1;
    set_race_clock(fake_clock);
    g_now = 0.0;
    race_messages() = &messages_;
    // Puts the message box past its starting frames, in which a waiting notice has its time
    // counted anew.
    messages_.runCount = 5;
    auto game = std::make_unique<CareerGame>();
    game->add_player("OWN", 0);
    game->humanCount = 1;
    current_game() = std::move(game);
    KeyTableInit(key_state());
  }
  // Takes the global pointers back before the fixture goes away: race_messages() points at the
  // member messages_, and a viewer is a local of the test that set it. The base class is torn down
  // last.
  void TearDown() override {
    current_viewer() = nullptr;
    race_messages() = nullptr;
    current_game().reset();
    set_race_clock(nullptr);
    game_settings() = saved_;
    KeyStateReset(key_state());
    PricedCareer::TearDown();
  }
  // Looks the game up at each call, so it follows current_game() when that is replaced. It needs a
  // game with at least one player.
  CareerPlayer& own() { return current_game()->players[0]; }
  void press(int vkey) { key_state().keys[vkey].state = 1; }
  // One frame in the order the rules rely on: the referee reads the keys, then the key table
  // closes the frame. A press() therefore acts in one tick and is spent in the next.
  void tick(TV_Camera_Monitor& referee) {
    referee.run();
    KeyStateEndFrame(key_state());
  }

  Mess messages_{nullptr};
  GameSettings saved_;
};

// count_lap() takes a lap off only when the mode's condition holds: checkpoint 9 in the trial,
// checkpoint 1 on the circuit and the mountain, and having left the room in night city and
// country. The lap that brings lapsToGo to 0 sets the finished flag and the time.
TEST_F(RaceRules, LapsAndTheFinishByMode) {
  // The fields up to global are input and the rest is expected. A message of 0 means nothing was
  // posted; first and second are the two values shown with message 5.
  struct Case {
    const char* what;
    int32_t mode, lastCheckpoint, lapsToGo;
    bool started, left;
    int32_t global;
    bool counted;
    int32_t lapsAfter, message, first, second;
    bool finished;
  };
  // On the circuit's second lap lapsToGo goes from 2 to 1, so message 5 says 3 - 1 = 2 rounds of
  // 3. The finishing lap posts nothing itself. In the trial a missed checkpoint brings message 18
  // only when global is 4.
  const Case cases[] = {
      {"trial, all nine checkpoints", 401, 9, 1, true, true, 0, true, 0, 0, 0, 0, true},
      {"trial, a checkpoint missed after the fourth", 401, 5, 1, true, true, 4, false, 1, 18, 0, 0, false},
      {"trial, a checkpoint missed elsewhere", 401, 5, 1, true, true, 5, false, 1, 0, 0, 0, false},
      {"circuit, first lap", 402, 1, 3, true, true, 0, true, 2, 5, 1, 3, false},
      {"circuit, second lap", 402, 1, 2, true, true, 0, true, 1, 5, 2, 3, false},
      {"circuit, third lap finishes", 402, 1, 1, true, true, 0, true, 0, 0, 0, 0, true},
      {"circuit, checkpoint not passed", 402, 0, 3, true, true, 0, false, 3, 0, 0, 0, false},
      {"night city on the grid before the start", 403, 0, 1, false, false, 0, false, 1, 0, 0, 0, false},
      {"country after the start, not yet out of the room", 404, 0, 1, true, false, 0, false, 1, 0, 0, 0, false},
      {"country back in the room", 404, 0, 1, true, true, 0, true, 0, 0, 0, 0, true},
      {"mountain", 405, 1, 1, true, true, 0, true, 0, 0, 0, 0, true},
      {"already finished: no lap below zero", 402, 1, 0, true, true, 0, false, 0, 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    CareerPlayer p;
    p.lastCheckpoint = c.lastCheckpoint;
    p.lapsToGo = c.lapsToGo;
    // The box is shared by the cases and keeps the lower number, so a leftover message would hide
    // or fake the next result.
    messages_.pending = 0;
    g_now = 95000.0;
    count_lap(p, c.mode, c.started, c.left, c.global, g_now, 12.0);
    EXPECT_EQ(p.lapsToGo, c.lapsAfter) << c.what;
    EXPECT_EQ(messages_.pending, c.message) << c.what;
    if (c.message == 5) {
      EXPECT_EQ(messages_.value, c.first) << c.what;
      EXPECT_EQ(messages_.value2, c.second) << c.what;
    }
    EXPECT_EQ((p.flags & player_finished) != 0, c.finished) << c.what;
    if (c.finished) {
      EXPECT_DOUBLE_EQ(p.finishTime, 83.0) << c.what;
    }
    // A counted lap clears the checkpoint, so the next lap has to earn its own.
    if (c.counted) {
      EXPECT_EQ(p.lastCheckpoint, 0) << c.what;
    }
  }
}

// A press of Backspace goes the whole way through the referee: it prices the damage for the
// viewer's truck, takes the money from the own player and posts 11, or posts 12 and leaves both
// money and damage alone.
TEST_F(RaceRules, RepairsOnBackspace) {
  struct Case {
    float damage;
    int32_t money, cost, moneyAfter, message;
    float left;
  };
  // Damage costs 3000 dollars per whole unit: going from 0.5 to 0.4 is 0.1 * 3000 = 300. The float
  // 0.08f lies slightly under 0.08, so plain truncation of 0.08f * 3000 would give 239 instead of
  // 240.
  const Case cases[] = {
      {0.003f, 1000, 0, 1000, 0, 0.003f},   // 9 dollars: free of charge and nothing done
      {0.5f, 1000, 300, 700, 11, 0.4f},     // steps of 0.05 down to 0.1: 300 per press
      {0.1f, 1000, 300, 700, 11, 0.0f},
      {0.08f, 1000, 240, 760, 11, 0.0f},    // a float's rounding does not cost a dollar less
      {0.5f, 299, 300, 299, 12, 0.5f},      // not enough money
  };
  for (const Case& c : cases) {
    EXPECT_EQ(repair_offer(c.damage).cost, c.cost) << c.damage;
    DamagedTruck truck;
    truck.damage = c.damage;
    _Viewer viewer(99, nullptr, nullptr);
    // The viewer and the player record must name the same truck, as the damage is read from one
    // and the money from the other.
    viewer.vehicle = &truck;
    current_viewer() = &viewer;
    own().vehicle = &truck;
    own().money = c.money;
    messages_.pending = 0;
    TV_Camera_Monitor referee(nullptr);
    press(0x08);
    tick(referee);
    EXPECT_EQ(own().money, c.moneyAfter) << c.damage;
    EXPECT_EQ(messages_.pending, c.message) << c.damage;
    if (c.message == 11) {
      EXPECT_EQ(messages_.value, c.cost);
    }
    EXPECT_NEAR(truck.damage, c.left, 1e-5) << c.damage;
    // The truck is a local of this pass while the player record lives on in the game, so the
    // pointers are dropped before it is destroyed.
    viewer.vehicle = nullptr;
    own().vehicle = nullptr;
    current_viewer() = nullptr;
  }
}

TEST_F(RaceRules, PanelKeysOpenOnePanelAtATime) {
  TV_Camera_Monitor referee(nullptr);
  const int32_t* on = game_settings().overlayWords;
  // Reads the four overlay words as digits, one place per panel: F1, F2, F3, Tab. It looks at the
  // live settings, so each call shows the state after the latest tick.
  auto panels = [&] {
    std::string t;
    for (int i = 0; i < 4; ++i) t += char('0' + on[i]);
    return t;
  };
  press(0x70);  // F1
  tick(referee);
  EXPECT_EQ(panels(), "1000");
  press(0x71);  // F2
  tick(referee);
  EXPECT_EQ(panels(), "0100");
  press(0x09);  // Tab without the navigation system
  tick(referee);
  EXPECT_EQ(panels(), "0100");
  EXPECT_EQ(messages_.pending, 13);
  // Bit 4 is the navigation system, the same bit the shop sets for parameter 4. Without it Tab
  // only posts 13 and leaves the open panel as it was.
  own().upgrades = 1u << 4;
  press(0x09);
  tick(referee);
  EXPECT_EQ(panels(), "0001");
  press(0x72);  // F3
  tick(referee);
  EXPECT_EQ(panels(), "0010");
  // The key of the panel that is already open closes it, so no panel is left.
  press(0x72);
  tick(referee);
  EXPECT_EQ(panels(), "0000");
  tick(referee);  // a held-over press does not act again
  EXPECT_EQ(panels(), "0000");
}

TEST_F(RaceRules, FinishNoticeOnceAndComputerRacersRepairAgainstTheirMoney) {
  TV_Camera_Monitor referee(nullptr);
  own().flags |= player_finished;
  tick(referee);
  EXPECT_EQ(messages_.pending, 6);
  // The finished flag stays set, so clearing the message by hand shows whether the next tick would
  // post the notice again.
  messages_.pending = 0;
  tick(referee);
  EXPECT_EQ(messages_.pending, 0);

  struct Case {
    int32_t money;
    float damage, repaired;
    int32_t moneyAfter;
  };
  // A computer racer's repair is all or nothing at 3000 per unit: 0.5 costs 1500, so 3000 leaves
  // 1500, while 1499 buys nothing and returns 0. Full damage takes 3000 from 6500.
  const Case cases[] = {{3000, 0.5f, 0.5f, 1500}, {1499, 0.5f, 0.0f, 1499}, {6500, 1.0f, 1.0f, 3500}};
  for (const Case& c : cases) {
    CareerPlayer r;
    r.money = c.money;
    EXPECT_FLOAT_EQ(racer_repair(r, c.damage), c.repaired) << c.money;
    EXPECT_EQ(r.money, c.moneyAfter) << c.money;
  }
}

TEST_F(RaceRules, MessagesTimeOutOnTheRaceClock) {
  struct Case {
    int32_t n;
    double stays, goes;  // ms after the post: still there, cleared
  };
  // Messages 11 and 19 last 3 s and message 8 lasts 10 s. A negative goes marks the ones that do
  // not time out, still there after 1e9 ms, more than eleven days.
  const Case cases[] = {{11, 2999, 3001}, {19, 2999, 3001}, {8, 9999, 10001}, {2, 1e9, -1}, {4, 1e9, -1}};
  for (const Case& c : cases) {
    Mess m(nullptr);
    m.runCount = 5;
    g_now = 1000;
    m.post(c.n, 1);
    g_now = 1000 + c.stays;
    m.run();
    EXPECT_EQ(m.pending, c.n) << c.n;
    if (c.goes < 0) continue;
    g_now = 1000 + c.goes;
    m.run();
    EXPECT_EQ(m.pending, 0) << c.n;
  }

  // A notice posted while the scene starts counts from its first frames.
  Mess start(nullptr);
  // The post is at 0, but the run at 5000 with runCount 1 restarts the count. At 7999 only 2999 ms
  // have passed, though 7999 ms have gone since the post.
  g_now = 0;
  start.post(5, 1, 3);
  g_now = 5000;
  start.runCount = 1;
  start.run();
  start.runCount = 2;
  g_now = 7999;
  start.run();
  EXPECT_EQ(start.pending, 5);

  // A lower number wins and keeps its own values; 0 clears.
  Mess m(nullptr);
  // 54 loses to the waiting 19, whose value 4 must survive; 11 is lower than 19 and replaces it.
  m.post(19, 4);
  m.post(54, 9);
  EXPECT_EQ(m.pending, 19);
  EXPECT_EQ(m.value, 4);
  m.post(11, 300);
  EXPECT_EQ(m.pending, 11);
  m.post(0);
  EXPECT_EQ(m.pending, 0);

  // The ending ends the game 10 s after it shows.
  Mess ending(nullptr);
  // Posted at 100, the ending has stood 9999 ms at 10099 and 10001 ms at 10101. The run that
  // clears it also sets raceOver.
  ending.runCount = 5;
  g_now = 100;
  ending.post(21);
  g_now = 10099;
  ending.run();
  EXPECT_EQ(current_game()->raceOver, 0);
  g_now = 10101;
  ending.run();
  EXPECT_EQ(ending.pending, 0);
  EXPECT_EQ(current_game()->raceOver, 1);
}

TEST_F(RaceRules, MessageTexts) {
  char lines[4][96];
  // The return value is the number of lines written. It is asserted, not just expected, because
  // the buffer starts uninitialised and must not be read when no line was filled.
  ASSERT_EQ(race_message_lines(5, 2, 3, lines), 1);
  EXPECT_STREQ(lines[0], "Rounds made : 2 of 3.");
  ASSERT_EQ(race_message_lines(11, 300, 0, lines), 1);
  EXPECT_STREQ(lines[0], "Repair cost $300");
  ASSERT_EQ(race_message_lines(19, 1, 0, lines), 1);
  EXPECT_STREQ(lines[0], "Checkpoint 1");
  game_settings().raceMode = race_circuit;
  ASSERT_EQ(race_message_lines(6, 0, 0, lines), 2);
  EXPECT_STREQ(lines[0], "You finished ! ");
  // A delivery race shows the damaged share: bought for 1000, worth 750 after damage.
  GoodsRecord glass{"Glass", "GLASS", 1, 1, 0.5, 10};
  // 100 units at 10 cost 1000. The glass's own factor 0.5 times the cargo damage 0.5 is 0.25, so
  // 250 of the value is lost.
  own().cargo = {{&glass, 100}};
  own().cargoDamage = 0.5;
  game_settings().raceMode = race_night_city;
  ASSERT_EQ(race_message_lines(6, 0, 0, lines), 4);
  EXPECT_STREQ(lines[1], "25% of the goods were damaged");
  // With no cargo the bought value is 0, and the share must still come out as 0% although there is
  // nothing to divide by.
  own().cargo.clear();
  ASSERT_EQ(race_message_lines(6, 0, 0, lines), 4);
  EXPECT_STREQ(lines[1], "0% of the goods were damaged");
  EXPECT_EQ(race_message_lines(16, 0, 0, lines), 0);  // no row: an empty box
}

TEST_F(RaceRules, RaceOverRecordsForTheUnfinishedNeverSlotZero) {
  CareerGame& g = *current_game();
  g.add_player("B", 1);
  g.add_player("C", 2);
  g.add_player("D", 3);
  g.humanCount = 4;
  // This player's record has already arrived, so the call must leave the slot alone; slots 1 and 3
  // are marked as dropped.
  g.players[2].flags |= player_record_received;
  send_race_over_to_unfinished();
  EXPECT_EQ(g.players[0].flags & player_dropped, 0);
  EXPECT_NE(g.players[1].flags & player_dropped, 0);
  EXPECT_EQ(g.players[2].flags & player_dropped, 0);
  EXPECT_NE(g.players[3].flags & player_dropped, 0);

  uint8_t body[kRaceRecordBytes], packet[kRaceRecordPacketBytes];
  finish_time_record(body, 3, 83.5);
  EXPECT_EQ(pack_race_record(packet, 965, body), 17u);
  // The record number and the length go out low byte first: 965 is 0x3C5, so C5 then 03, followed
  // by 5 and 0. The body starts at byte 10 with the slot, and the time as a little-endian float at
  // byte 11.
  const uint8_t head[10] = {6, 0, 1, 0, 0x78, 0x40, 965 & 0xFF, 965 >> 8, 5, 0};
  EXPECT_EQ(0, std::memcmp(packet, head, 10));
  EXPECT_EQ(packet[10], 3);
  EXPECT_EQ(get_le_float(packet + 11), 83.5f);
  // What another station reads from it: the record and its five bytes, as a packet of its own.
  ::packet read;
  read.setData(packet, kRaceRecordPacketBytes);
  int type = 0, id = 0, n = 0;
  uint8_t bytes[8] = {};
  ASSERT_EQ(read.first(type), ::packet::ok);
  ASSERT_EQ(read.getBytes(id, n, bytes, int(sizeof bytes)), ::packet::ok);
  EXPECT_EQ(id, 965);
  EXPECT_EQ(n, 5);
  EXPECT_EQ(0, std::memcmp(bytes, body, 5));
  ::packet same;
  // The packet class's own writer must give the same length for the same body, so hand-packed and
  // class-built records agree in size.
  same.putBytes(965, body, 5);
  EXPECT_EQ(same.byteCount(), kRaceRecordPacketBytes);
  race_settings_record(body, race_night_city, 1, 0);
  const uint8_t settings[5] = {2, 1, 0, 0, 0};
  EXPECT_EQ(0, std::memcmp(body, settings, 5));
}

// Settlement.
class Settlement : public RaceRules {
 protected:
  // Fills the game up to the given number of players, at most 8 with these names. Slot 0 is there
  // already, and money is zeroed so that later amounts are the pay alone.
  CareerGame& game(int players) {
    CareerGame& g = *current_game();
    const char* names[] = {"B", "C", "D", "E", "F", "G", "H"};
    for (int i = 1; i < players; ++i) g.add_player(names[i - 1], i);
    for (int i = 0; i < players; ++i) g.players[i].money = 0;
    return g;
  }
};

TEST_F(Settlement, Ranking) {
  CareerGame& g = game(4);
  g.players[0].flags = player_finished;
  g.players[0].finishTime = 90;
  g.players[1].flags = player_finished;
  g.players[1].finishTime = 80;
  g.players[2].flags = player_finished;
  g.players[2].finishTime = 80;  // equal times: the lower slot first
  g.players[3].flags = player_overlay;
  // Places count from 0 in order of time: slots 1 and 2 at 80 s, slot 0 at 90 s, then slot 3,
  // which did not finish.
  rank_players(g);
  EXPECT_EQ(g.players[1].place, 0);
  EXPECT_EQ(g.players[2].place, 1);
  EXPECT_EQ(g.players[0].place, 2);
  EXPECT_EQ(g.players[3].place, 3);  // out of the race: last, not timed
  EXPECT_EQ(g.players[3].flags & player_finished, 0);

  // Nobody finished: made-up times by slot.
  CareerGame none;
  none.add_player("A", 0);
  none.add_player("B", 1);
  none.add_player("C", 2);
  rank_players(none);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(none.players[i].place, i);
    EXPECT_DOUBLE_EQ(none.players[i].finishTime, 200.0 + 50 * i);
  }
}

TEST_F(Settlement, PayByRaceAndPlace) {
  EXPECT_DOUBLE_EQ(place_factor(9), 0.85);
  EXPECT_DOUBLE_EQ(place_factor(-1), 0.85);
  struct Case {
    const char* what;
    int32_t mode, variant, penalty;
    double finishTime;
    int32_t cargoWorth;  // 0: none
    int32_t money;
  };
  // A trial loses its 10000 evenly over the 300 s after 180 s, and each penalty counts as a
  // second: 200 + 15 - 180 = 35 s late, and 10000 * (1 - 35/300) gives 8833. The variant pays 1.3
  // times as much, and 10000 more in cargo brings 11500 more.
  const Case cases[] = {
      {"cargo worth 10000 at place 0", 403, 0, 0, 50, 10000, 13000},
      {"cargo worth 20000 at place 0", 403, 0, 0, 50, 20000, 24500},
      {"country raises the factor", 404, 0, 0, 50, 10000, 14300},
      {"circuit winner", 402, 0, 0, 50, 0, 10000},
      {"circuit winner, variant", 402, 1, 0, 50, 0, 13000},
      {"trial within 180 s", 401, 0, 0, 170, 0, 10000},
      {"trial within 180 s, variant", 401, 1, 0, 170, 0, 13000},
      {"trial 300 s late", 401, 0, 0, 480, 0, 0},
      {"trial, penalties lengthen the time", 401, 0, 15, 200, 0, 8833},
  };
  for (const Case& c : cases) {
    // Each case needs a new game, because a settled one pays nothing the second time.
    current_game() = std::make_unique<CareerGame>();
    current_game()->add_player("OWN", 0);
    CareerGame& g = game(1);
    CareerPlayer& p = g.players[0];
    p.flags = player_finished | player_in_race;
    p.finishTime = c.finishTime;
    // The price is a hundredth of the wanted worth because 100 units are loaded. Cargo only points
    // at the record, which must outlive the settlement that empties it.
    GoodsRecord good{"G", "G", 1, 1, 1.0, c.cargoWorth / 100};
    if (c.cargoWorth) p.cargo = {{&good, 100}};
    EXPECT_TRUE(update_from_vehicles(g, RaceOutcome{c.mode, c.variant, c.penalty})) << c.what;
    EXPECT_EQ(p.money, c.money) << c.what;
    EXPECT_EQ(p.savedMoney, c.money) << c.what;
    EXPECT_EQ(p.reportedMoney, c.money) << c.what;
    EXPECT_TRUE(p.cargo.empty()) << c.what;
    // Settled once: a second settlement (the save, then "TO DEPOT") pays nothing.
    EXPECT_FALSE(update_from_vehicles(g, RaceOutcome{c.mode, c.variant, c.penalty})) << c.what;
    EXPECT_EQ(p.money, c.money) << c.what;
  }
}

TEST_F(Settlement, TrucksStateGoesIntoTheRecordsAndTheSettledRaceIsSaved) {
  CareerGame& g = game(2);
  DamagedTruck truck;
  // 0.25 and 0.5 are exact in binary, so the copies can be compared for equality.
  truck.cargo = 0.25f;
  truck.values[3] = 0.5f;
  g.players[0].vehicle = &truck;
  g.players[0].flags = player_in_race | player_finished;
  g.players[0].finishTime = 100;
  g.players[0].truck = 4;
  g.players[0].upgrades = 3;
  g.players[1].flags = player_record_received | player_finished;  // a network driver's reported income
  g.players[1].finishTime = 120;
  g.players[1].savedMoney = 1000;
  // settle_current_race() takes no arguments, so the mode has to be in the settings before the
  // call.
  game_settings().raceMode = race_mountain;
  ASSERT_TRUE(settle_current_race());
  EXPECT_EQ(g.players[0].cargoDamage, 0.25);
  EXPECT_EQ(g.players[0].damageValues[3], 0.5f);
  EXPECT_EQ(g.players[0].damageValuesCopy[3], 0.5f);
  EXPECT_EQ(g.players[0].savedTruck, 4);
  EXPECT_EQ(g.players[0].savedUpgrades, 3u);
  EXPECT_EQ(g.players[1].money, 1250);  // place 1
  EXPECT_FALSE(settle_current_race());
  EXPECT_EQ(g.players[1].money, 1250);
  // The truck is a local, while the game is only released later in TearDown.
  g.players[0].vehicle = nullptr;
}

// The town.
class Town : public RaceRules {
 protected:
  TownState town;
};

// Counts calls of the tyre hook; the lambda captures nothing, so it needs a global to write to.
int g_tyres = 0;

TEST_F(Town, GatesChooseTheRace) {
  struct Case {
    int32_t param, state, mode;
    bool quits;
  };
  // Event 666 starts a race only through a gate in state 3; states 1 and 2 leave mode and quit
  // request alone, and 35 stands for no race. The parameters are not in mode order: 10 gives 402
  // and 20 gives 401.
  const Case cases[] = {{10, 3, 402, true}, {20, 3, 401, true}, {50, 3, 405, true},
                        {35, 3, 0, false},  {10, 1, 0, false},  {10, 2, 0, false}};
  for (const Case& c : cases) {
    TownState t;
    for (int32_t& s : t.gateState) s = c.state;
    // Routes are stored by mode - 401, so 405 uses entry 4. Rows without a race fill entry 0,
    // which is then not looked at.
    t.modeRoute[c.mode ? c.mode - 401 : 0] = 7;
    game_settings().raceMode = 0;
    on_race_event(t, 666, c.param);
    EXPECT_EQ(t.quitRequest != 0, c.quits) << c.param << " " << c.state;
    EXPECT_EQ(game_settings().raceMode, c.mode) << c.param;
    if (c.quits) {
      EXPECT_EQ(game_settings().route, 7);
    }
  }
  // A delivery race without cargo points the board to a cargo shop.
  TownState t;
  t.cargoShopHint = 5;
  own().money = 1234;
  on_race_event(t, 666, 30);
  EXPECT_EQ(t.board.boardCode, 999);
  EXPECT_EQ(t.board.boardIndex, 5);
  EXPECT_EQ(own().reportedMoney, 1234);
}

TEST_F(Town, ShopsSellOnConfirmOnly) {
  town_calls().renew_tyres = [](RaceTruck*) { ++g_tyres; };
  own().money = 10000;
  on_race_event(town, 888, 2);  // standing in the zone shows the board
  EXPECT_EQ(town.board.boardCode, 888);
  EXPECT_EQ(own().money, 10000);
  // The key stays set for the events that follow, so each of them counts as confirmed.
  town.confirmKey = 1;
  on_race_event(town, 888, 2);  // super tyres: 400
  on_race_event(town, 888, 2);  // again: paid and renewed again
  EXPECT_EQ(own().money, 9200);
  EXPECT_EQ(g_tyres, 2);
  // Two sets of tyres took 800 from 10000. Navigation takes 1600 from 9200 once, since its bit is
  // already set at the second event.
  on_race_event(town, 888, 4);  // navigation: 1600, once
  on_race_event(town, 888, 4);
  EXPECT_EQ(own().money, 7600);
  EXPECT_EQ(own().upgrades, (1u << 2) | (1u << 4));
  own().money = 10;
  messages_.pending = 0;
  on_race_event(town, 888, 0);
  EXPECT_EQ(messages_.pending, 12);
  EXPECT_EQ(own().money, 10);
  // The hook table is shared by the whole program, so the counter must not stay in it for later
  // tests.
  town_calls().renew_tyres = nullptr;

  // Parameters outside the lists are ignored and show nothing.
  for (auto [code, param] : {std::pair{777, 9}, {777, -1}, {888, 7}, {999, 7}, {999, -1}, {555, 1}}) {
    TownState t;
    // With the key set, a parameter that slipped through would buy at once; the board code staying
    // at -1 shows the event was dropped.
    t.confirmKey = 1;
    on_race_event(t, code, param);
    EXPECT_EQ(t.board.boardCode, -1) << code << " " << param;
  }
}

TEST_F(Town, DealerTakesTheOldTruckAndTheCargoInPayment) {
  // No money, a truck worth 9000 and cargo that cost 2000: a 10000 truck is just affordable.
  catalogue_.trucks[1]->price = 9000;
  // 0 money + 9000 for the old truck + 2000 for the cargo - 10000 leaves 1000.
  catalogue_.trucks[7]->price = 10000;
  GoodsRecord good{"G", "G", 1, 1, 1.0, 20};
  own().truck = 1;
  own().money = 0;
  own().cargo = {{&good, 100}};
  town.confirmKey = 1;
  on_race_event(town, 777, 7);
  EXPECT_EQ(own().truck, 7);
  EXPECT_EQ(own().money, 1000);  // the cargo sold back and the old truck, less the new one
  EXPECT_TRUE(own().cargo.empty());
  // One dollar short.
  own().truck = 1;
  own().money = -1;
  own().cargo = {{&good, 100}};
  // Now the means are -1 + 9000 + 2000 = 10999 against a price of 11000, so the deal is refused
  // and the old truck stays.
  catalogue_.trucks[7]->price = 10000 + 1000;
  messages_.pending = 0;
  on_race_event(town, 777, 7);
  EXPECT_EQ(messages_.pending, 12);
  EXPECT_EQ(own().truck, 1);
}

TEST_F(Town, CargoShopBudgetGrowsByTwoThousandAPress) {
  GoodsRecord good{"G", "G", 1, 1, 1.0, 700};
  // Goods are stored four to a shop: shop 3, good 1 is entry 4 * 3 + 1 = 13. The board's choice
  // for shop 3 must name that same good.
  catalogue_.goods[4 * 3 + 1] = std::make_unique<GoodsRecord>(good);
  town.board.chosenGood[3] = 1;
  own().money = 100000;
  own().vehicle = nullptr;  // no truck, no cargo body: nothing can be bought
  town.confirmKey = 1;
  // The budget is compared with its value before the presses, so the test does not depend on where
  // it starts. Raising it spends no money.
  const int32_t before = cargo_budget();
  on_race_event(town, 999, 3);
  EXPECT_EQ(cargo_budget(), before + 2000);
  on_race_event(town, 999, 3);
  EXPECT_EQ(cargo_budget(), before + 4000);
  EXPECT_EQ(own().money, 100000);
  EXPECT_EQ(town.board.boardCode, 999);
}

}  // namespace
