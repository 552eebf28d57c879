// The levels and rates of the truck's engine loops and the brake sound's speed factor.
#pragma once

struct EngineLoops {
  bool full = false;  // "fullSound" plays (in gear)
  float fullLevel = 0, fullRate = 0;
  float idleLevel = 0, idleRate = 0;
};
// Gear index (1 neutral), engine speed r, its scale m and the load t.
EngineLoops engine_loops(int gear, float r, float m, float t);
// The brake sound's factor of the speed value v.
float brake_speed_factor(float v);
