// Fuzzes what a race scene receives: the input after two option bytes is a packet, walked record by
// record through the scene's tables (entries of every kind), the announcements and removals of
// networked objects, the boxes' and trucks' messages and the race's messages. The first byte plays
// it as a replay (bit 0) and with interpolation (bit 1), the second is the interpolation's t.
#include "fuzz/fuzz_net_scene.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::NetScene& f = fuzz::net_scene();
  if (size < 2) return 0;
  f.reset();
  f.set_replaying(data[0] & 1);
  fuzz::run([&] { f.scene.process_bytes(data + 2, size - 2, (data[0] & 2) != 0, data[1] / 255.0); });
  f.check();
  return 0;
}
