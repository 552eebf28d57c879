// The drivers' career records.
#include "race/career.h"

#include <algorithm>
#include <cstring>

#include "engine/ini.h"
#include "engine/sys_appl.h"
#include "race/catalogue.h"
#include "race/game_settings.h"
#include "race/game_text.h"
#include "race/race_truck.h"

namespace {

// Runs the money, cargo and roster rules of a career game. A driver slot is free while its name is
// "none"; add_player claims the first free one for human and computer drivers alike, and the other
// roster methods count on the used slots standing together at the front. Cargo trades go through
// load_goods and unload_goods, which lower the caller's budget by the sum traded. restore_saved
// puts back the truck, money and upgrades kept in the saved fields, so those fields must be set
// before it is called.
void copy_name(char* out, size_t size, const char* name) {
  std::strncpy(out, name ? name : "", size - 1);
  out[size - 1] = 0;
}

}  // namespace

std::unique_ptr<CareerGame>& current_game() {
  static std::unique_ptr<CareerGame> game;
  return game;
}

int32_t loadItem::cost() const { return good ? count * good->price : 0; }
double loadItem::weight() const { return good ? count * good->weight : 0.0; }
double loadItem::volume() const { return good ? count * good->volume : 0.0; }

CareerPlayer::CareerPlayer() = default;

bool CareerPlayer::used() const { return std::strcmp(name, "none") != 0; }

void CareerPlayer::init(const char* name_, int32_t truck_) {
  copy_name(name, sizeof name, name_);
  cargoDamage = 0.0;
  int32_t dollars = game_settings().dollars;
  money = savedMoney = reportedMoney = dollars;
  truck = savedTruck = truck_;
  savedUpgrades = 0;
}

void CareerPlayer::restore_saved() {
  truck = savedTruck;
  money = savedMoney;
  upgrades = savedUpgrades;
  // The cast keeps the inverted mask to the eight flag bits; flags not named here survive the
  // restore.
  flags &= uint8_t(~(player_record_received | player_finished | player_overlay));
}

double CareerPlayer::cargo_weight() const {
  double w = 0;
  for (const loadItem& l : cargo) w += l.weight();
  return w;
}

double CareerPlayer::cargo_volume() const {
  double v = 0;
  for (const loadItem& l : cargo) v += l.volume();
  return v;
}

bool CareerPlayer::load_goods(const GoodsRecord* good, int32_t& budget) {
  if (!good || good->price <= 0) return false;
  // Four limits cut the count in turn: budget, money, mass and volume. Integer division rounds
  // down to whole pieces, so a budget of 500 at a price of 240 allows 2.
  int32_t n = budget / good->price;
  n = std::min(n, money / good->price);
  // Without a truck both limits are -1, so the room left is negative and a good with weight or
  // volume cannot be bought.
  const double massLimit = vehicle ? vehicle->hold_limit(0) : -1.0;
  const double volumeLimit = vehicle ? vehicle->hold_limit(1) : -1.0;
  if (good->weight > 0) n = std::min(n, int32_t((massLimit - cargo_weight()) / good->weight));
  if (good->volume > 0) n = std::min(n, int32_t((volumeLimit - cargo_volume()) / good->volume));
  if (n <= 0) return false;
  loadItem* line = nullptr;
  for (loadItem& l : cargo)
    if (l.good == good) line = &l;
  if (!line) {
    cargo.push_back(loadItem{good, 0});
    line = &cargo.back();
  }
  // The count grows and both sums shrink by the same n, so a later sale at the same price returns
  // exactly what was paid.
  line->count += n;
  budget -= n * good->price;
  money -= n * good->price;
  return true;
}

void CareerPlayer::unload_goods(int32_t& budget) {
  while (!cargo.empty()) {
    loadItem& last = cargo.back();
    const int32_t price = last.good ? last.good->price : 0;
    if (price <= 0) {  // a line without a price is worth nothing: drop it
      cargo.pop_back();
      continue;
    }
    // With a budget of 100 and 3 pieces at 40, n is 2: one piece stays, the budget falls to 20,
    // and the next pass finds n at 0 and returns.
    const int32_t n = budget / price;
    if (n == 0) return;
    if (n < last.count) {
      last.count -= n;
      budget -= n * price;
      money += n * price;
      continue;
    }
    budget -= last.count * price;
    money += last.count * price;
    cargo.pop_back();
  }
}

void CareerPlayer::apply_upgrades() {
  if (vehicle) vehicle->set_upgrades(upgrades);
}

CareerGame::CareerGame(const char* name_) { copy_name(name, sizeof name, name_); }

CareerPlayer* CareerGame::find_player(const char* n) {
  for (int i = 0; i < playerCount && i < kCareerSlots; ++i)
    if (std::strcmp(players[i].name, n) == 0) return &players[i];
  return nullptr;
}

CareerPlayer* CareerGame::add_player(const char* n, int32_t truck) {
  char cut[9];
  copy_name(cut, sizeof cut, n);
  for (int i = 0; i < kCareerSlots; ++i) {
    CareerPlayer& p = players[i];
    if (std::strcmp(p.name, cut) == 0) return nullptr;
    if (!p.used()) {
      // The index must equal the slot's position, and init comes last because writing the name is
      // what marks the slot as used.
      p.index = i;
      ++playerCount;
      p.init(cut, truck);
      return &p;
    }
  }
  return nullptr;
}

void CareerGame::add_computer_drivers(int n) {
  for (int k = 0; k < n; ++k) {
    const char* name_ = nullptr;
    for (int t = text_first_computer_driver; t < kGameTexts && !name_; ++t) {
      bool taken = false;
      for (const CareerPlayer& p : players)
        if (p.used() && std::strcmp(p.name, game_text(t)) == 0) taken = true;
      if (!taken) name_ = game_text(t);
    }
    // This truck stands when all the candidates are already driven, so two drivers may then share
    // a model.
    int32_t truck = kComputerTrucks[0];
    for (int32_t candidate : kComputerTrucks) {
      bool driven = false;
      for (const CareerPlayer& p : players)
        if (p.used() && p.truck == candidate) driven = true;
      if (!driven) {
        truck = candidate;
        break;
      }
    }
    if (!name_ || !add_player(name_, truck)) return;
  }
}

void CareerGame::setup_new_game(const char* playerName) {
  GameSettings& s = game_settings();
  ownIndex = 0;
  // The human is added before the computer drivers and so takes slot 0 of an empty roster, which
  // ownIndex and firstComputer rely on.
  add_player(playerName, 0);
  humanCount = 1;
  if (s.gameKind == game_single) {
    s.firstComputer = 1;
    add_computer_drivers(s.computerRacers);
  } else {
    s.computerRacers = 0;
    s.firstComputer = 0;
  }
}

void CareerGame::restore_all() {
  for (CareerPlayer& p : players)
    if (p.used()) p.restore_saved();
}
