// The drivers' career records: the roster of up to eight drivers with their money, truck,
// upgrades, damage and cargo; a new single-play game; restoring a record for a race; buying and
// selling cargo against a budget; what a truck and a career are worth; the roster record that a
// network game sends to the other stations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class RaceTruck;
struct GoodsRecord;

constexpr int kCareerSlots = 8;
constexpr int kDamageValues = 40;

// Driver flags.
enum CareerFlag : uint8_t {
  player_in_race = 0x01,
  player_record_received = 0x02,
  player_network = 0x04,
  player_finished = 0x08,
  player_ranked = 0x10,
  player_overlay = 0x20,
  player_dropped = 0x40,
};

// One line of cargo.
struct loadItem {
  const GoodsRecord* good = nullptr;
  int32_t count = 0;
  int32_t cost() const;
  double weight() const;
  double volume() const;
  // What the line is worth at a cargo damage: goods that resist fully keep their cost.
  int32_t value(double damage) const;
};

class CareerPlayer {
 public:
  CareerPlayer();

  void init(const char* name, int32_t truck);
  void restore_saved();
  double cargo_weight() const;
  double cargo_volume() const;
  // Buys up to `budget` of a good within money and the truck's hold; false when nothing was bought.
  bool load_goods(const GoodsRecord* good, int32_t& budget);
  // Sells the cargo back from the last line while the budget buys a piece of it.
  void unload_goods(int32_t& budget);
  // The truck's equipment from the upgrade bits (a driver without a truck: nothing).
  void apply_upgrades();
  bool used() const;
  // The truck's catalogue price less 3000 per unit of damage, plus the installed upgrades.
  int32_t truck_value() const;
  // The truck's value and the money together (held within 32 bits): the scale of the overlay's bars.
  int32_t assets() const;
  // Money, truck and cargo less the driver's reference truck; never below 0.
  int32_t net_gain(int32_t humanCount) const;
  int32_t cargo_cost() const;
  int32_t cargo_value(double damage) const;
  // The cargo damage of the truck when the driver has one, else the one kept from the last race.
  double current_cargo_damage() const;

  int32_t savedMoney = 0, savedTruck = 0;
  uint32_t savedUpgrades = 0;
  int32_t reportedMoney = 0;
  RaceTruck* vehicle = nullptr;
  uint8_t flags = 0;
  char name[9] = "none";
  float damageValues[kDamageValues] = {};
  float damageValuesCopy[kDamageValues] = {};
  int32_t truck = 0;
  int32_t index = 0;
  int32_t lapsToGo = 0;
  double cargoDamage = 0;
  int32_t money = 0;
  int32_t place = 0;
  uint32_t upgrades = 0;
  int32_t lastCheckpoint = 0;
  double finishTime = 100000.0;
  std::vector<loadItem> cargo;  // in loading order
};

class CareerGame {
 public:
  explicit CareerGame(const char* name = "game");

  CareerPlayer* find_player(const char* name);
  // The first free slot unless the name is taken first; null for a taken name or a full roster.
  CareerPlayer* add_player(const char* name, int32_t truck);
  void add_computer_drivers(int n);
  // A new game of the kind the settings store gives (single play adds the computer drivers now).
  void setup_new_game(const char* playerName);
  void restore_all();
  // The start: the race's times count from now.
  void mark_race_start();
  // Every driver's truck is gone (the race's trucks were freed).
  void forget_vehicles();
  // True when every other human driver has reported (record received or dropped out).
  bool others_done() const;
  // The roster record (4 + 200 bytes a driver) into `out`, which holds kRosterBytes; returns the
  // bytes written. `aiCount` opponents over `stations` stations when the game is new.
  size_t write_roster(uint8_t* out, int32_t aiCount, int32_t stations);
  // A received roster record for station `station` (1 for the first client); false (nothing
  // changed) for a record that is short or out of range.
  bool set_from_message(const uint8_t* data, size_t length, int32_t station);

  uint32_t flags = 0;
  char name[8] = {};
  int32_t playerCount = 0, ownIndex = 0, humanCount = 0;
  int32_t raceOver = 0, arcade = 0, milestoneShown = 0, isNew = 1;
  double raceStartTime = 0.0;
  double raceElapsed = 0.0;
  double startStamp = 0.0;  // the race clock at the start, seconds
  int32_t raceStarted = 0;  // the start light let the trucks go
  CareerPlayer players[kCareerSlots];
};

constexpr size_t kRosterDriverBytes = 200;
constexpr size_t kRosterBytes = 4 + kCareerSlots * kRosterDriverBytes;

// The computer drivers' starting trucks, in order.
constexpr int32_t kComputerTrucks[8] = {4, 6, 2, 1, 5, 7, 0, 3};

// The current game, null before one starts.
std::unique_ptr<CareerGame>& current_game();
// This station's driver in a game (its own index checked against the slots), or null.
CareerPlayer* own_player(CareerGame* game);
// This station's driver in the current game, or null.
CareerPlayer* own_career_player();
// Whether the driver has finished the current race (false without one).
bool driver_finished(const CareerPlayer* player);
// Whether this station's driver has finished the current race.
bool own_driver_finished();
