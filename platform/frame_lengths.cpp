// The headless back-end's frame lengths, even or in a window's uneven pattern.
#include "platform/frame_lengths.h"

#include <cerrno>
#include <cstdlib>

namespace platform {
namespace {
// Longer than this a frame is a stall, not a frame: the engine clamps its step far below it.
constexpr double kLongestMs = 10000.0;

// A whole or decimal number of milliseconds from 0 to kLongestMs at `p`, moved past it.
bool read_ms(const char*& p, double& out) {
  if (*p < '0' || *p > '9') return false;
  char* end = nullptr;
  errno = 0;
  out = std::strtod(p, &end);
  if (errno || end == p || !(out >= 0.0 && out <= kLongestMs)) return false;
  p = end;
  return true;
}
}  // namespace

bool FrameLengths::parse(const std::string& text, std::string& error) {
  *this = FrameLengths{};
  if (text.empty()) return true;
  const char* p = text.c_str();
  double first = 0, lo = 0, hi = 0;
  bool ok = read_ms(p, first) && *p++ == ':' && read_ms(p, lo) && *p++ == '-' && read_ms(p, hi) && lo > 0 &&
            lo <= hi;
  unsigned long seed = 1;
  if (ok && *p == ':') {
    ++p;
    char* end = nullptr;
    errno = 0;
    seed = *p >= '0' && *p <= '9' ? std::strtoul(p, &end, 10) : 0;
    ok = end && end != p && !errno && seed <= 0xffffffffUL;
    if (ok) p = end;
  }
  if (!ok || *p) {
    error = "\"" + text + "\" is not <first ms>:<least ms>-<most ms>[:<seed>], e.g. 400:10-60:7";
    return false;
  }
  uneven_ = true;
  first_ms_ = first;
  min_ms_ = lo;
  max_ms_ = hi;
  state_ = uint32_t(seed) ? uint32_t(seed) : 1;
  return true;
}

double FrameLengths::next(double even_ms) {
  if (!uneven_) return even_ms;
  if (!first_taken_) {
    first_taken_ = true;
    return first_ms_;
  }
  // xorshift32: repeatable everywhere, which the C library's rand() is not.
  state_ ^= state_ << 13;
  state_ ^= state_ >> 17;
  state_ ^= state_ << 5;
  return min_ms_ + (max_ms_ - min_ms_) * double(state_) / 4294967295.0;
}

}  // namespace platform
