// The driver's input of one frame as the keys and axes give it, before it enters the truck.
#pragma once

struct KeyState;

struct DriverInput {
  int accelerate = 0;  // 0, 1, 2 (the second level)
  int brake = 0;       // 0, 1, 2
  float throttle = 0, brakeAxis = 0;
  int left = 0, right = 0, third = 0;
  float steering = 0;
  // Gear command: 0 none, 1 up, -1 down, 10003 up to the end, 10000 down to the end, 10001 both keys.
  int gear = 0;
};

// Digital or analog throttle and steering; gears only with a non-zero mode byte. `fastWord` is
// the physics word that lets accelerate reach its second level.
DriverInput driver_input(const KeyState& keys, int throttleAxisMode, float throttleAxis, int steeringAxisMode,
                         float steeringAxis, int modeByte, int fastWord);
