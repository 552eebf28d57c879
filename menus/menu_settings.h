// The menus' keys of truck.ini: EFFECTS and INSTALL words and numbers, read with their defaults
// and written keeping the rest of the file.
#pragma once

#include <cstdint>
#include <string>

std::string effects_word(const char* key, const char* def);
int32_t effects_long(const char* key, int32_t def);
void put_effects_word(const char* key, const char* value);
void put_effects_long(const char* key, int32_t value);
std::string install_word(const char* key, const char* def);

// 1 when the processor counts as fast for the first-start effects (the MMX bit 8 of the feature
// word, or a family above 5 in its low byte).
int is_fast_cpu(uint32_t features);
// The first start's effect mask: 0x3CD, with the drops, blinding and tyre marks on a fast one.
uint32_t first_start_effects(bool fast);
// Writes the first start's eff, video and control and sets them in the settings store.
void write_first_start_settings(bool fast);

// The video-mode probe cache: one EFFECTS key per display mode (0 works, 1 failed at depth 3,
// 2 failed otherwise, absent not probed). An absent key asks the display once and is written,
// with `pf`; a stored value answers without asking.
struct ProbeAnswer {
  bool works = false;
  int depth = 0;
  int pixelFormat = 2;
};
using ModeQuery = int (*)(int width, int height, int kind, uint32_t flags, int* format, int* depth);
ProbeAnswer probe_video_mode(const char* key, int width, int height, int kind, uint32_t flags, ModeQuery query);
