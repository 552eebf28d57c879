// The town's zones.
#include "race/career/town_events.h"

#include "engine/name_registry.h"
#include "race/career/career.h"
#include "race/career/catalogue.h"
#include "race/game_settings.h"
#include "race/cockpit/mess.h"
#include "race/net/race_records.h"
#include "race/race_truck.h"
#include "scene/node_access.h"

namespace {

// The zone codes serve as board codes too: each shop handler writes its own into boardCode.
constexpr int32_t kGate = 666, kDealer = 777, kUpgradeShop = 888, kCargoShop = 999;
constexpr int32_t kNoMoney = 12;
// These are bit positions in the upgrades word and also catalogue indexes.
constexpr int kTyres = 2, kBrakes = 6;

void play_lift_sound() { PlaySoundOnceSafe(static_cast<SoundVoice*>(findSound("liftSound")), 0.2f, 0.2f); }

void no_money() {
  if (Mess* m = race_messages()) m->post(kNoMoney);
}


// Turns a gate number into a race mode, stores the race in the settings and asks the town to end.
// The mode less race_trial indexes the town's per-mode arrays.
void gate(TownState& town, int32_t param) {
  GameSettings& s = game_settings();
  // A server still waiting for results cannot start another race.
  if (town.waitingForResults && s.gameKind == game_server) return;
  int32_t mode;
  switch (param) {
    case 10: mode = race_circuit; break;
    case 20: mode = race_trial; break;
    case 30: mode = race_night_city; break;
    case 40: mode = race_country; break;
    case 50: mode = race_mountain; break;
    default: return;
  }
  if (town.gateState[mode - race_trial] != 3) return;
  s.raceMode = mode;
  s.route = town.modeRoute[mode - race_trial];
  // Set before the server tells the other stations: they race with the setting its race has.
  s.weather = town.modeSetting[mode - race_trial];
  CareerGame* game = current_game().get();
  CareerPlayer* own = own_career_player();
  // Gates above 20 lead to the night city, country and mountain races. A driver without cargo has
  // the board turned to the cargo shop at the hinted category, and the race goes ahead.
  if (param > 20 && own && own->cargo.empty()) {
    town.board.boardCode = kCargoShop;
    town.board.boardIndex = town.cargoShopHint;
  }
  if (game)
    for (int i = 0; i < game->playerCount && i < kCareerSlots; ++i) game->players[i].reportedMoney = game->players[i].money;
  // Keeps the truck's damage as it is on leaving town; update_from_vehicles replaces this copy
  // after the race.
  if (own && own->vehicle) own->vehicle->damage_values(own->damageValuesCopy);
  if (s.gameKind == game_server) {
    // Byte 1 carries the race setting, which the other stations' receivers and lamps read.
    uint8_t body[kRaceRecordBytes];
    race_settings_record(body, mode, s.weather, s.hardware);
    broadcast_race_record(950, body);
  }
  // Set last, when the settings and the server's record are done.
  town.quitRequest = 1;
}

// The board is set on every call with a valid model; the purchase below needs the confirm key, an
// own driver and a catalogue entry.
void dealer(TownState& town, int32_t param) {
  if (param == 0 && town.dealerFlag) param = 8;
  if (param < 0 || param >= kTruckMakes) return;
  town.board.boardCode = kDealer;
  town.board.boardIndex = param;
  CareerPlayer* own = own_career_player();
  const Catalogue* c = shop_catalogue();
  if (!town.confirmKey || !own || !c || !c->truck(param)) return;
  const int32_t price = c->truck(param)->price;
  // The 64-bit types keep the sum below from overflowing. The truck's value is read here, before
  // its model and upgrades change.
  const int64_t k = own->cargo_cost(), v = own->truck_value();
  // The buyer must have 1000 left over: with a price of 30000, cargo of 3000 and an old truck
  // worth 20000, at least 8000 in money is needed.
  if (own->money + k + v - 1000 < price) {
    no_money();
    return;
  }
  play_lift_sound();
  int32_t budget = int32_t(own->money + k);
  own->unload_goods(budget);
  own->money += int32_t(v);
  own->upgrades = 0;
  own->money -= price;
  own->truck = param;
  if (town_calls().replace_truck && own->vehicle)
    if (RaceTruck* made = town_calls().replace_truck(own->vehicle, param)) own->vehicle = made;
  own->upgrades &= ~((1u << kTyres) | (1u << kBrakes));
  own->apply_upgrades();
  // Goods are gone through a second time, now with the new truck and its upgrades in place and the
  // money left after the purchase.
  budget = own->money;
  own->unload_goods(budget);
}

// The bit is both the catalogue index and the position in the upgrades word, so its range is
// checked before either use.
void upgrade_shop(TownState& town, int32_t bit) {
  if (bit < 0 || bit >= kUpgrades) return;
  town.board.boardCode = kUpgradeShop;
  town.board.boardIndex = bit;
  CareerPlayer* own = own_career_player();
  const Catalogue* c = shop_catalogue();
  if (!town.confirmKey || !own || !c || !c->upgrade(bit)) return;
  // Tyres and brakes wear out and may be bought again; the rest only once.
  if ((own->upgrades & (1u << bit)) && bit != kTyres && bit != kBrakes) return;
  const int32_t price = c->upgrade(bit)->price;
  // A price equal to the money is accepted and leaves 0; no reserve is kept as at the dealer.
  if (price > own->money) {
    no_money();
    return;
  }
  own->money -= price;
  // When worn tyres or brakes are bought again their bit is already set, so the renewal call is
  // what makes the purchase count.
  if (bit == kTyres && town_calls().renew_tyres) town_calls().renew_tyres(own->vehicle);
  if (bit == kBrakes && town_calls().renew_brakes) town_calls().renew_brakes(own->vehicle);
  own->upgrades |= 1u << bit;
  own->apply_upgrades();
  play_lift_sound();
}

// A category's good of the day: its slot is 4 x the category + the good its market level chose.
const GoodsRecord* good_on_offer(const TownState& town, int32_t category) {
  const Catalogue* c = shop_catalogue();
  if (!c || category < 0 || category > 6) return nullptr;
  const int chosen = town.board.chosenGood[category];
  // Category 3 with chosen good 2 gives slot 14; the seven categories cover slots 0 to 27.
  return chosen >= 0 && chosen < 4 ? c->good(4 * category + chosen) : nullptr;
}

void cargo_shop(TownState& town, int32_t category) {
  if (category < 0 || category > 6) return;
  town.board.boardCode = kCargoShop;
  town.board.boardIndex = category;
  CareerPlayer* own = own_career_player();
  if (!town.confirmKey || !own) return;
  const GoodsRecord* good = good_on_offer(town, category);
  if (!good) return;
  // The budget grows by 2000 on each confirmed call that finds a good, even if load_goods then
  // refuses it.
  cargo_budget() += 2000;
  if (own->load_goods(good, cargo_budget())) play_lift_sound();
}

}  // namespace

// The pointers start null and are shared by the whole program, so the shops test each one before
// calling it.
TownCalls& town_calls() {
  static TownCalls calls;
  return calls;
}

// Returned by reference so that cargo_shop can raise it in place; it lives as long as the program.
int32_t& cargo_budget() {
  static int32_t budget = 0;
  return budget;
}

const GoodsRecord* market_good(const TownState& town) { return good_on_offer(town, town.cargoShopHint); }

// Passes a zone's code and parameter to its handler; unknown codes do nothing. No handler clears
// confirmKey, so while it stays set the next tick in a shop can buy again.
void on_race_event(TownState& town, int32_t code, int32_t param) {
  if (town.eventsOff) return;
  switch (code) {
    case kGate: gate(town, param); break;
    case kDealer: dealer(town, param); break;
    case kUpgradeShop: upgrade_shop(town, param); break;
    case kCargoShop: cargo_shop(town, param); break;
    default: break;
  }
}
