// The shop catalogue: the goods, upgrades and trucks a driver can buy, built once by the town
// scene from fixed values, names from the text table and truck figures from the technical data.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct GoodsRecord {
  std::string category;  // the same English text in both languages
  std::string name;
  double weight = 0;  // kg per piece
  double volume = 0;  // m3 per piece
  double damageResistance = 1.0;
  int32_t price = 0;  // dollars per piece
};

struct UpgradeRecord {
  std::string code;
  std::string name;
  int32_t price = 0;
};

struct TruckRecord {
  std::string code;
  std::string make;
  int32_t price = 0;
  double power = 0;     // horsepower
  double capacity = 0;  // tonnes
};

constexpr int kGoods = 28, kUpgrades = 7, kTruckMakes = 9;

struct Catalogue {
  std::unique_ptr<GoodsRecord> goods[kGoods];
  std::unique_ptr<UpgradeRecord> upgrades[kUpgrades];
  std::unique_ptr<TruckRecord> trucks[kTruckMakes];

  // Records by slot; null outside the table.
  const GoodsRecord* good(int i) const { return i >= 0 && i < kGoods ? goods[i].get() : nullptr; }
  const UpgradeRecord* upgrade(int bit) const { return bit >= 0 && bit < kUpgrades ? upgrades[bit].get() : nullptr; }
  const TruckRecord* truck(int model) const {
    return model >= 0 && model < kTruckMakes ? trucks[model].get() : nullptr;
  }
};

// Builds every record in table order. A truck model the technical data lacks reads its figures
// from the next model it holds; with no technical data at all they read as zero.
std::unique_ptr<Catalogue> build_catalogue();

// The town's catalogue while it exists (the career records read prices through it); null before.
const Catalogue* shop_catalogue();
void set_shop_catalogue(const Catalogue* catalogue);
