// The one clock of the race rules, in milliseconds: race times, message timing, fireworks and the
// trial's penalty spacing all read it. It is the simulation's time, the one the trucks move by and
// the computer racers stamp their finishes with: a pause (the Pause key, or the window losing the
// focus) stops it with the race, so the player's time counts what the rivals' times count. A test
// may set another.
#pragma once

#include <cstdint>

using RaceClockSource = double (*)();

double race_clock_ms();
// Null restores the simulation's clock.
void set_race_clock(RaceClockSource source);

// A race time in seconds (the difference of two readings of this clock, as the career keeps a
// finish) in whole hundredths, cut from its exact value: the clock counts milliseconds, and such a
// time in binary seconds may lie a hair under its value (488.48 s as 488.47999...), which cutting
// alone would show a hundredth low.
int64_t race_time_hundredths(double seconds);
