// The menus' keys of truck.ini.
#include "menus/menu_settings.h"

#include "engine/ini.h"
#include "engine/sys_appl.h"
#include "platform/profile.h"
#include "race/game_settings.h"

namespace {

// Reads and writes the menus' settings in the application's ini file, or in truck.ini of the
// current folder while there is no application. The small readers and writers serve the two larger
// jobs: storing the first start's choices, and remembering the result of a video-mode probe so
// that the display is asked once per key.
const char* ini_path() {
  vrSysAppl* app = sys_appl();
  return app ? app->iniPath.c_str() : ".\\truck.ini";
}

}  // namespace

std::string effects_word(const char* key, const char* def) {
  return ini_get_text("EFFECTS", key, def, IniSource(ini_path()), 100);
}

int32_t effects_long(const char* key, int32_t def) {
  int32_t v = def;
  ini_get_long("EFFECTS", key, def, v, IniSource(ini_path()));
  return v;
}

void put_effects_word(const char* key, const char* value) {
  platform::profile_write_string("EFFECTS", key, value, ini_path());
}

void put_effects_long(const char* key, int32_t value) { ini_put_long("EFFECTS", key, value, ini_path()); }

std::string install_word(const char* key, const char* def) {
  return ini_get_text("INSTALL", key, def, IniSource(ini_path()), 100);
}

int is_fast_cpu(uint32_t features) { return (features & 0x100) || (features & 0xFF) > 5 ? 1 : 0; }

// The three extra bits add 0x32, so a fast processor gets 0x3FF.
uint32_t first_start_effects(bool fast) { return fast ? 0x3CD | 0x10 | 0x02 | 0x20 : 0x3CD; }

void write_first_start_settings(bool fast) {
  GameSettings& s = game_settings();
  s.eff = first_start_effects(fast);
  put_effects_long("eff", int32_t(s.eff));
  // The size radio: medium (640) on a fast processor, small otherwise; software renderer.
  const int32_t video = fast ? 33 : 17;
  // The store takes the size bits from the new value and keeps its own low four: 33 (0x21) over a
  // held 0x13 gives 0x23, while the file gets 33 itself.
  s.video = (video & ~0xF) | (s.video & 0xF);
  put_effects_long("video", video);
  s.control = 0;
  put_effects_long("control", 0);
}

ProbeAnswer probe_video_mode(const char* key, int width, int height, int kind, uint32_t flags, ModeQuery query) {
  ProbeAnswer a;
  // -1 stands for an absent key, so it must not be used as a stored result.
  const int32_t stored = effects_long(key, -1);
  if (stored == -1) {
    int format = 2, depth = 0;
    a.works = query && query(width, height, kind, flags | 0x8000, &format, &depth) != 0;
    a.depth = depth;
    // A missing query counts as a failure with depth 0 and is stored as 2.
    put_effects_long(key, a.works ? 0 : depth == 3 ? 1 : 2);
    a.pixelFormat = format;
    put_effects_long("pf", format);
  } else if (stored == 0) {
    a.works = true;
    a.pixelFormat = effects_long("pf", 2);
  } else if (stored == 1) {
    a.depth = 3;
  } else if (stored == 2) {
    // The file keeps only the kind of failure, so every stored 2 answers with depth 5, whatever
    // depth the probe first reported.
    a.depth = 5;
  }
  return a;
}
