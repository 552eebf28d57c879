// The TV camera: the routes' track cameras, the order of shots, the fixed camera's trigger, the
// shot clocks by mode, the camera's states, following the next truck, the fly-in and the orbit,
// and where the monitor's picture and frame go.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "display/mask.h"
#include "display/palette.h"
#include "display/render_context.h"
#include "display/surface.h"
#include "engine/task.h"
#include "race/participants.h"
#include "race/race_truck.h"
#include "race/cameras/tv_camera.h"
#include "race/cameras/tv_monitor.h"
#include "stub_truck.h"

namespace {

class FakeTruck : public StubTruck {
 public:
  Task* task() override { return &task_; }
  Task task_;
};

class TvCamera : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = tv_camera().state;
    tv_camera().state = tv_off;
    tv_camera().mode = tv_onboard;
    tv_camera().director = nullptr;
    tv_camera().vehicle = nullptr;
    tv_camera().trackCount = track_cameras_for(402, false, tv_camera().tracks);
  }
  void TearDown() override {
    tv_camera().state = saved;
    tv_camera().director = nullptr;
    tv_camera().vehicle = nullptr;
    race_vehicles().clear();
  }
  int saved = 0;
};

TEST(TvCameraTables, TrackCamerasOfTheRoutes) {
  TrackCamera t[6];
  EXPECT_EQ(track_cameras_for(401, false, t), 4);
  EXPECT_EQ(track_cameras_for(405, false, t), 6);
  EXPECT_EQ(track_cameras_for(406, false, t), 0);
  ASSERT_EQ(track_cameras_for(402, true, t), 5);
  EXPECT_STREQ(t[1].room, "room_073");
  ASSERT_EQ(track_cameras_for(402, false, t), 5);
  EXPECT_STREQ(t[1].room, "room_08");
  EXPECT_FLOAT_EQ(t[1].trigger.x, 124.0f);
  EXPECT_FLOAT_EQ(t[1].matrix.row[3].x, 200.0f);
}

TEST(TvCameraTables, NextShot) {
  struct Case {
    int kind, mode, next;
  };
  for (Case c : {Case{0, 402, 2}, Case{1, 402, 4}, Case{1, 401, 3}, Case{2, 402, 1}, Case{3, 401, 0},
                 Case{4, 402, 1}, Case{5, 402, 1}})
    EXPECT_EQ(next_shot_kind(c.kind, c.mode), c.next) << c.kind << " in " << c.mode;
}

TEST_F(TvCamera, AFixedCameraTakesOverWithinTwentyOfItsTrigger) {
  TV_Camera_Task director;
  tv_camera().mode = tv_director;
  const T_Vector trigger = tv_camera().tracks[0].trigger;
  director.kind = 0;
  director.vehicleMatrix.row[3] = trigger + T_Vector(20.0f, 0, 0);
  director.choose_shot();
  EXPECT_EQ(director.kind, 0);
  director.vehicleMatrix.row[3] = trigger + T_Vector(19.99f, 0, 0);
  director.choose_shot();
  EXPECT_EQ(director.kind, 5);
  EXPECT_FLOAT_EQ(director.camera.row[3].x, tv_camera().tracks[0].matrix.row[3].x);
  // Onboard and manual never take it.
  for (int mode : {tv_onboard, tv_manual}) {
    tv_camera().mode = mode;
    director.kind = 0;
    director.choose_shot();
    EXPECT_EQ(director.kind, 0) << mode;
  }
}

TEST_F(TvCamera, StatesAndModes) {
  TV_Camera& tv = tv_camera();
  tv.start(tv_on);
  EXPECT_EQ(tv.state, tv_on);
  tv.start(tv_locked);  // already on: nothing
  EXPECT_EQ(tv.state, tv_on);
  tv.stop(1);
  EXPECT_EQ(tv.state, tv_off);
  tv.start(tv_locked);
  tv.switch_off();  // locked: nothing
  EXPECT_EQ(tv.state, tv_locked);
  tv.stop(1);
  EXPECT_EQ(tv.state, tv_locked);
  tv.stop(2);
  EXPECT_EQ(tv.state, tv_off);
  tv.start(tv_off);
  EXPECT_EQ(tv.state, tv_off);
}

TEST_F(TvCamera, NextVehicleWrapsToTheFirst) {
  FakeTruck a, b, c;
  race_vehicles().add(&a);
  race_vehicles().add(&b);
  race_vehicles().add(&c);
  TV_Camera& tv = tv_camera();
  tv.vehicle = &b;
  tv.next_vehicle();  // off: nothing
  EXPECT_EQ(tv.vehicle, &b);
  tv.state = tv_on;
  tv.next_vehicle();
  EXPECT_EQ(tv.vehicle, &c);
  EXPECT_EQ(tv.mode, tv_director);
  tv.next_vehicle();
  EXPECT_EQ(tv.vehicle, &a);
}

