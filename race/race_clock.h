// The one clock of the race rules, in milliseconds: race times, message timing, fireworks and the
// trial's penalty spacing all read it. The engine clock unless a test (or a replay) sets another.
#pragma once

using RaceClockSource = double (*)();

double race_clock_ms();
// Null restores the engine clock.
void set_race_clock(RaceClockSource source);
