// The town's zones between races: the five race gates (666), the truck dealer (777), the upgrade
// shop (888) and the cargo shops (999). Standing in a zone shows its board; the confirm key (the
// numeric-pad plus, which the referee passes on) buys; a gate chooses the race and ends the town.
#pragma once

#include <cstdint>

#include "race/cockpit/shop_board.h"

class RaceTruck;
struct GoodsRecord;

// The town's words the zones read and write.
struct TownState {
  int32_t eventsOff = 0;
  int32_t waitingForResults = 0;
  int32_t confirmKey = 0;
  int32_t gateState[5] = {3, 3, 3, 3, 3};  // per race mode 401..405; 3: open
  int32_t modeRoute[5] = {};
  int32_t modeSetting[5] = {};  // per race mode: the race setting (0 or 1) its gate's race has
  int32_t cargoShopHint = 0;  // the goods category the board points to (0..6)
  int32_t dealerFlag = 0;     // truck 0 is offered as truck 8
  int32_t quitRequest = 0;
  ShopBoard board;
};

// What the town does to trucks: the dealer's new truck in place of the old one (null when it
// could not be made: the old one stays), the tyre and brake renewals, the own truck's damage values.
struct TownCalls {
  RaceTruck* (*replace_truck)(RaceTruck* old, int model) = nullptr;
  void (*renew_tyres)(RaceTruck* truck) = nullptr;
  void (*renew_brakes)(RaceTruck* truck) = nullptr;
};
TownCalls& town_calls();

// The cargo shops' running budget (never reset).
int32_t& cargo_budget();

// The good the market offers in the category the town picked (what a driver without cargo takes
// into a delivery race); null without a catalogue.
const GoodsRecord* market_good(const TownState& town);

// A zone of the town the own truck stands in this tick.
void on_race_event(TownState& town, int32_t code, int32_t param);
