// Fuzzes the CD music's disc image: a cue sheet and the BIN file it names (split at "BIN!"), opened
// as HAULWAY_CDROM names it, every track asked for, and a range played and stopped. The first eight
// bytes are the range's two positions (TMSF, as the game asks), played for a tenth of a second
// on the headless device. A sheet the library cannot read
// leaves the game silent, never stopped.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_common.h"
#include "platform/audio_queue.h"
#include "platform/backend.h"
#include "platform/cd_audio.h"
#include "sound/cd_audio.h"

// The disc library's sheet parser loses a few bytes of a sheet it refuses (its own fault, not the
// game's, which opens the disc once), and hands back nothing to free them by.
extern "C" const char* __lsan_default_suppressions() { return "leak:libcdio.so\n"; }

// Such an input ends with more allocations than frees, which libFuzzer answers by running it again
// and then a whole leak check, suppressed but costing many times the input itself. The per-input
// check is off unless the command line says otherwise: the leak check at the end of the run still
// reports anything the game's own code loses.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  static std::vector<char*> args(*argv, *argv + *argc);
  for (char* a : args)
    if (std::strncmp(a, "-detect_leaks=", 14) == 0) return 0;
  static char noPerInputCheck[] = "-detect_leaks=0";
  args.insert(args.begin() + 1, noPerInputCheck);
  args.push_back(nullptr);
  *argc = int(args.size()) - 1;
  *argv = args.data();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::init();
  if (size < 8) return 0;
  uint32_t from, to;
  std::memcpy(&from, data, 4);
  std::memcpy(&to, data + 4, 4);
  const fuzz::Split parts = fuzz::split_at(data + 8, size - 8, "BIN!");
  fuzz::put_file("music.cue", parts.first);
  fuzz::put_file("music.bin", parts.second);
  setenv("HAULWAY_CDROM", "music.cue", 1);
  // The headless device: the range's sectors are read as its clock moves on.
  platform::set_backend(platform::Backend::headless);

  std::string error;
  if (auto disc = platform::CdDisc::open("music.cue", error)) {
    FUZZ_EXPECT(disc->first_track() >= 1 && disc->last_track() <= 99 && disc->first_track() <= disc->last_track());
    for (int t = disc->first_track() - 1; t <= disc->last_track() + 1; ++t) {
      disc->is_audio(t);
      const int32_t start = disc->track_start(t);
      FUZZ_EXPECT(start >= -1);
    }
    FUZZ_EXPECT(disc->disc_end() > 0);
  } else {
    FUZZ_EXPECT(!error.empty());
  }
  if (cd_open(nullptr, "D:") == 0) {
    FUZZ_EXPECT(cd_state().open);
    const int played = cd_play(from, to, 0);
    FUZZ_EXPECT(played == 0 || played == 2);
    platform::detail::headless_audio_advance(100.0);
    cd_stop();
  }
  cd_close();
  return 0;
}
