// Real and virtual engine clocks.
#include "platform/clock.h"

#include <chrono>
#include <thread>

#include "platform/audio_queue.h"
#include "platform/backend.h"

namespace platform {
namespace {
using steady = std::chrono::steady_clock;
// Taken during static initialisation, so "process start" is before main().
const steady::time_point process_start = steady::now();
double virtual_now = 0.0;
}  // namespace

double clock_ms() {
  if (headless()) return virtual_now;
  return std::chrono::duration<double, std::milli>(steady::now() - process_start).count();
}

void sleep_ms(double ms) {
  if (ms <= 0) return;
  if (headless()) {
    advance_virtual_clock(ms);
    return;
  }
  std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(ms));
}

void advance_virtual_clock(double ms) {
  virtual_now += ms;
  // The headless audio device plays the time that passed.
  detail::headless_audio_advance(ms);
}
void set_virtual_clock(double ms) { virtual_now = ms; }

}  // namespace platform
