// The places of the default world: each a layout module that gives the route builder its plan.
#pragma once
#include <string>
#include <vector>

#include "tools/worldgen/routes/route.h"

namespace worldgen {

// The circuit: a loop of about 2.8 km on gently rolling ground, run three laps.
RoutePlan circuit_plan();
// The circuit's run-off barrier: a guard rail 1.4 m high across the line of the start straight,
// west of the first bend (the straight runs west along y = 0), facing the grid.
inline constexpr Vec3 kRunoffBarrier{-116, -2, 0};
inline constexpr double kRunoffBarrierHalfLength = 12.0;
// The run-off before it: level ground over rounds of kRunoffPadRadius about these points, their
// edges blending into the land over kRunoffBlend, kRunoffBelowKerb below the lowest outer kerb beside.
inline constexpr Vec3 kRunoffPads[] = {{-96, 0, 0},   {-96, 8, 0},   {-104, -4, 0}, {-104, 6, 0},
                                       {-112, -8, 0}, {-112, 4, 0}, {-112, 14, 0}};
inline constexpr double kRunoffPadRadius = 8.0;
inline constexpr double kRunoffBlend = 6.0;
inline constexpr double kRunoffBelowKerb = 0.25;
// The trial ground: slalom, ramp and deck, flags to knock over, nine checkpoints.
RoutePlan trial_plan();
// The night city: a harbour town at night.
RoutePlan night_plan();
// The country: farmland, villages, gravel and a ford.
RoutePlan country_plan();
// The mountain pass: a gorge, hairpins and a summit.
RoutePlan mountain_plan();

// A place's files: "<folder>/<scene>.b3d" and ".res" for 8-bit software rendering, "2.b3d" and
// "2.res" for the other renderers, "3.res" for the accelerated one.
struct Place {
    const char* scene;  // "circ"
    RoutePlan (*plan)();
};
const std::vector<Place>& places();
// The town between races ("menu3d"): its gates start the races, its shops sell trucks,
// upgrades and cargo. It is no race route: its files are written beside the places'.
RoutePlan town_plan();
const Place& town_place();
// The names the town's boards show, in the game's words of either language, one board sheet
// band each: the five race gates (trial, circuit, night city, country, mountain), then the truck
// dealer, the upgrade garage and the market.
enum TownSign { kSignTrial, kSignCircuit, kSignNight, kSignCountry, kSignMountain, kSignTrucks, kSignUpgrades, kSignMarket };
const std::vector<std::string>& town_sign_names(bool english);

}  // namespace worldgen
