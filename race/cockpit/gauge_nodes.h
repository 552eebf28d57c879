// The nodes a set of 3D gauges turns and switches: two needle spaces with their rest matrices and
// scales, and the gear, automatic, parking and odometer keys (the cab's, or the chase view's dash).
#pragma once

#include "engine/math.h"
#include "race/cockpit/cockpit_gauges.h"

class vrNode;

struct GaugeNodes {
  GaugeNodes(float tacho = 0, float speed = 0) : tachoScale(tacho), speedScale(speed) {}

  vrNode* tachoSpace = nullptr;
  vrNode* speedSpace = nullptr;
  vrNode* gearKey = nullptr;
  vrNode* autoKey = nullptr;
  vrNode* parkKey = nullptr;
  vrNode* kmeterKeys[5] = {};  // "KMeter%dKey": key 4 the first digit, key 0 the last
  T_Matrix tachoBase, speedBase;
  float tachoScale, speedScale;  // needle radians per unit

  // "GearKey", "AvtoKey", "ParkKey" and the odometer keys under `root` (null: anywhere).
  void find_keys(vrNode* root);
  // Needles turned about their spaces' y axes from their rests; keys switched to the readings.
  void pose(float engineSpeed, int speed, int gear, int automatic, int parking, const GaugeDigits& digits) const;
};
