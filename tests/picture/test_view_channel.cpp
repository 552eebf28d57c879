// A plain channel: nothing without a viewer, and the sky dome's child chosen by the panorama.
#include <gtest/gtest.h>

#include "engine/widgets/dialog.h"
#include "scene/module.h"
#include "scene/node_test.h"
#include "scene/scene_services.h"
#include "scene/view_channel.h"
#include "scene/viewer.h"

namespace {

// Draws frames through a channel on a window held in memory and reads the results back from the
// scene nodes. The environment picks the child of the sky dome's case node, and the viewer's first
// object gives the dome its place; both are applied by renderFrame, so they are checked only after
// a frame. A shared module stays with its owner when the channel lets go of it.
class SkyKey : public vrNodeCase {
 public:
  SkyKey() : vrNodeCase("SkyDomeKey") { setListCount(4); }
};

struct ViewFixture : ::testing::Test {
  vrWindow parent{std::make_unique<vrMemoryFrame>(320, 200)};
};

TEST_F(ViewFixture, WithoutAViewerNothingIsDrawnAndTheTimesStay) {
  vrEnvironment env;
  vrViewChannel channel(&parent, itRect{}, nullptr, &env);
  EXPECT_EQ(channel.width(), 320);  // the empty rectangle covers the parent
  // A value that a frame would not produce by chance, so that any write to the time shows.
  channel.treeTime = 5.0;
  channel.renderFrame();
  EXPECT_EQ(channel.treeTime, 5.0);
}

TEST_F(ViewFixture, PanoramaIndexSelectsTheSkyDomeChildAndTheDomeFollowsTheViewer) {
  vrEnvironment env;
  vrViewer viewer;
  vrNodeSpace camera("camera");
  T_Matrix at;
  T_Matrix::translation(at, T_Vector(4, 5, 6));
  camera.setMatrix(at, 0);
  viewer.firstObject = &camera;
  vrViewChannel channel(&parent, itRect{0, 0, 99, 99}, &viewer, &env);
  SkyKey key;
  vrNodeSpace dome("SkyDomeSpace");
  channel.skyDomeKey = &key;
  channel.skyDomeSpace = &dome;
  struct Case {
    int background, child;
  };
  // The child is the background index plus one: -1, no panorama, gives child 0 and 2 gives child
  // 3, the last of the four lists.
  for (Case c : {Case{-1, 0}, Case{2, 3}, Case{0, 1}}) {
    env.background = c.background;
    channel.renderFrame();
    EXPECT_EQ(get_case_child(&key), c.child) << c.background;
  }
  T_Matrix placed;
  get_space_matrix(&dome, placed);
  EXPECT_EQ(placed.row[3].y, 5.0f);
}

TEST_F(ViewFixture, SharedModuleIsForgottenNotDeleted) {
  vrEnvironment env;
  vrViewChannel channel(&parent, itRect{}, nullptr, &env);
  auto module = std::make_unique<vrModule>("circ");
  channel.setSharedModule(module.get());
  EXPECT_TRUE(channel.flags & window_shared_module);
  // The test still owns the module. If the channel deleted it, the read of its name below would
  // touch freed memory and the unique_ptr would delete it a second time.
  channel.unloadModule();
  EXPECT_EQ(channel.module, nullptr);
  EXPECT_EQ(module->name, "circ");
}

}  // namespace
