// Fuzzes the FLIC player: a file and its index cache (split at "IDX!"), opened at a picture size
// chosen by the first byte, then every frame decoded in order and the first one again.
#include <cstdio>

#include "fuzz/fuzz_common.h"
#include "sound/flick.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  fuzz::run([&] {
    const fuzz::Split parts = fuzz::split_at(data + 1, size - 1, "IDX!");
    fuzz::put_file("anim.flc", parts.first);
    if (parts.found)
      fuzz::put_file("anim.idx", parts.second);
    else
      std::remove("anim.idx");
    const int width = 1 + (data[0] & 0x0F) * 5, height = 1 + (data[0] >> 4) * 4;
    Flick flick("anim.flc", width, height);
    const int frames = std::min(flick.frame_count(), 200);
    for (int i = 0; i < frames; ++i) FUZZ_EXPECT(flick.go_to_frame(i) != 2);
    flick.go_to_frame(0);
    FUZZ_EXPECT(flick.go_to_frame(frames) == 2 || frames < flick.frame_count());
  });
  return 0;
}
