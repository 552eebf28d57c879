// CD audio over the platform's disc: the range's end reaches the main thread as the notice that
// either replays the range or calls the menus' callback.
#include "sound/cd_audio.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "engine/diagnostics.h"
#include "platform/cd_audio.h"

namespace {

CdState state;
CdCallback callback = nullptr;
std::unique_ptr<platform::CdDisc> disc;

// The sector of a TMSF position, or -1 when it lies outside the disc.
int32_t sector_of(uint32_t tmsf) {
  const int track = int(tmsf & 0xFF), minute = int(tmsf >> 8 & 0xFF), second = int(tmsf >> 16 & 0xFF),
            frame = int(tmsf >> 24 & 0xFF);
  if (second >= 60 || frame >= platform::cd_frames_per_second) return -1;
  const int32_t start = disc->track_start(track);
  if (start < 0) return -1;
  const int32_t at = start + (minute * 60 + second) * platform::cd_frames_per_second + frame;
  return at <= disc->disc_end() ? at : -1;
}

void range_ended(bool readError) {
  if (!state.playing) return;
  state.playing = false;
  if (readError) {
    // The disc went away or cannot be read: the range ends without the callback.
    warn_log_count("CD audio: a sector could not be read; the music stops at", state.from);
    return;
  }
  if (callback) callback(1, 0);
}

}  // namespace

const CdState& cd_state() { return state; }

int cd_init(void*) { return 0; }

int cd_open(CdCallback cb, const char* drive) {
  // A device still open (perhaps playing) is closed first, not dropped.
  if (state.open) cd_close();
  state.playing = state.open = state.loop = false;
  callback = cb;
  std::snprintf(state.drive, sizeof state.drive, "%s", drive ? drive : "");
  const size_t n = std::strlen(state.drive);
  if (n > 0 && state.drive[n - 1] == '\\') state.drive[n - 1] = 0;
  // A drive letter names the default drive; the environment may name a device or an image.
  const char* over = std::getenv("HAULWAY_CDROM");
  std::string device = over && *over ? over : "";
  if (device.empty() && std::strlen(state.drive) > 2) device = state.drive;
  std::string why;
  disc = platform::CdDisc::open(device, why);
  if (!disc) {
    // The game goes on without music. A disc image or device named and not opened is told, once
    // for each reason (each menu opens the disc again); no drive at all is no fault.
    static std::string told;
    if (!device.empty() && why != told) {
      told = why;
      warn_log_line(("CD audio: no music from " + device + ": " + why).c_str());
    }
    return 1;
  }
  disc->on_end = range_ended;
  disc->set_gain(state.volume / 65535.0);
  state.open = true;
  return 0;
}

int cd_play(uint32_t from, uint32_t to, uint32_t flags) {
  if (!state.open || state.playing) return 0;
  state.from = from;
  state.to = to;
  state.flags = flags;
  state.loop = flags & 1;
  const int32_t a = sector_of(from), b = sector_of(to);
  if (a < 0 || b < 0 || b <= a || !disc->is_audio(int(from & 0xFF))) return 2;
  disc->play(a, b, state.loop);
  state.playing = true;
  return 0;
}

int cd_stop() {
  state.loop = false;
  if (state.open && state.playing) {
    state.playing = false;
    disc->stop();
  }
  return 0;
}

int cd_close() {
  callback = nullptr;
  state.loop = false;
  if (state.open) {
    if (state.playing) cd_stop();
    disc.reset();
  }
  state.playing = state.open = false;
  return 0;
}

int cd_release() { return 0; }

int cd_set_volume(double level) {
  const double l = level < 0 ? 0 : level > 1 ? 1 : level;
  state.volume = uint32_t(0 + (65535 - 0) * (l * 0.999999999));
  if (disc) disc->set_gain(state.volume / 65535.0);
  return 0;
}
