// Real and virtual engine clocks.
#include "platform/clock.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>
#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

#include "platform/audio_queue.h"
#include "platform/backend.h"
#include "platform/lockstep.h"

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

#if defined(__x86_64__) || defined(__i386__)
namespace {
// The cycle counter against the system clock. The scale between them is measured over all the
// time since the first reading, afresh whenever the counter has run as far again as at the last
// measurement (so ever more rarely and more exactly, and at least every 2^32 counts); readings
// go on from where the last scale left them, so a new scale never makes the stopwatch jump.
struct CycleScale {
  bool started = false;
  uint64_t count0 = 0, next = 0;
  steady::time_point time0;
  uint64_t base_count = 0;
  double base_us = 0.0;
  double us_per_count = 1.0 / 3000.0;
};
CycleScale scale;

double reading(uint64_t now) { return scale.base_us + double(int64_t(now - scale.base_count)) * scale.us_per_count; }

void rescale(uint64_t now) {
  const steady::time_point t = steady::now();
  if (!scale.started || now < scale.base_count) {  // first reading, or a counter that went back
    const bool first = !scale.started;
    const double at = scale.started ? scale.base_us : 0.0, per = scale.us_per_count;
    scale = CycleScale{};
    scale.started = true;
    scale.us_per_count = per;
    scale.count0 = scale.base_count = now;
    scale.time0 = t;
    scale.base_us = at;
    if (first) {
      // A first scale over a fifth of a millisecond, so that early readings are near right too.
      steady::time_point t1;
      do t1 = steady::now();
      while (t1 - t < std::chrono::microseconds(200));
      const uint64_t counted = __rdtsc() - now;
      if (counted > 0) scale.us_per_count = std::chrono::duration<double, std::micro>(t1 - t).count() / double(counted);
    }
    scale.next = now + 3'000'000;
    return;
  }
  scale.base_us = reading(now);
  scale.base_count = now;
  const uint64_t counted = now - scale.count0;
  const double us = std::chrono::duration<double, std::micro>(t - scale.time0).count();
  if (us > 0.0) scale.us_per_count = us / double(counted);
  scale.next = now + std::min<uint64_t>(std::max<uint64_t>(counted, 3'000'000), uint64_t{1} << 32);
}
}  // namespace

double stopwatch_us() {
  if (headless()) return virtual_now * 1000.0;
  const uint64_t now = __rdtsc();
  if (!scale.started || now >= scale.next || now < scale.base_count) rescale(now);
  return reading(now);
}
#else
double stopwatch_us() { return clock_ms() * 1000.0; }
#endif

void sleep_ms(double ms) {
  if (ms <= 0) return;
  if (headless()) {
    advance_virtual_clock(ms);
    return;
  }
  std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(ms));
}

namespace {
// While paced, the virtual clock runs no faster than wall time from the moment pacing began.
bool paced = false;
steady::time_point pace_wall;
double pace_virtual = 0.0;
// The paced time of all this station's sessions before the current one.
double paced_before = 0.0;

void wait_for_wall_time() {
  const double ahead = (virtual_now - pace_virtual) -
                       std::chrono::duration<double, std::milli>(steady::now() - pace_wall).count();
  if (ahead > 0) std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(std::min(ahead, 1000.0)));
}

}  // namespace

void pace_virtual_clock(bool on) {
  if (paced) paced_before += virtual_now - pace_virtual;
  paced = on;
  pace_wall = steady::now();
  pace_virtual = virtual_now;
  Lockstep::lockstep().publish(on, paced_before);
}

void advance_virtual_clock(double ms) {
  virtual_now += ms;
  if (paced) {
    wait_for_wall_time();
    Lockstep& l = Lockstep::lockstep();
    if (l.on) {
      const double mine = paced_before + (virtual_now - pace_virtual);
      l.publish(true, mine);
      l.wait_for_peers(mine);
    }
  }
  // The headless audio device plays the time that passed.
  detail::headless_audio_advance(ms);
}
void set_virtual_clock(double ms) { virtual_now = ms; }

}  // namespace platform