TEST_F(TvCamera, FlyInConvergesAndEndsOnlyUnderTheDirector) {
  for (int mode : {tv_director, tv_manual}) {
    tv_camera().mode = mode;
    TV_Camera_Task director;
    director.shotMatrix.row[3] = T_Vector(2, 4, 3);
    director.flyMatrix.row[3] = T_Vector(0.2f, 1, 5);
    int ticks = 0;
    while (!director.shotOver && ticks < 500) {
      director.fly_in();
      ++ticks;
    }
    const T_Vector left = director.flyMatrix.row[3] - director.shotMatrix.row[3];
    if (mode == tv_director) {
      EXPECT_LT(ticks, 200);
      EXPECT_LT(std::sqrt(left.x * left.x + left.y * left.y + left.z * left.z), 0.1f);
    } else {
      EXPECT_EQ(director.shotOver, 0);
    }
  }
}

TEST(TvMonitor, PictureAndFramePlaces) {
  struct Case {
    int w, h, bottom;
    int px, py, fx, fy;
  };
  for (Case c : {Case{512, 384, 384, 324, 247, 312, 234}, Case{640, 480, 480, 452, 360, 440, 347},
                 // A tall window: 3 rows below the view's bottom, the frame 10 above it.
                 Case{800, 600, 400, 612, 403, 600, 390}, Case{150, 100, 100, 0, 0, 0, 0}}) {
    int x, y;
    monitor_picture_place(c.w, c.h, c.bottom, 0, 0, x, y);
    EXPECT_EQ(x, c.px) << c.w;
    EXPECT_EQ(y, c.py) << c.w;
    monitor_frame_place(c.w, c.h, c.bottom, 0, 0, x, y);
    EXPECT_EQ(x, c.fx) << c.w;
    EXPECT_EQ(y, c.fy) << c.w;
  }
}

TEST(TvMonitor, ViewScales) {
  struct Case {
    int w, h;
    float horizontal, vertical;
  };
  // Square pixels and a quarter turn across at every size, the cab view's band included; a 1280
  // pixel wide window once gave the tangent of a right angle.
  for (Case c : {Case{640, 480, 2.0f, 1.5f}, Case{800, 600, 2.0f, 1.5f}, Case{640, 380, 2.0f, 1.1875f},
                 Case{1024, 768, 2.0f, 1.5f}, Case{1280, 480, 2.0f, 0.75f}, Case{0, 0, 2.0f, 1.5f}}) {
    float h, v;
    view_scales(c.w, c.h, h, v);
    EXPECT_FLOAT_EQ(h, c.horizontal) << c.w << "x" << c.h;
    EXPECT_FLOAT_EQ(v, c.vertical) << c.w << "x" << c.h;
  }
}

TEST(TvMonitor, RainStreaksFallAndWrapAndLeaveTheDrawModeAsItWas) {
  // A 4 x 10 streak picture of one colour over a white 32-bit picture 30 rows high.
  std::vector<uint8_t> data;
  for (int r = 0; r < 10; ++r) {
    data.push_back(4);
    data.insert(data.end(), 4, 9);
  }
  ibMask streaks("streaks");
  streaks.width = 4;
  streaks.height = 10;
  streaks.dataSize = int32_t(data.size());
  streaks.set_data(data.data(), 1);
  ibPalette palette;
  ibSurface picture(4, 30, 4, 0);
  picture.set_palette(&palette);
  picture.set_draw_mode(kDrawSolid);
  picture.blend = 0.5f;
  auto row_changed = [&](int y) {
    const uint8_t* row = picture.page() + size_t(y) * size_t(picture.pitch);
    for (int i = 0; i < 16; ++i)
      if (row[i] != 0xFF) return true;
    return false;
  };
  struct Case {
    int32_t offset;
    double frameLength;
    int firstChanged, lastChanged;  // rows the two copies cover inside the picture
    int32_t next;
  };
  // 400 rows a second: 0.1 s moves 40 rows, wrapped to the picture's 10; the second copy lies one
  // height above the first, so the rows above the first copy are covered too.
  for (Case c : {Case{0, 0.1, 0, 9, 0}, Case{25, 0.1, 15, 29, 5}, Case{3, 0.02, 0, 12, 1}}) {
    std::memset(picture.page(), 0xFF, size_t(picture.pitch) * 30);
    int32_t offset = c.offset;
    draw_falling_rain(&picture, &streaks, offset, c.frameLength);
    for (int y = 0; y < 30; ++y)
      EXPECT_EQ(row_changed(y), y >= c.firstChanged && y <= c.lastChanged) << "offset " << c.offset << " row " << y;
    EXPECT_EQ(offset, c.next) << c.offset;
    EXPECT_EQ(picture.drawMode, kDrawSolid);
    EXPECT_FLOAT_EQ(picture.blend, 0.5f);
  }
  // No picture to lay: nothing moves.
  int32_t offset = 7;
  draw_falling_rain(&picture, nullptr, offset, 0.1);
  EXPECT_EQ(offset, 7);
  picture.set_palette(nullptr);
}

