// The text configuration the game reads: truck.ini, the technical data (.tch) and net.cfg.
#pragma once
#include <string>

namespace worldgen {

struct TruckModel;

// File name of the technical data, as truck.ini [CAR] tch_file names it (15 characters at most).
inline constexpr const char* kTechFileName = "truck.tch";

// truck.ini with every section and key the engine reads, at the values the game starts with.
std::string truck_ini_text();
// The technical data of the truck models: [WHAT], NODES1, TECH1 and TECH1L.
std::string tech_file_text(const TruckModel& truck);
// The object-sync table of the default world.
std::string net_cfg_text();

}  // namespace worldgen
