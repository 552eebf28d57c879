// The trucks' shadows and the weather's pictures when the race draws through the OpenGL device:
// each truck's shadow stands in its driver's slot of the shadow set and follows the truck, the
// backdrop and sky pictures are paged in, the race's cab goes with the race, and the dealer's new
// truck gets a new set with its shadow.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "../race/race_fixture.h"
#include "town_hooks.h"
#include "display/device.h"
#include "display/gl_device.h"
#include "display/surface.h"
#include "engine/name_registry.h"
#include "menus/race_start.h"
#include "menus/town_menu.h"
#include "race/cockpit/cab_channel.h"
#include "race/career/career.h"
#include "race/front_end.h"
#include "race/town_scene.h"
#include "scene/node.h"
#include "scene/overlay.h"
#include "vehicle/vehicle.h"
#include "world/effects/shadow_set.h"

namespace {

class DeviceShadows : public RaceFixture {
 protected:
  void SetUp() override {
    RaceFixture::SetUp();
    setenv("GALLIUM_DRIVER", "llvmpipe", 1);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    install_gl_device();
    set_ini_keys({"d3d=on", "cres=2"});
    hook_the_town();
  }
  void TearDown() override {
    front_end_hooks() = FrontEndHooks{};
    app.reset();
    close_display();
    display_device() = DisplayDevice{};
    RaceFixture::TearDown();
  }
  // From the cab the own truck draws no body and no shadow: the chase camera shows it.
  static void chase_view() {
    _Viewer* viewer = current_viewer();
    ASSERT_NE(viewer, nullptr);
    if (viewer->cameraMode == camera_cab) viewer->toggle_camera(false);
  }
  // The slot's shadow: made, and placed under the truck (its space's position within 2 m of it).
  static void expect_shadow_under(const _Vehicle& truck) {
    ShadowSystem* set = shadow_system();
    ASSERT_NE(set, nullptr);
    const int slot = truck.setup.driverSlot;
    ASSERT_LT(slot, set->slotCount);
    ASSERT_NE(set->calls[size_t(slot)], nullptr) << "slot " << slot;
    EXPECT_NE(set->calls[size_t(slot)]->called, nullptr);
    T_Matrix placed;
    set->spaces[size_t(slot)]->getMatrix(placed);
    const T_Vector d = placed.row[3] - truck.matrix.row[3];
    EXPECT_LT(std::hypot(d.x, d.y), 2.0f) << "slot " << slot;
  }
};

}  // namespace

TEST_F(DeviceShadows, EachTrucksShadowFollowsItInItsDriversSlot) {
  start();
  ASSERT_TRUE(app->rootWindow->surface->surface()->is_hardware());
  chase_view();
  for (int i = 0; i < 40; ++i) frame();
  ShadowSystem* set = shadow_system();
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->slotCount, 100);
  int trucks = 0;
  for (_Vehicle* v = _Vehicle::first(); v; v = v->next_vehicle(), ++trucks) expect_shadow_under(*v);
  EXPECT_GT(trucks, 1);
  auto* backdrop = static_cast<OverlayItem*>(findCluster("fon_cl"));
  ASSERT_NE(backdrop, nullptr);
  EXPECT_TRUE(backdrop->resident());
  auto* sky = static_cast<OverlayItem*>(findCluster("sky_dn1_cl"));
  ASSERT_NE(sky, nullptr);
  EXPECT_TRUE(sky->resident());

  // The town: the race's cab and dashboard went with the race; the dealer's new truck stands where
  // the old one stood, with its shadow.
  ASSERT_NE(cab_channel(), nullptr);
  ASSERT_NE(cab_channel()->holder, nullptr);
  race_to_menu_scene();
  for (int i = 0; i < 5; ++i) frame();
  MenuAppl* town = app->menuScene;
  ASSERT_EQ(app->currentApp, town);
  EXPECT_EQ(cab_channel()->holder, nullptr);
  EXPECT_EQ(cab_channel()->panel, nullptr);
  CareerGame& game = *current_game();
  game.players[game.ownIndex].money = 500000;
  town->town.confirmKey = 1;
  town->on_zone(777, 3);
  town->town.confirmKey = 0;
  // The town's shadows are made again for the new truck (the new system may take the old one's
  // freed address, so only what it draws tells): the shadow lies under the truck bought.
  ASSERT_NE(shadow_system(), nullptr);
  chase_view();
  for (int i = 0; i < 5; ++i) frame();
  auto* bought = dynamic_cast<_Vehicle*>(current_viewer()->vehicle);
  ASSERT_NE(bought, nullptr);
  EXPECT_EQ(bought->techIndex, usable_truck_model(3));
  expect_shadow_under(*bought);
}
