// The makes' head lamps in the scene: each lamp node is lit once, whatever the number of makes the
// technical data holds.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "race/participants.h"
#include "scene/names.h"
#include "scene/node_lamp.h"

namespace {

// A tenth make has no lamps of its own: lighting the makes must not light make 8's a second time
// (with the device a lit lamp is raised, so twice would lift it twice as far); nor may lighting them
// again when the race restarts.
TEST(HeadLamps, EveryMakesLampIsLitOnceHoweverManyMakesThereAre) {
  int owner = 0;
  std::vector<std::unique_ptr<vrNodeLamp>> lamps;
  {
    SceneOwnerScope scope(&owner);
    for (int make = 0; make < kLampMakes; ++make) {
      lamps.push_back(std::make_unique<vrNodeLamp>(lamp_node_name(make)));
      scene_register_node(lamp_node_name(make), lamps.back().get());
    }
  }
  HeadLampLight light;
  light.shift.z = 3.0f;
  for (auto& lamp : lamps) lamp->light.position = lamp->loadedPosition = T_Vector(0.0f, 0.0f, 1.0f);
  // The makes' counts alike, each lit twice: a restarted race lights its lamps again.
  for (int makes : {9, 10, 10}) {
    set_head_lamps(makes, true, light);
    for (int make = 0; make < kLampMakes; ++make) {
      EXPECT_FLOAT_EQ(lamps[make]->light.position.z, 4.0f) << makes << " makes, make " << make;
      EXPECT_EQ(lamps[make]->enabled, 1);
    }
  }
  EXPECT_EQ(lamp_node_name(kLampMakes), nullptr);
  EXPECT_EQ(outside_lamp_node_name(kLampMakes), nullptr);
  scene_remove_owner(&owner);
}

}  // namespace
