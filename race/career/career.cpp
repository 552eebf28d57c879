// The drivers' career records.
#include "race/career/career.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "engine/ini.h"
#include "engine/sys_appl.h"
#include "race/career/catalogue.h"
#include "race/game_settings.h"
#include "engine/le_bytes.h"
#include "race/race_clock.h"
#include "engine/frame_timing.h"
#include "race/game_text.h"
#include "race/race_truck.h"
#include "vehicle/deformation.h"

namespace {

// Keeps the roster of a game, values what its drivers own and carries the roster between network
// stations. The station that sends calls write_roster, which adds the computer drivers of a new
// game and shares them out; a receiver calls set_from_message, which checks the whole record
// before it changes a field. Figures that depend on damage come from a driver's live truck while
// the vehicle pointer is set, and from the stored values otherwise. The pointers are borrowed, so
// forget_vehicles has to run once the trucks are freed.
void copy_name(char* out, size_t size, const char* name) {
  // At most size - 1 characters are examined, so the terminator stays inside the buffer. A null
  // name gives an empty string.
  const size_t n = name ? strnlen(name, size - 1) : 0;
  if (n) std::memcpy(out, name, n);
  out[n] = 0;
}

}  // namespace

std::unique_ptr<CareerGame>& current_game() {
  // The holder is made on the first call and handed out by reference, so callers can replace or
  // clear the game through it.
  static std::unique_ptr<CareerGame> game;
  return game;
}

CareerPlayer* own_player(CareerGame* game) {
  if (!game || game->ownIndex < 0 || game->ownIndex >= kCareerSlots) return nullptr;
  return &game->players[game->ownIndex];
}

CareerPlayer* own_career_player() { return own_player(current_game().get()); }

bool driver_finished(const CareerPlayer* player) { return player && (player->flags & player_finished); }

bool own_driver_finished() { return driver_finished(own_career_player()); }

int32_t loadItem::cost() const { return good ? count * good->price : 0; }
double loadItem::weight() const { return good ? count * good->weight : 0.0; }
double loadItem::volume() const { return good ? count * good->volume : 0.0; }

// Damage is weakened by the resistance before it lowers the cost. A line that cost 400 with
// resistance 0.5 at damage 0.5 loses a quarter and is worth 300; once the loss passes the whole
// cost the value is 0, not negative.
int32_t loadItem::value(double damage) const {
  if (!good) return 0;
  if (good->damageResistance == 1.0) return cost();
  const double f = (1.0 - good->damageResistance) * damage;
  if (f > 1.0) return 0;
  return int32_t(cost() * (1.0 - f));
}

CareerPlayer::CareerPlayer() = default;

bool CareerPlayer::used() const { return std::strcmp(name, "none") != 0; }

void CareerPlayer::init(const char* name_, int32_t truck_) {
  copy_name(name, sizeof name, name_);
  cargoDamage = 0.0;
  int32_t dollars = game_settings().dollars;
  // The saved and reported sums start equal to the money, so a restore before the first race
  // returns the starting sum.
  money = savedMoney = reportedMoney = dollars;
  truck = savedTruck = truck_;
  savedUpgrades = 0;
}

