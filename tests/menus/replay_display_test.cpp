// A replay of the last race played in process: recorded only with the record switch on, shown in
// the display mode of the kind of display it was driven in, and the video setting and the front
// end's mode back when it ends.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "../race/race_fixture.h"
#include "display/device.h"
#include "engine/history_file.h"
#include "platform/clock.h"
#include "menus/menu_settings.h"
#include "menus/replay_panel.h"
#include "race/game_settings.h"
#include "race/race_scene.h"
#include "race/recording.h"

namespace {

class ReplayDisplay : public RaceFixture {};

TEST_F(ReplayDisplay, TheRecordSwitchDecidesAndAReplayRunsInItsOwnModeUntilItEnds) {
  install_recording();
  GameSettings& s = game_settings();
  const GameSettings saved = s;
  // The end of the replay shows the menus' palette; the screen's colours are put back after.
  uint8_t colours[256][3];
  std::memcpy(colours, display_device().palette, sizeof colours);
  const double clock = platform::clock_ms();  // the fades run it on; put back after
  s.recording = 0;
  start();
  for (int i = 0; i < 20; ++i) frame();
  app->raceScene->history_close();
  EXPECT_FALSE(std::filesystem::exists("tr.tr"));

  s.recording = 1;
  app->raceScene->restartRequest = 1;
  for (int i = 0; i < 60; ++i) frame();
  app->raceScene->history_close();
  ASSERT_TRUE(std::filesystem::exists("tr.tr"));

  // Driven in software, replayed while the setting asks for hardware in the 800x600 frame: the
  // replay takes the 640x360 picture in software.
  put_effects_word("lastra", "off");
  const int32_t renderer = s.video & 0xF;
  s.video = 0x130 | renderer;
  s.hardware = 1;
  ASSERT_EQ(app->yres, 480);
  ASSERT_TRUE(play_recording_with_panel("tr.tr", race_circuit, 0, false));
  EXPECT_EQ(s.video, 0x20 | renderer);
  EXPECT_EQ(s.hardware, 0);
  EXPECT_EQ(app->xres, 640);
  EXPECT_EQ(app->yres, 360);
  for (int i = 0; i < 10; ++i) frame();

  replay_panel_command(replay_off);
  EXPECT_EQ(s.video, 0x130 | renderer);
  EXPECT_EQ(s.hardware, 1);
  EXPECT_EQ(app->yres, 480);  // no town to go back to: the front end's mode
  s = saved;
  set_palette_entries(colours, 0, 256);
  platform::set_virtual_clock(clock);
}


TEST_F(ReplayDisplay, ADamagedRecordingIsNotStartedAndLeavesTheFileAndTheSettingsAsTheyWere) {
  // A recording of the circuit whose first tick is whole but whose next packet record is cut.
  {
    history::Writer w;
    ASSERT_TRUE(w.open("tr.tr"));
    w.word(race_circuit);
    w.record(history::kMark, nullptr, 0);
    const uint32_t tick[2] = {1, 20};
    w.record(history::kFrame, tick, 8);
    const uint8_t bytes[64] = {};
    w.record(history::kPacket, bytes, sizeof bytes);
    ASSERT_TRUE(w.close());
  }
  const auto whole = std::filesystem::file_size("tr.tr");
  std::filesystem::resize_file("tr.tr", whole - 30);
  start();
  GameSettings& s = game_settings();
  const GameSettings saved = s;
  EXPECT_FALSE(play_recording_with_panel("tr.tr", race_circuit, 0, false));
  EXPECT_EQ(replay_panel(), nullptr);
  EXPECT_EQ(s.video, saved.video);
  EXPECT_EQ(s.hardware, saved.hardware);
  EXPECT_EQ(std::filesystem::file_size("tr.tr"), whole - 30);
  std::ifstream log("warn.log");
  const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("The recording is damaged"), std::string::npos) << text;
}

}  // namespace
