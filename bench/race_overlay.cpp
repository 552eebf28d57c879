// The in-race overlay of one frame at 800x600 in 8 bits: the truck and cargo panel of a driver
// with three cargo lines and a race message in the banner.
#include <benchmark/benchmark.h>

#include <memory>

#include "display/font.h"
#include "display/surface.h"
#include "race/career/career.h"
#include "race/career/catalogue.h"
#include "race/game_settings.h"
#include "race/cockpit/mess.h"
#include "race/cockpit/overlay.h"

namespace {

// A fixed 8x8 font whose glyphs are half set, so that drawing costs what a real font costs.
ibFont make_font() {
  ibFont font;
  font.first = 32;
  font.last = 127;
  font.glyphHeight = 8;
  font.cellWidth = 8;
  font.glyphBits.assign(size_t(font.last - font.first + 1) * 8, 0x55);
  return font;
}

void BM_RaceOverlayTruckPanelAndMessage(benchmark::State& state) {
  game_settings().english = 1;
  ibSurface surface(800, 600, 1, 0);
  const ibFont font = make_font();
  auto catalogue = std::make_unique<Catalogue>();
  for (int b = 0; b < kUpgrades; ++b) {
    catalogue->upgrades[b] = std::make_unique<UpgradeRecord>();
    catalogue->upgrades[b]->code = "FE";
    catalogue->upgrades[b]->price = 1000;
  }
  catalogue->trucks[0] = std::make_unique<TruckRecord>();
  catalogue->trucks[0]->price = 40000;
  set_shop_catalogue(catalogue.get());
  GoodsRecord goods[3] = {{"Toys", "SOFT TOYS", 84, 1.2, 1.0, 208},
                          {"Glass", "MIRRORS", 40, 0.3, 0.4, 500},
                          {"Food", "CHEESE", 20, 0.1, 0.8, 90}};
  CareerGame game;
  CareerPlayer* own = game.add_player("DRIVER", 0);
  own->upgrades = 0x55;
  own->cargo = {{&goods[0], 20}, {&goods[1], 10}, {&goods[2], 30}};
  own->cargoDamage = 0.2;
  overlay_town().raceStartAssets = 80000;
  init_hud_colours(&surface);
  Mess messages(nullptr);
  messages.post(11, 300);
  for (auto _ : state) {
    draw_truck_panel(&surface, &font, 600, game);
    messages.draw(&surface, &font, 800, 600);
    benchmark::DoNotOptimize(surface.page());
  }
  set_shop_catalogue(nullptr);
  overlay_town().raceStartAssets = 0;
}
BENCHMARK(BM_RaceOverlayTruckPanelAndMessage)->Unit(benchmark::kMicrosecond);

}  // namespace
