// What stands in a drawing chunk is drawn over the chunk: the circuit's quick race, Up held from
// the grid into the run-off barrier beyond the first bend, seen by the chase camera from the road.
// The barrier's chunk has its centre on the run-off, nearer the camera than the truck: sorted by
// that centre alone, the chunk (the barrier, the run-off's ground) was drawn after the truck and
// over its lower body. Back to front the truck shows as it does with the depth buffer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/draw2d.h"
#include "display/surface.h"
#include "race/cockpit/viewer.h"
#include "race/race_scene.h"
#include "race_fixture.h"
#include "scene/node_access.h"
#include "vehicle/vehicle.h"

namespace {

class DrawingOrderPlay : public RaceFixture {
 protected:
  // The bytes of the picture that the truck itself gives: the world drawn with and without it.
  std::vector<bool> truck_pixels(_Vehicle* truck) {
    ibSurface* screen = app->raceScene->surface->surface();
    auto picture = [&] {
      clear_depth_buffer(screen);
      app->raceScene->render_world();
      return std::vector<uint8_t>(screen->page(), screen->page() + size_t(screen->pitch) * size_t(screen->height));
    };
    const std::vector<uint8_t> shown = picture(), again = picture();
    SetHideNode(truck, 1);
    const std::vector<uint8_t> empty = picture();
    SetHideNode(truck, 0);
    std::vector<bool> mask(shown.size());
    // What moves from one drawing to the next (smoke, clouds) is left out.
    for (size_t i = 0; i < shown.size(); ++i) mask[i] = shown[i] == again[i] && shown[i] != empty[i];
    return mask;
  }
  // The race driven into the barrier, Up held from the grid (the 15 s at 67 km/h), the
  // chase camera on; the truck's pixels then, with or without the depth buffer.
  std::vector<bool> at_the_barrier(bool depth, const char* cres) {
    set_ini_keys({std::string("zbuf=") + (depth ? "on" : "off"), std::string("cres=") + cres});
    start();
    key(platform::vk::up, true);
    for (int f = 0; f < 20; ++f) frame();
    current_viewer()->toggle_camera(false);
    auto* truck = dynamic_cast<_Vehicle*>(current_viewer()->vehicle);
    EXPECT_NE(truck, nullptr);
    if (!truck) return {};
    // On past the bend to the barrier, and held there against it for a second.
    int held = 0;
    for (int f = 0; f < 3000 && held < 50; ++f) {
      frame();
      held = truck->matrix.row[3].x < -105.0f && carm::len(truck->velocity) < 2.0f ? held + 1 : 0;
    }
    const T_Vector at = truck->matrix.row[3];
    // Stopped against the barrier's face towards the road (x -115.7, y -12 to 8).
    EXPECT_NEAR(at.x, -111.0f, 3.0f);
    EXPECT_NEAR(at.y, -4.0f, 6.0f);
    EXPECT_LT(carm::len(truck->velocity), 2.0f);
    std::vector<bool> mask = truck_pixels(truck);
    key(platform::vk::up, false);
    app.reset();
    return mask;
  }
};

TEST_F(DrawingOrderPlay, ATruckAtTheRunOffBarrierIsDrawnOverIt) {
  for (const char* cres : {"1", "2", "4"}) {
    SCOPED_TRACE(testing::Message() << "cres " << cres);
    const std::vector<bool> painted = at_the_barrier(false, cres), deep = at_the_barrier(true, cres);
    ASSERT_EQ(painted.size(), deep.size());
    size_t seen = 0, both = 0, extra = 0;
    for (size_t i = 0; i < deep.size(); ++i) {
      seen += deep[i];
      both += deep[i] && painted[i];
      extra += painted[i] && !deep[i];
    }
    ASSERT_GT(seen, 2000u) << "the truck is not in the picture";
    // The painter's order and the depth buffer differ only where faces meet (a few pixels' edge).
    EXPECT_GT(double(both), 0.95 * double(seen)) << "of " << seen << " bytes of the truck";
    EXPECT_LT(double(extra), 0.05 * double(seen)) << "of " << seen << " bytes of the truck";
  }
}

}  // namespace
