// Fuzzes the recovery-point records of the scene's test nodes: the first word is the record's
// value (set x 10 + count), the second its claimed length in 4-byte units, the rest its data.
#include <cstring>
#include <vector>

#include "race/recovery_points.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  uint32_t value, claimed;
  std::memcpy(&value, data, 4);
  std::memcpy(&claimed, data + 4, 4);
  // The words present; a claimed length beyond them is what the record must not believe.
  std::vector<uint32_t> words((size - 8) / 4);
  if (!words.empty()) std::memcpy(words.data(), data + 8, words.size() * 4);
  const size_t count = claimed <= words.size() ? claimed : words.size();
  RecoveryPoints r;
  char name[33];
  take_recovery_record(r, value, words.data(), count, T_Vector(1, 2, 3), name);
  if (r.count < 0 || r.count > 9 || std::strlen(name) > 32) __builtin_trap();
  return 0;
}
