// The game's display modes by the video setting, the replays' setting, the fade on the pixels.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/sys_appl.h"
#include "menus/game_display.h"
#include "race/game_settings.h"

// In these rows a 1 in the 0x100 digit goes with a full frame, and the middle digit picks the
// size: 1, 2 and 3 give 400, 640 and 800 wide as wide pictures, but 320, 640 and 800 as full
// frames. A middle digit of 0 or 4 asks for no mode change.
TEST(GameDisplay, ResolutionCodeChoosesTheMode) {
  struct Case {
    int32_t video;
    bool change;
    int width, height;
    bool full;
  } cases[] = {
      {0x011, true, 400, 225, false}, {0x021, true, 640, 360, false}, {0x032, true, 800, 450, false},
      {0x111, true, 320, 200, true},  {0x122, true, 640, 480, true},  {0x131, true, 800, 600, true},
      {0x10122, true, 640, 480, true},  // the hardware bit is no part of the code
      {0x041, false, 0, 0, false},      {0x001, false, 0, 0, false},   {0x101, false, 0, 0, false},
  };
  for (const Case& c : cases) {
    const GameDisplayMode m = game_display_mode(c.video);
    EXPECT_EQ(m.change, c.change) << std::hex << c.video;
    // Without a change the table's sizes are only fillers, so they are not compared.
    if (!c.change) continue;
    EXPECT_EQ(m.width, c.width) << std::hex << c.video;
    EXPECT_EQ(m.height, c.height) << std::hex << c.video;
    EXPECT_EQ(m.fullFrame, c.full) << std::hex << c.video;
  }
}

// The result is built from the flags already running. With neither 0x1000 nor 0x2000 set, a wide
// picture drops the whole 0x0E00 group; with them set, it clears 0x0400 alone, so 0x3E00 becomes
// 0x3A00. The depth buffer bit follows the argument, not the running flags.
TEST(GameDisplay, FullFramesTakeTheWholeScreenWidePicturesAWindow) {
  struct Case {
    uint32_t running;
    bool zbuffer, fullFrame;
    uint32_t flags;
  } cases[] = {
      {0, false, true, 0x0E00},                         // software: to the whole screen
      {0, true, false, display_zbuffer},                // and a wide picture in the window
      {0x0E00 | display_zbuffer, false, false, 0},      // started full: a wide picture leaves it
      {0x0A00, false, true, 0x0E00},
      {0x1A00, true, true, 0x1E00 | display_zbuffer},   // the device stays
      {0x3E00, false, false, 0x3A00},
  };
  for (const Case& c : cases)
    EXPECT_EQ(game_display_flags(c.running, c.zbuffer, c.fullFrame), c.flags)
        << std::hex << c.running << " full frame " << c.fullFrame;
}

TEST(GameDisplay, DepthBufferByKindDeviceAndRoute) {
  EXPECT_FALSE(game_display_zbuffer(2, true, race_trial, false));  // the device keeps its own
  EXPECT_TRUE(game_display_zbuffer(1, true, race_circuit, true));
  EXPECT_FALSE(game_display_zbuffer(1, false, race_trial, true));
  // Kinds 2 and 3 answer alike here, and kind 0 below gives the opposite answer for the same two
  // race arguments.
  for (int kind : {2, 3}) {
    EXPECT_TRUE(game_display_zbuffer(kind, false, race_trial, false));
    EXPECT_FALSE(game_display_zbuffer(kind, false, race_circuit, true));
  }
  EXPECT_TRUE(game_display_zbuffer(0, false, race_circuit, true));
  EXPECT_FALSE(game_display_zbuffer(0, false, race_trial, false));
}

TEST(GameDisplay, ReplayRunsInTheDisplayKindItWasDrivenIn) {
  const VideoSetting software{0x21, 0}, hardware{0x122, 1};
  VideoSetting v = replay_video_setting(false, hardware, 2);
  EXPECT_EQ(v.video, 0x21);
  EXPECT_EQ(v.hardware, 0);
  // A hardware replay on a software setting switches to 0x122 and takes the device passed last,
  // here 2.
  v = replay_video_setting(true, VideoSetting{0x31, 0}, 2);
  EXPECT_EQ(v.video, 0x122);
  EXPECT_EQ(v.hardware, 2);
  v = replay_video_setting(true, hardware, 2);
  EXPECT_EQ(v.video, hardware.video);
  // A setting already of the right kind is kept, so 0x11 is not raised to the 0x21 that a switch
  // to software gives.
  v = replay_video_setting(false, VideoSetting{0x11, 0}, 2);
  EXPECT_EQ(v.video, 0x11);
  EXPECT_EQ(v.hardware, software.hardware);
}

TEST(GameDisplay, KeptSettingComesBackWithTheRunningRenderer) {
  GameSettings& s = game_settings();
  // The settings are shared through a reference, so a copy is put back at the end for the tests
  // that follow.
  const GameSettings saved = s;
  s.video = 0x132;
  s.hardware = 1;
  keep_video_setting();
  s.video = 0x22;
  s.hardware = 0;
  restore_video_setting();
  EXPECT_EQ(s.video, 0x132);
  EXPECT_EQ(s.hardware, 1);
  // The first restore used up the kept value; a second one that still applied it would bring back
  // 0x132.
  s.video = 0x21;
  restore_video_setting();  // once only
  EXPECT_EQ(s.video, 0x21);
  s = saved;
}

TEST(GameDisplay, FadeScalesEachChannelOnItsOwn) {
  auto fade16 = [](uint16_t p, bool layout565, int level) {
    uint8_t in[2], out[2];
    std::memcpy(in, &p, 2);
    fade_pixels(in, out, 1, 2, layout565, level);
    uint16_t q;
    std::memcpy(&q, out, 2);
    return q;
  };
  EXPECT_EQ(fade16(0xFFFF, true, 0), 0xFFFF);
  EXPECT_EQ(fade16(0xFFFF, true, 255), 0);
  // Level 128 leaves 127/255 of a channel: 31 becomes 15 and green's 63 becomes 31, rounded down.
  EXPECT_EQ(fade16(0xF800, true, 128), uint16_t(15 << 11));  // red halves; no carry into green
  EXPECT_EQ(fade16(0x07E0, true, 128), uint16_t(31 << 5));   // green's six bits
  EXPECT_EQ(fade16(0x7FFF, false, 128), uint16_t(15 << 10 | 15 << 5 | 15));
  EXPECT_EQ(fade16(0x7C00, false, 0), 0x7C00);  // the 555 top bit stays clear

  const uint8_t in[8] = {200, 100, 50, 7, 255, 255, 255, 0};
  uint8_t out[8];
  fade_pixels(in, out, 2, 4, false, 255);
  // Bytes 3 and 7 are skipped because they are the pixels' fourth bytes.
  for (int c : {0, 1, 2, 4, 5, 6}) EXPECT_EQ(out[c], 0);
  fade_pixels(in, out, 2, 4, false, 0);
  EXPECT_EQ(0, std::memcmp(in, out, 8));
  fade_pixels(in, out, 1, 4, false, 51);  // a fifth of the way
  // 200 x (255 - 51) / 255 = 160.
  EXPECT_EQ(out[0], 160);
  EXPECT_EQ(out[3], 7);  // the fourth byte is no colour
}
