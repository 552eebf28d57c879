// The settings store: EFFECTS keys with their defaults and the race's own words.
#include "race/game_settings.h"

#include "engine/diagnostics.h"
#include "engine/ini.h"
#include "race/game_text.h"

namespace {

int32_t read_long(const char* path, const char* key, int32_t def) {
  int32_t v = def;
  ini_get_long("EFFECTS", key, def, v, IniSource(path));
  return v;
}

bool read_on(const char* path, const char* key, const char* def) {
  return ini_get_text("EFFECTS", key, def, IniSource(path), 16) == "on";
}

}  // namespace

GameSettings& game_settings() {
  static GameSettings settings;
  return settings;
}

void load_game_settings(GameSettings& s, const char* path, int cres, bool hardware, bool english) {
  s.english = english ? 1 : 0;
  s.eff = uint32_t(read_long(path, "eff", 0));
  s.video = read_long(path, "video", 33);
  s.video = (s.video & ~0xF) | (cres == 1 ? 1 : 2);
  s.hardware = hardware ? 1 : 0;
  s.control = read_long(path, "control", 0);
  s.sfxvol = read_long(path, "sfxvol", 50);
  s.midivol = read_long(path, "midivol", 50);
  s.engvol = read_long(path, "engvol", 50);
  s.skivol = read_long(path, "skivol", 50);
  s.autgb = read_on(path, "autgb", "on") ? 1 : 0;
  s.sens = read_long(path, "sens", 50);
  s.power = read_long(path, "power", 50);
  s.lastp = ini_get_text("EFFECTS", "lastp", game_text(text_default_driver), IniSource(path), 9);
  // "none" names a game's free place: a driver of that name would never be counted in the race.
  // The driver screen refuses the name; here the default driver stands in, and the log says why.
  if (s.lastp.substr(0, s.lastp.find(' ')) == "none") {
    s.lastp = std::string(game_text(text_default_driver)).substr(0, 8);
    warn_log_line("truck.ini: lastp \"none\" names no driver; the default driver's name is used instead");
  }
  int32_t ai = 4;
  ini_get_int("EFFECTS", "aicar", 4, ai, IniSource(path));
  s.aicar = ai;
  s.dollars = read_long(path, "dollars", 30000);
  s.fire = read_on(path, "fire", "off") ? 1 : 0;
  s.pf = read_long(path, "pf", 2);
}

int get_mask_set() {
  const GameSettings& s = game_settings();
  if ((s.video & 0xF) == 1) return 1;
  return s.pf == 3 ? 2 : 3;
}

const char* mask_set_folder(int set) { return set == 1 ? "msk" : set == 2 ? "m15" : "m16"; }

bool is_english() { return game_settings().english != 0; }