void CareerPlayer::restore_saved() {
  truck = savedTruck;
  money = savedMoney;
  upgrades = savedUpgrades;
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

// The smallest of four limits decides. With a budget of 1000, money 800, price 240, weight 22 and
// 50 kg of room, the limits are 4, 3 and 2; if the volume allows 2 as well, 2 pieces are bought,
// leaving a budget of 520 and money of 320.
bool CareerPlayer::load_goods(const GoodsRecord* good, int32_t& budget) {
  if (!good || good->price <= 0) return false;
  int32_t n = budget / good->price;
  n = std::min(n, money / good->price);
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
    // The pointer is taken after push_back, since growing the vector may move its lines. Topping
    // up an existing line leaves it at its old place in the selling order.
    line = &cargo.back();
  }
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
    const int32_t n = budget / price;
    // Selling stops at the first line from the end whose price exceeds the budget left, even if an
    // earlier line is cheaper.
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

int32_t CareerPlayer::truck_value() const {
  // The live truck's damage wins over the stored values, which may be older while a race runs.
  const double measure = vehicle ? double(vehicle->total_damage()) : double(DamageWeightedSum(damageValues));
  // Damage no truck can have (a damaged file's, NaN among it) deducts at most down to the 32-bit
  // bound, and no number deducts nothing.
  const double deduction = measure > 0.0 ? 3000.0 * measure : 0.0;
  const Catalogue* c = shop_catalogue();
  const TruckRecord* record = c ? c->truck(truck) : nullptr;
  // Adding 0.5 before the cast rounds a positive value to the nearest dollar: 48999.95 becomes
  // 49000.45 and then 49000. Without a catalogue record the price counts as 0, so damage can make
  // the value negative.
  const double raw = (record ? record->price : 0) - deduction + 0.5;
  int32_t value = int32_t(std::max(raw, double(INT32_MIN)));
  // Bit n of the mask stands for catalogue upgrade n, added at full price whatever the damage:
  // bits 0 and 2 add 15000 and 5000.
  for (int bit = 0; bit < kUpgrades; ++bit)
    if (upgrades & (1u << bit))
      if (const UpgradeRecord* u = c ? c->upgrade(bit) : nullptr) value += u->price;
  return value;
}

int32_t CareerPlayer::assets() const {
  // The sum is formed in 64 bits because two 32-bit amounts can overflow before the clamp sees
  // them.
  const int64_t sum = int64_t(truck_value()) + int64_t(money);
  return int32_t(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
}

// A human is measured against model 0, a computer driver against the truck its place in the roster
// gives. With one human, index 3 makes k 2, and the list without model 0 runs 4, 6, 2, so model 2
// is the reference. If k runs past the list, its last model stays.
int32_t CareerPlayer::net_gain(int32_t humanCount) const {
  int32_t reference = 0;
  if (index >= humanCount) {
    // The k-th computer truck that is not model 0.
    int k = index - humanCount;
    for (int32_t model : kComputerTrucks) {
      if (model == 0) continue;
      reference = model;
      if (k-- == 0) break;
    }
  }
  const Catalogue* c = shop_catalogue();
  const TruckRecord* record = c ? c->truck(reference) : nullptr;
  const int64_t gain = int64_t(money) + truck_value() + cargo_value(current_cargo_damage()) - (record ? record->price : 0);
  return int32_t(std::clamp<int64_t>(gain, 0, INT32_MAX));
}

int32_t CareerPlayer::cargo_cost() const {
  int32_t sum = 0;
  for (const loadItem& l : cargo) sum += l.cost();
  return sum;
}

int32_t CareerPlayer::cargo_value(double damage) const {
  int32_t sum = 0;
  for (const loadItem& l : cargo) sum += l.value(damage);
  return sum;
}

double CareerPlayer::current_cargo_damage() const { return vehicle ? double(vehicle->cargo_damage()) : cargoDamage; }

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
  // The name is cut to eight characters before the comparison, as stored names are, so two long
  // names with the same first eight count as one and the second is refused.
  copy_name(cut, sizeof cut, n);
  for (int i = 0; i < kCareerSlots; ++i) {
    CareerPlayer& p = players[i];
    if (std::strcmp(p.name, cut) == 0) return nullptr;
    if (!p.used()) {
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
    // With the human in truck 0, the drivers added get 4, 6, 2, 1, 5, 7 and then 3, because 0 is
    // skipped as driven.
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
    // Running out of names or slots ends the loop early, so fewer than n drivers may join.
    if (!name_ || !add_player(name_, truck)) return;
  }
}

void CareerGame::setup_new_game(const char* playerName) {
  GameSettings& s = game_settings();
  ownIndex = 0;
  add_player(playerName, 0);
  humanCount = 1;
  if (s.gameKind == game_single) {
    // The opponents the player asked for (the new-game screen's choice), not the previous race's.
    s.firstComputer = 1;
    // The clamp leaves one of the eight slots for the human. In the other kinds of game no
    // computer drivers are added here; write_roster does that while isNew is set.
    add_computer_drivers(std::clamp(s.aicar, 0, kCareerSlots - 1));
  } else {
    s.computerRacers = 0;
    s.firstComputer = 0;
  }
}

// Computer drivers are not waited for, and with a single human the answer is true at once.
bool CareerGame::others_done() const {
  for (int i = 0; i < humanCount && i < kCareerSlots; ++i)
    if (i != ownIndex && !(players[i].flags & (player_record_received | player_dropped))) return false;
  return true;
}

namespace {

}  // namespace

size_t CareerGame::write_roster(uint8_t* out, int32_t aiCount, int32_t stations) {
  GameSettings& s = game_settings();
  stations = std::max(stations, 1);
  int32_t n;
  if (isNew) {
    // Each station brings one human, so aiCount 7 over 3 stations leaves 5 computer drivers.
    // Clearing isNew keeps a second call from adding them again.
    n = std::max(aiCount + 1 - stations, 0);
    add_computer_drivers(n);
    isNew = 0;
  } else {
    n = playerCount - humanCount;
  }
  // The sending station takes the remainder on top of its share: 5 drivers over 3 stations give q
  // 1 and r 2, so it runs 3 and each other station 1.
  const int32_t q = n / stations, r = n % stations;
  s.firstComputer = humanCount;
  s.playerSlot = 0;
  s.computerRacers = q + r;
  const int count = std::clamp(playerCount, 0, kCareerSlots);
  // Byte 9 and bytes 176 to 199 of a driver's block are not written below, so this clearing is
  // what makes them zero.
  std::memset(out, 0, 4 + kRosterDriverBytes * size_t(count));
  out[0] = uint8_t(playerCount);
  out[1] = uint8_t(humanCount);
  out[2] = uint8_t(q + r);
  out[3] = uint8_t(q);
  for (int i = 0; i < count; ++i) {
    const CareerPlayer& p = players[i];
    uint8_t* block = out + 4 + kRosterDriverBytes * size_t(i);
    std::memcpy(block, p.name, 9);  // a terminated name within the ten bytes
    block[10] = uint8_t(p.truck);
    block[11] = uint8_t(p.upgrades);
    put_le32(block + 12, uint32_t(p.money));
    std::memcpy(block + 16, p.damageValues, sizeof p.damageValues);
  }
  return 4 + kRosterDriverBytes * size_t(count);
}

bool CareerGame::set_from_message(const uint8_t* data, size_t length, int32_t station) {
  if (!data || length < 4) return false;
  const int32_t count = data[0], humans = data[1];
  // The last sum is one past this station's final computer slot. Three humans, shares of 3 and 1
  // and station 2 give 3 + 3 + 1 + 1 = 8, which just fits. The length must cover all the drivers
  // counted, 404 bytes for two.
  if (count < 1 || count > kCareerSlots || humans > count || length < 4 + kRosterDriverBytes * size_t(count) ||
      station < 1 || humans + data[2] + data[3] * (station - 1) + data[3] > kCareerSlots)
    return false;
  // A truck of a make there is, with damage values a truck can have (0 to 1).
  for (int i = 0; i < count; ++i) {
    const uint8_t* block = data + 4 + kRosterDriverBytes * size_t(i);
    if (block[10] >= kTruckMakes) return false;
    for (int v = 0; v < kDamageValues; ++v) {
      const float d = get_le_float(block + 16 + 4 * size_t(v));
      // Written as a negated range so that NaN, which fails both comparisons, is refused too.
      if (!(d >= 0.0f && d <= 1.0f)) return false;
    }
  }
  GameSettings& s = game_settings();
  playerCount = count;
  humanCount = humans;
  // Computer slots follow the humans: first the sender's share, then those of the earlier
  // stations. In the same example the first is 3 + 3 + 1 = 7.
  s.firstComputer = data[1] + data[2] + data[3] * (station - 1);
  // Skips the sender and its computer drivers, then one player and one share for each earlier
  // station: with shares of 3 and 1, station 1 gets 4 and station 2 gets 6.
  s.playerSlot = (station - 1) * (data[3] + 1) + data[2] + 1;
  s.computerRacers = data[3];
  for (int i = 0; i < count; ++i) {
    CareerPlayer& p = players[i];
    const uint8_t* block = data + 4 + kRosterDriverBytes * size_t(i);
    char cut[9] = {};
    std::memcpy(cut, block, 8);  // read within the ten bytes, cut to eight
    copy_name(p.name, sizeof p.name, cut);
    p.truck = p.savedTruck = block[10];
    p.upgrades = p.savedUpgrades = block[11];
    // The saved copies take the received figures too, so restore_saved returns to this roster and
    // not to an older one.
    p.money = p.reportedMoney = p.savedMoney = int32_t(get_le32(block + 12));
    std::memcpy(p.damageValues, block + 16, sizeof p.damageValues);
    std::memcpy(p.damageValuesCopy, block + 16, sizeof p.damageValuesCopy);
  }
  return true;
}

void CareerGame::mark_race_start() {
  raceStartTime = AbsoluteTime();  // the race scene's time
  raceElapsed = 0.0;
  startStamp = race_clock_ms() / 1000.0;
  raceStarted = 1;
}

void CareerGame::forget_vehicles() {
  // The records do not own the trucks, so the pointers are dropped without a delete; valuations
  // then fall back to the stored damage.
  for (CareerPlayer& p : players) p.vehicle = nullptr;
}

void CareerGame::restore_all() {
  for (CareerPlayer& p : players)
    if (p.used()) p.restore_saved();
}
