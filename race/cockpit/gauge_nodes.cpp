// The 3D gauges' nodes: found by name and posed for the truck's readings.
#include "race/cockpit/gauge_nodes.h"

#include <cstdio>
#include <cstdlib>

#include "engine/name_registry.h"
#include "scene/node_access.h"

// Run this before pose, which skips keys that are null. The needle spaces and their rest matrices
// are not set here; the owner fills them.
void GaugeNodes::find_keys(vrNode* root) {
  gearKey = static_cast<vrNode*>(findObject(root, "GearKey"));
  autoKey = static_cast<vrNode*>(findObject(root, "AvtoKey"));
  parkKey = static_cast<vrNode*>(findObject(root, "ParkKey"));
  for (int i = 0; i < 5; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "KMeter%dKey", i);
    kmeterKeys[i] = static_cast<vrNode*>(findObject(root, name));
  }
}

void GaugeNodes::pose(float engineSpeed, int speed, int gear, int automatic, int parking,
                      const GaugeDigits& digits) const {
  T_Matrix ry;
  if (tachoSpace) {
    // Each pose turns the stored rest matrix rather than the node's current one, so the angle
    // never accumulates from frame to frame.
    T_Matrix::rotation_y(ry, engineSpeed * tachoScale);
    ReplaceSpace(tachoSpace, ry * tachoBase, 0);
  }
  if (speedSpace) {
    T_Matrix::rotation_y(ry, float(std::abs(speed)) * speedScale);
    ReplaceSpace(speedSpace, ry * speedBase, 0);
  }
  if (gearKey) SetCaseSwitchUnchecked(gearKey, gear);
  // This switch is inverted: case 0 stands for automatic, case 1 for manual.
  if (autoKey) SetCaseSwitchUnchecked(autoKey, automatic ? 0 : 1);
  if (parkKey) SetCaseSwitchUnchecked(parkKey, parking);
  // The order is reversed: odometer[0], the 100000s, goes to key 4 and odometer[4] to key 0.
  for (int i = 0; i < 5; ++i)
    if (kmeterKeys[4 - i]) SetCaseSwitch(kmeterKeys[4 - i], digits.odometer[i]);
}
