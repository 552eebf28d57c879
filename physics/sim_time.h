// The simulation time the truck model reads: the frame step and the absolute time, in seconds.
#pragma once

#include <cstdint>

// The engine's FrameStep and AbsoluteTime, or the fixed-step clock while fixed stepping is on.
float car_frame_step();
float car_absolute_time();
// The frame the simulation is in: it changes with every frame the engine begins and every tick of
// the fixed-step clock, also when the clock stands (a frame of no length, or no timed application).
uint64_t car_frame_number();

namespace sim_time {
// Fixed stepping: every frame is ms / 1000 s long and the clock advances only through tick(); 0 turns it off.
void set_fixed_step(uint16_t ms);
bool fixed_stepping();
void tick();
void reset_clock(double seconds = 0.0);
}  // namespace sim_time
