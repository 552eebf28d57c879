// The engine clock: milliseconds since process start, real or virtual (headless back-end).
#pragma once

namespace platform {

// Milliseconds since process start. Under the headless back-end this is a virtual clock that
// moves only when the run says so: each timer tick of the message loop advances it 20 ms, each
// finished frame advances it by virtual_frame_ms, and sleep_ms advances it instead of waiting.
// The headless audio device plays whatever time the virtual clock moves on by.
double clock_ms();

// Waits (real back-end) or advances the virtual clock (headless).
void sleep_ms(double ms);

// The virtual clock, for the headless back-end and the tests.
constexpr double virtual_tick_ms = 20.0;
constexpr double virtual_frame_ms = 20.0;
void advance_virtual_clock(double ms);
void set_virtual_clock(double ms);

}  // namespace platform
