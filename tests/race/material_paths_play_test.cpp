// The rarer drawing paths reached by the race on the default world, in software and through the
// OpenGL device: reflecting, turning and layered materials, face coordinates animated in software,
// rotating outlines and the device's batches of preset segments, each drawn at the circuit's start.
#include <gtest/gtest.h>

#include "display/render_context.h"
#include "display/surface.h"
#include "sized_race.h"

namespace {

class MaterialPaths : public SizedRace {};

TEST_P(MaterialPaths, TheStartOfTheCircuitDrawsEveryMaterialKindAndNodePath) {
  start_at({640, 480});
  ASSERT_EQ(app->rootWindow->surface->surface()->is_hardware(), GetParam());
  pathCounters = PathCounters{};
  for (int i = 0; i < 10; ++i) frame();
  const PathCounters seen = pathCounters;
  struct Path {
    const char* what;
    uint64_t count;
    bool software, device;  // where the path belongs
  };
  const Path paths[] = {
      {"reflecting (env) faces", seen.reflected, true, true},
      {"turning (rot) faces", seen.rotated, true, true},
      {"layered (att) faces", seen.layered, true, true},
      {"face coordinates animated in software", seen.animatedFaces, true, false},
      {"rotating outlines", seen.outlines, true, true},
      {"device batches of preset segments", seen.batches, false, true},
  };
  for (const Path& p : paths) {
    SCOPED_TRACE(p.what);
    if (GetParam() ? p.device : p.software)
      EXPECT_GT(p.count, 0u);
    else
      EXPECT_EQ(p.count, 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Drawings, MaterialPaths, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Device" : "Software"; });

}  // namespace
