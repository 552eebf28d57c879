// Face counters: a drawn segment counts its faces by polygon path and drawing properties, and the
// timing report sums them.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "display/material.h"
#include "display/palette.h"
#include "display/render_context.h"
#include "display/surface.h"
#include "engine/render_stats.h"
#include "platform/backend.h"
#include "scene/room_view.h"
#include "scene/scene_appl.h"
#include "tests/picture/scene_fixture.h"
#include "scene/segment.h"

namespace {

class FaceCounters : public ::testing::Test {
 protected:
  ibSurface surface{32, 32, 1, kSurfaceDepth};
  ibPalette palette;
  vrRenderContext ctx{&surface};
  std::unique_ptr<ibMaterial[]> materials{new ibMaterial[2]};
  std::vector<vrVert> vertices;
  uint32_t savedOptions = renderOptions;

  void SetUp() override {
    renderOptions = kRenderDepth;
    palette.set_grey_ramp();
    surface.set_palette(&palette);
    materials[0].colour = 50;
    materials[1].colour = 60;
    materials[1].flags = kMatTextured;  // without a texture it is still drawn plain
    ctx.setModuleTables(materials.get(), 2, nullptr, 0, nullptr);
    ctx.setCamera(T_Matrix(), T_Matrix());
    ctx.beginFrame(0);
  }
  void TearDown() override {
    surface.set_palette(nullptr);
    renderOptions = savedOptions;
  }
  // A square facing the viewer at depth y, with per-vertex light and normals for any flags.
  vrFace square(float y, int16_t material, uint16_t flags) {
    const auto base = uint16_t(vertices.size());
    const float corners[4][2] = {{-2, -2}, {2, -2}, {2, 2}, {-2, 2}};
    for (const auto& c : corners) {
      vrVert v;
      v.position = T_Vector(c[0], y, c[1]);
      vertices.push_back(v);
    }
    vrFace f;
    f.flags = flags;
    f.vertexCount = 4;
    f.indices = {base, uint16_t(base + 1), uint16_t(base + 2), uint16_t(base + 3)};
    f.light.assign(4, 0.5f);
    f.normals.assign(4, T_Vector(0, -1, 0));
    f.material = material;
    return f;
  }
};

TEST_F(FaceCounters, ASoftwareSegmentCountsEachFaceInTheFirstRowByItsProperties) {
  struct Case {
    int16_t material;
    uint16_t flags;
    int column;  // t = 1, d = 2, i = 4
  };
  const Case cases[] = {
      {0, 0, 0},
      {1, 0, 1},                                 // textured material
      {0, kFaceLit, 2},                          // lit by the lamps
      {0, kFaceVertexLight, 4},                  // shaded per vertex
      {1, kFaceLit | kFaceVertexLight, 7},
      {1, kFaceOwnUV, 1},                        // other face flags do not count
      {9, kFaceVertexLight, 4},                  // no such material: not textured
  };
  std::vector<vrFace> faces;
  uint32_t expected[32] = {};
  for (const Case& c : cases) {
    faces.push_back(square(5.0f + float(faces.size()), c.material, c.flags));
    ++expected[c.column];
  }
  vrNodeSegment segment("s", std::move(faces), vrVertexArray{vertices.data(), vertices.size()});
  segment.refreshGeometry();
  ASSERT_EQ(segment.render(0, &ctx), 1);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(ctx.frameWords[i], expected[i]) << "counter " << i;

  // Drawn twice, counted twice; the frame start clears them; a segment not drawn adds nothing.
  segment.render(0, &ctx);
  EXPECT_EQ(ctx.frameWords[4], 4u);
  ctx.beginFrame(-1);
  segment.flags |= NODE_HIDDEN;
  EXPECT_EQ(segment.render(0, &ctx), 0);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(ctx.frameWords[i], 0u) << "counter " << i;
}

TEST_F(FaceCounters, DrawingASegmentFeedsTheFrameStatistics) {
  // On the real clock: the faces' time goes to geometry and their fills' time to fill, every
  // filled pixel is counted, and the node's visibility test too.
  const platform::Backend savedBackend = platform::backend();
  platform::set_backend(platform::Backend::sdl);  // only for its clock
  render_stats = vrRenderStats{};
  std::vector<vrFace> faces;
  faces.push_back(square(2.0f, 0, 0));
  vrNodeSegment segment("s", std::move(faces), vrVertexArray{vertices.data(), vertices.size()});
  segment.refreshGeometry();
  ASSERT_EQ(segment.render(0, &ctx), 1);
  int drawn = 0;
  for (int i = 0; i < 32 * 32; ++i) drawn += surface.page()[i] == 50;
  EXPECT_GT(drawn, 0);
  EXPECT_EQ(render_stats.pixels, uint32_t(drawn));
  EXPECT_GT(render_stats.fill, 0.0);
  EXPECT_GT(render_stats.geometry, 0.0);
  EXPECT_EQ(render_stats.nodeTests, 1u);
  render_stats = vrRenderStats{};
  platform::set_backend(savedBackend);
}

class ReportCounts : public SceneFixture {};

TEST_F(ReportCounts, TheTimingReportSumsAllTexturedAndGouraudFacesOverEveryPath) {
  start_display();
  auto* scene = new vrSceneAppl();
  app->set_application(scene);
  uint32_t* words = scene->roomContext->frameWords;
  words[0] = 1;       // old, none
  words[1] = 2;       // old, t
  words[8 + 4] = 4;   // set, i
  words[16 + 5] = 8;  // str, ti
  words[24 + 2] = 16; // fan, d
  words[32] = 1000;   // the word after the counters is not one of them
  const vrReportCounts c = scene->report_counts();
  EXPECT_EQ(c.faces, 31);
  EXPECT_EQ(c.textured, 10);
  EXPECT_EQ(c.gouraud, 12);
}

}  // namespace
