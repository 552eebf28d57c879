// The text configuration the game reads: truck.ini, the technical data (.tch) and net.cfg.
#pragma once
#include <string>
#include <vector>

namespace worldgen {

struct TruckModel;

// File name of the technical data, as truck.ini [CAR] tch_file names it (15 characters at most).
inline constexpr const char* kTechFileName = "truck.tch";

// truck.ini with every section and key the engine reads, at the values the game starts with.
std::string truck_ini_text();
// The technical data: [WHAT], NODES%d, TECH%d and TECH%dL of every truck model, and the loose
// cargo's TECH02%02d sections.
std::string tech_file_text(const std::vector<TruckModel>& trucks);
// The object-sync table of the default world.
std::string net_cfg_text();

}  // namespace worldgen
