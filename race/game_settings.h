// The settings store: the menus' settings of truck.ini's EFFECTS section and the words that describe
// the race being set up (mode, weather, kind of game, grid slot, rivals), read by every scene.
#pragma once

#include <cstdint>
#include <string>

// Race modes.
enum RaceMode : int32_t {
  race_trial = 401,
  race_circuit = 402,
  race_night_city = 403,
  race_country = 404,
  race_mountain = 405,
};

// Kinds of game.
enum GameKind : int32_t { game_single = 0, game_server = 1, game_client = 2 };

// Effect switches of the `eff` mask.
enum EffectBit : uint32_t {
  eff_shadows = 0x01,
  eff_drops = 0x02,
  eff_lightning = 0x08,
  eff_blinding = 0x10,
  eff_tyre_marks = 0x20,
  eff_exhaust = 0x40,
  eff_vapour = 0x100,
  eff_vehicle_option = 0x200,
};

struct GameSettings {
  // EFFECTS.
  uint32_t eff = 0;
  int32_t video = 33;  // low four bits: 1 8-bit software, 2 other software depths
  int32_t control = 0;
  int32_t sfxvol = 50, midivol = 50, engvol = 50, skivol = 50;
  int32_t autgb = 1;
  int32_t sens = 50, power = 50;
  std::string lastp;  // up to 8 characters; the default driver's name when absent
  int32_t aicar = 4;
  int32_t dollars = 30000;
  int32_t fire = 0;
  int32_t pf = 2;

  // The race being set up.
  int32_t raceMode = race_circuit;
  int32_t weather = 0;  // the race setting: 1 rain
  int32_t night = 0;
  int32_t gameKind = game_single;
  int32_t playerSlot = 0;
  int32_t truckChoice = 0;
  int32_t computerRacers = 0;
  int32_t firstComputer = 1;
  int32_t gearboxChoice = 0;  // 0: automatic gearbox for the computer racers
  int32_t lamps = 0;
  int32_t hardware = 0;
  int32_t english = 0;
  int32_t cameraMode = 0;
  int32_t recording = 0;
  int32_t overlayWords[4] = {};  // the overlay's panels: help, standings, truck, map
  int32_t finishShown = 0;       // the own finish notice was posted this race
  int32_t route = 0;             // the route of the race being set up
  int32_t raceVariant = 0;       // the race setting that raises the pay
  int32_t videoMode = 0;         // bits 4-7: the resolution code
  int32_t raceWords[5] = {};
  // Stations of a network game: this one's index among their count.
  int32_t stationCount = 1, stationIndex = 0;
};

// The one settings store of the program.
GameSettings& game_settings();

// Reads the EFFECTS keys (defaults where absent); the colour mode follows the display opened
// (cres 1 is the 8-bit software mode) and the language the game's.
void load_game_settings(GameSettings& s, const char* iniPath, int cres, bool hardware, bool english);

// The picture set to load: 1 the 8-bit "msk" set, 2 the 15-bit "m15" set, 3 the 16-bit "m16" set.
int get_mask_set();
// The folder of a picture set ("msk", "m15", "m16").
const char* mask_set_folder(int set);
// True when the English texts are chosen.
bool is_english();
// The road condition of the race being set up: a rainy race is driven on a wet road.
inline bool road_is_wet(const GameSettings& s) { return s.weather != 0; }
