// The shop catalogue's fixed tables.
#include "race/career/catalogue.h"

#include <cstdio>
#include <new>

#include "engine/diagnostics.h"
#include "engine/frame_timing.h"
#include "engine/ini.h"
#include "physics/tech_data.h"
#include "race/game_text.h"
#include "race/race_truck.h"

namespace {

// Builds the shop's catalogue from fixed tables, the game's texts and the technical data. Position
// ties everything together: a row's place in its table is also its text offset and its slot in the
// catalogue, so the tables must keep the order of the texts. build_catalogue hands the finished
// catalogue to its caller, and set_shop_catalogue then publishes a plain pointer to it that the
// career records read prices through.
struct GoodsRow {
  const char* category;
  double weight, volume;
  int32_t price;
  double resistance;
};

// Names are not stored here but looked up by row number, so inserting or moving a row shifts the
// names of those after it. All kGoods rows must be filled, since a missing one would have a null
// category, which a std::string cannot take.
constexpr GoodsRow kGoodsRows[kGoods] = {
    {"Drinks", 36.0, 0.06, 21, 0.5},
    {"Drinks", 22.0, 0.1, 78, 0.5},
    {"Drinks", 22.0, 0.1, 240, 0.5},
    {"Drinks", 22.0, 0.1, 272, 0.5},
    {"Soft Goods", 65.0, 1.0, 50, 1.0},
    {"Soft Goods", 15.0, 0.6, 45, 1.0},
    {"Soft Goods", 21.0, 0.4, 64, 1.0},
    {"Soft Goods", 20.0, 0.3, 92, 1.0},
    {"Appliances", 17.0, 0.05, 770, 0.6},
    {"Appliances", 25.0, 0.17, 989, 0.6},
    {"Appliances", 11.0, 0.06, 1040, 0.7},
    {"Appliances", 36.0, 0.23, 1860, 0.6},
    {"Electrical Accessories", 80.0, 1.0, 270, 0.2},
    {"Electrical Accessories", 90.0, 0.39, 150, 1.0},
    {"Electrical Accessories", 9.0, 0.08, 254, 1.0},
    {"Electrical Accessories", 52.0, 0.49, 620, 1.0},
    {"Building materials", 48.0, 1.08, 50, 1.0},
    {"Building materials", 360.0, 0.39, 175, 0.5},
    {"Building materials", 270.0, 0.29, 263, 0.5},
    {"Building materials", 40.0, 0.05, 98, 1.0},
    {"Medicine", 19.0, 0.06, 22, 0.45},
    {"Medicine", 29.0, 0.09, 61, 0.5},
    {"Medicine", 14.0, 0.1, 104, 1.0},
    {"Medicine", 12.0, 0.11, 243, 1.0},
    {"Toys", 84.0, 1.23, 208, 1.0},
    {"Toys", 6.0, 0.16, 91, 0.8},
    {"Toys", 4.0, 0.11, 172, 1.0},
    {"Toys", 42.0, 0.09, 760, 1.0},
};

// The order is that of the upgrade bits: bit 0 costs 15000 and bit 6 costs 3000.
constexpr int32_t kUpgradePrices[kUpgrades] = {15000, 10000, 5000, 12000, 16000, 1000, 3000};
constexpr const char* kTruckCodes[kTruckMakes] = {"ZR300", "VK150", "HS20H", "ND15Q", "BX100",
                                                  "TR90J", "KW200", "VG20H", "MS77H"};

// Allocation that ends the program with the game's message rather than an exception.
template <class T>
std::unique_ptr<T> make_record() {
  T* record = new (std::nothrow) T();
  CheckMemory(record);
  return std::unique_ptr<T>(record);
}

// The capacity: the model's two masses (laden, then without cargo) apart, in tonnes. The
// technical data keeps only the first, so the pair is read from the file again.
double capacity_tonnes(int model) {
  char section[32];
  // Models count from 0 but the sections from 1, so model 0 reads TECH1.
  std::snprintf(section, sizeof section, "TECH%d", model + 1);
  const float defaults[2] = {0.0f, 0.0f};
  float mass[2] = {0.0f, 0.0f};
  IniGetFloats(section, "mass", defaults, mass, IniSource(car_settings.tch_path), 2);
  // The difference of the two masses is what the truck can carry: 18000 and 8000 kg would give 10
  // tonnes.
  return (double(mass[0]) - double(mass[1])) / 1000.0;
}

}  // namespace

std::unique_ptr<Catalogue> build_catalogue() {
  auto catalogue = make_record<Catalogue>();
  for (int i = 0; i < kGoods; ++i) {
    const GoodsRow& row = kGoodsRows[i];
    auto g = make_record<GoodsRecord>();
    g->category = row.category;
    g->name = game_text(text_first_goods + i);
    g->weight = row.weight;
    g->volume = row.volume;
    g->damageResistance = row.resistance;
    g->price = row.price;
    catalogue->goods[i] = std::move(g);
  }
  for (int b = 0; b < kUpgrades; ++b) {
    auto u = make_record<UpgradeRecord>();
    u->code = game_text(text_first_upgrade_code + b);
    u->name = game_text(text_first_upgrade_name + b);
    u->price = kUpgradePrices[b];
    catalogue->upgrades[b] = std::move(u);
  }
  for (int m = 0; m < kTruckMakes; ++m) {
    auto t = make_record<TruckRecord>();
    t->code = kTruckCodes[m];
    t->make = game_text(text_first_make + m);
    // Without technical data the table must not be indexed, so price, power and capacity keep
    // their zeros while code and make are still set.
    if (tech_model_count > 0) {
      // The figures go through usable_truck_model, but the code and make stay those of slot m, so
      // a truck can carry another model's figures under its own name.
      const Carv_Tech& tech = carv_tech[usable_truck_model(m)];
      t->price = int32_t(tech.price);
      t->power = tech.horse_power;
      t->capacity = capacity_tonnes(usable_truck_model(m));
    }
    catalogue->trucks[m] = std::move(t);
  }
  return catalogue;
}

namespace {
// Borrowed, not owned: whoever holds the catalogue must set this back to null before freeing it,
// or the price lookups would read freed memory.
const Catalogue* g_catalogue = nullptr;
}

const Catalogue* shop_catalogue() { return g_catalogue; }
void set_shop_catalogue(const Catalogue* catalogue) { g_catalogue = catalogue; }
