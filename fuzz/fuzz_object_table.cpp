// Fuzzes the object table file ("net.cfg") as a scene reads it when it starts: the input is the file,
// its lines naming the fixture's nodes or none. Every entry made lies within the identifiers records
// carry, at most one a line; then the table's sent poses go out and come back in through the
// scene's receiver, as a station's own would from another.
#include <cstdio>

#include "fuzz/fuzz_net_scene.h"
#include "race/net/object_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::NetScene& f = fuzz::net_scene();
  f.scene.recvTable.clear();
  f.scene.sendTable.clear();
  fuzz::put_file("net.cfg", data, size);
  // Lines end as the reader ends them: at a line feed, a carriage return or the two together. A zero
  // byte ends a line's words, not the line.
  size_t lines = 1;
  for (size_t i = 0; i < size; ++i)
    if (data[i] == '\n' || (data[i] == '\r' && !(i + 1 < size && data[i + 1] == '\n'))) ++lines;
  const int made = read_object_table(f.scene, "net.cfg");
  FUZZ_EXPECT(made >= 0 && size_t(made) <= lines);
  for (const auto& e : f.scene.sendTable.entries()) FUZZ_EXPECT(e->id <= 32767);
  std::vector<std::vector<uint8_t>> sent;
  f.scene.sendTable.send_all([&](const packet& p) { sent.emplace_back(p.data(), p.data() + p.byteCount()); });
  for (const auto& bytes : sent) f.scene.process_bytes(bytes.data(), bytes.size());
  f.check();
  f.scene.sendTable.clear();
  f.reset();
  return 0;
}
