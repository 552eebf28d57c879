// The engine clock: milliseconds since process start, real or virtual (headless back-end).
#pragma once

namespace platform {

// Milliseconds since process start. Under the headless back-end this is a virtual clock that
// moves only when the run says so: each timer tick of the message loop advances it 20 ms, each
// finished frame advances it by virtual_frame_ms, and sleep_ms advances it instead of waiting.
// The headless audio device plays whatever time the virtual clock moves on by.
double clock_ms();

// Microseconds on the same clock, for timing many short pieces of work (each polygon's fill):
// read from the processor's cycle counter where it has one, which costs a few cycles instead of
// a system clock call, and scaled to the system clock, which it is compared with now and then.
// Under the headless back-end it is the virtual clock, so that headless runs stay repeatable.
double stopwatch_us();

// Waits (real back-end) or advances the virtual clock (headless).
void sleep_ms(double ms);

// The virtual clock, for the headless back-end and the tests.
constexpr double virtual_tick_ms = 20.0;
constexpr double virtual_frame_ms = 20.0;
void advance_virtual_clock(double ms);
void set_virtual_clock(double ms);
// A headless station in a network session runs its virtual clock no faster than wall time, so that
// the frame-numbered scripts of stations in separate processes line up; the transport turns this
// on when a session opens and off when it closes.
void pace_virtual_clock(bool on);

}  // namespace platform
