// A small catalogue of round prices and a stand-in truck with damage, for the career's, the
// settlement's and the town's tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "race/career/catalogue.h"
#include "race/race_truck.h"
#include "stub_truck.h"

// A catalogue of round prices: truck model m costs 10000 + 1000 m, upgrade bit b costs 100 << b.
class PricedCareer : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int m = 0; m < kTruckMakes; ++m) {
      catalogue_.trucks[m] = std::make_unique<TruckRecord>();
      catalogue_.trucks[m]->code = "T" + std::to_string(m);
      catalogue_.trucks[m]->price = 10000 + 1000 * m;
    }
    for (int b = 0; b < kUpgrades; ++b) {
      catalogue_.upgrades[b] = std::make_unique<UpgradeRecord>();
      catalogue_.upgrades[b]->price = 100 << b;
    }
    set_shop_catalogue(&catalogue_);
  }
  void TearDown() override { set_shop_catalogue(nullptr); }
  Catalogue catalogue_;
};

// A truck standing in for the driver's own in the race: only its damage matters here.
struct DamagedTruck : StubTruck {
  float damage = 0, cargo = 0, repaired = 0;
  float values[40] = {};
  float total_damage() override { return damage; }
  float cargo_damage() const override { return cargo; }
  void repair(float amount) override {
    repaired += amount;
    damage -= amount;
  }
  int damage_values(float* out) override {
    for (int i = 0; i < 40; ++i) out[i] = values[i];
    return 31;
  }
};

