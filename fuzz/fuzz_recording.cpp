// Fuzzes a race recording: the input is the file "tr.tr", read as the replay scene reads it and, when
// it names a race, played to its end on the network fixture (at normal speed, or paused and stepped
// forward and back when its size is odd), then once more from the start as a second replay does.
#include <algorithm>
#include <cstdio>

#include "fuzz/fuzz_net_scene.h"
#include "race/replay_scene.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::NetScene& f = fuzz::net_scene();
  f.reset();
  fuzz::put_file("tr.tr", data, size);
  int32_t header = 0;
  history::Reader records;
  if (!read_recording("tr.tr", header, records)) return 0;
  int32_t mode = 0, setting = 0;
  FUZZ_EXPECT(read_recording_header(header, mode, setting));
  NetAppl& scene = f.scene;
  fuzz::run([&] {
    const bool stepped = size & 1;
    for (int pass = 0; pass < 2; ++pass) {
      // Each pass opens the file again, as each start of a replay does.
      if (pass && !read_recording("tr.tr", header, records)) return;
      if (!scene.history_open_replay(std::move(records))) return;
      scene.replayPosition = 0.0;
      scene.frameLength = 0.02;
      scene.replaySpeed = stepped ? 0.0 : 1.0;
      // The ticks are bounded by the records (recorded times may lie far apart).
      const size_t ticks = std::min<size_t>(scene.history_reader().count(), 400) + 4;
      for (size_t t = 0; t < ticks && scene.replaying(); ++t) {
        if (stepped) scene.stepRequest = (t % 4 == 3) ? -1 : 1;
        scene.absoluteTime += scene.frameLength;
        scene.net_tick();
        f.check();
      }
    }
  });
  f.check();
  return 0;
}