TEST(TvMonitor, RainStreaksShowAlikeAtEveryDepth) {
  // At 8 and 16 bits the palette's blend tables draw the faint streaks at their first level
  // (half with one level); a 32-bit picture takes that level too instead of a barely visible tenth,
  // the one level built for every palette when it has no tables of its own.
  struct Case {
    int bytes, levels;
    float opacity;
  };
  for (const Case c : {Case{1, 1, 0.1f}, Case{2, 1, 0.1f}, Case{4, 1, 0.5f}, Case{4, 3, 0.25f}, Case{4, 0, 0.5f}}) {
    ibPalette palette;
    if (c.levels) palette.build_opacity_tables(c.levels, 5);
    ibSurface picture(4, 4, c.bytes, 0);
    picture.set_palette(&palette);
    EXPECT_FLOAT_EQ(streak_opacity(picture), c.opacity) << c.bytes << " bytes, " << c.levels << " levels";
    picture.set_palette(nullptr);
  }
  // A white streak over a black 32-bit picture (its palette holds no blend tables) lands half way.
  ibPalette palette;
  palette.tableFormat = 4;
  palette.colours[4][0] = palette.colours[4][1] = palette.colours[4][2] = 255;
  uint8_t data[] = {1, 4};
  ibMask streak("streak");
  streak.width = streak.height = 1;
  streak.dataSize = int32_t(sizeof data);
  streak.set_data(data, 1);
  ibSurface picture(1, 1, 4, 0);
  picture.set_palette(&palette);
  std::memset(picture.page(), 0, 4);
  int32_t offset = 0;
  draw_falling_rain(&picture, &streak, offset, 0.0);
  const uint8_t* pixel = picture.page();
  for (int channel = 0; channel < 3; ++channel) EXPECT_NEAR(pixel[channel], 127, 2) << channel;
  picture.set_palette(nullptr);
}

}  // namespace

// The near-plane clip of a view through the TV camera (the replay's, locked on its shot): what lies
// less than 0.1 ahead of the TV camera is cut off the polygon, whichever way the camera looks and
// wherever the viewed camera stands. Without a director nothing is cut, nor in a view that does not
// look through the camera (the race's own, with the camera off or only on the monitor, or a road
// shot's chase view): the country route's race view lost its world and its sky to the camera's plane.
TEST_F(TvCamera, TheMonitorClipCutsWhatLiesAtTheTvCamera) {
  ibSurface surface{101, 81, 1, 0};
  vrRenderContext ctx{&surface};
  ctx.setCamera(T_Matrix(), T_Matrix());  // the viewed camera at the origin, looking along +Y
  const auto load = [&] {
    const T_Vector points[3] = {{-1, 2, 0}, {1, 2, 0}, {0, 8, 0}};
    for (int i = 0; i < 3; ++i) {
      ctx.workPos[i] = points[i];
      ctx.workU[i] = ctx.workV[i] = ctx.workShade[i] = 0;
      ctx.polygon[0][i] = uint32_t(i);
    }
    ctx.vertexCount = 3;
    ctx.workOverflow = false;
  };
  int sel = 0;
  load();
  EXPECT_EQ(monitor_clip(&ctx, 0, 3, sel, 3), 3);  // no director
  EXPECT_EQ(sel, 0);

  TV_Camera_Task director;
  tv_camera().director = &director;
  tv_camera().state = tv_locked;
  struct Case {
    T_Vector forward, at;
    float least, most;  // the y the polygon keeps
  } const cases[] = {
      {{0, 1, 0}, {0, 5, 0}, 5.1f, 8.0f},   // looking away: the near part goes
      {{0, -1, 0}, {0, 5, 0}, 2.0f, 4.9f},  // looking back at the viewer: the far part goes
      {{0, 1, 0}, {0, -5, 0}, 2.0f, 8.0f},  // behind the viewer: all of it stays
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at.y * c.forward.y);
    director.camera = T_Matrix();
    director.camera.row[0] = T_Vector(c.forward.y, 0, 0);
    director.camera.row[1] = c.forward;
    director.camera.row[3] = c.at;
    load();
    sel = 0;
    const int n = monitor_clip(&ctx, 0, 3, sel, 3);
    ASSERT_GE(n, 3);
    float least = 1e9f, most = -1e9f;
    for (int i = 0; i < n; ++i) {
      least = std::min(least, ctx.workPos[ctx.polygon[sel & 1][i]].y);
      most = std::max(most, ctx.workPos[ctx.polygon[sel & 1][i]].y);
    }
    EXPECT_NEAR(least, c.least, 1e-4f);
    EXPECT_NEAR(most, c.most, 1e-4f);
  }
  // The camera looking away from 5 ahead would cut the near part: not in a view that is not its.
  struct Other {
    int32_t state, kind;
  } const others[] = {{tv_off, 0}, {tv_on, 0}, {tv_locked, 3}};
  director.camera = T_Matrix();
  director.camera.row[3] = T_Vector(0, 5, 0);
  for (const Other& o : others) {
    SCOPED_TRACE(testing::Message() << "state " << o.state << " kind " << o.kind);
    tv_camera().state = o.state;
    director.kind = o.kind;
    load();
    sel = 0;
    EXPECT_EQ(monitor_clip(&ctx, 0, 3, sel, 3), 3);
    EXPECT_EQ(sel, 0);
  }
  tv_camera().director = nullptr;
}
