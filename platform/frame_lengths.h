// The lengths of the headless back-end's frames: even by default, or uneven as a window's are.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// A seeded pattern of frame lengths as a window gives them: a long first frame (a window's first
// frame after loading draws everything for the first time) and then lengths spread between two
// bounds. The same setting gives the same lengths, so a headless run stays repeatable.
class FrameLengths {
 public:
  // "<first>:<min>-<max>[:<seed>]" in milliseconds, e.g. "400:10-60:7"; an empty text is the even
  // clock. False (and `error` says why) for anything else.
  bool parse(const std::string& text, std::string& error);
  bool uneven() const { return uneven_; }
  // The length of the next frame in milliseconds; `even_ms` while the setting is off.
  double next(double even_ms);

 private:
  bool uneven_ = false;
  bool first_taken_ = false;
  double first_ms_ = 0, min_ms_ = 0, max_ms_ = 0;
  uint32_t state_ = 1;
};

}  // namespace platform
