// A replay of the last race played in process: recorded only with the record switch on, shown in
// the display mode of the kind of display it was driven in, and the video setting and the front
// end's mode back when it ends.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "../race/race_fixture.h"
#include "heap_in_use.h"
#include "shown_notice.h"
#include "display/device.h"
#include "net/history_file.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "menus/game_start.h"
#include "menus/menu_settings.h"
#include "menus/race_start.h"
#include "menus/replay_panel.h"
#include "menus/replay_start.h"
#include "race/game_settings.h"
#include "race/race_scene.h"
#include "race/recording.h"
#include "race/replay_scene.h"
#include "scene/module.h"
#include "vehicle/vehicle.h"

namespace {

class ReplayDisplay : public RaceFixture {};

// A replay reads its recording as it plays: a recording made 64 MB longer (by a record of a kind
// the game does not read, after its end) holds no more memory while it plays than before. A
// replay that read the file whole, or copied it, held the 64 MB (or twice that) as it played.
TEST_F(ReplayDisplay, AReplayHoldsNoCopyOfItsRecording) {
  install_recording();
  GameSettings& s = game_settings();
  const GameSettings saved = s;
  s.recording = 1;
  start();
  for (int i = 0; i < 60; ++i) frame();
  app->raceScene->history_close();
  ASSERT_TRUE(std::filesystem::exists("tr.tr"));
  race_to_main_menu();
  const auto held_while_playing = [&](const char* what) -> size_t {
    SCOPED_TRACE(what);
    EXPECT_TRUE(play_recording_with_panel("tr.tr", race_circuit, 0, false));
    for (int i = 0; i < 10; ++i) frame();
    const size_t held = heap_in_use();
    EXPECT_TRUE(app->replayScene->replaying());
    EXPECT_GT(app->replayScene->frameCounter, 0u);
    replay_panel_command(replay_off);
    frame();
    return held;
  };
  held_while_playing("once, for what a first replay loads");
  const size_t plain = held_while_playing("the recording as the race left it");
  constexpr uint32_t kPad = 64u << 20;
  {
    const auto size = std::filesystem::file_size("tr.tr");
    const uint32_t head[2] = {7, kPad};
    std::ofstream("tr.tr", std::ios::binary | std::ios::app).write(reinterpret_cast<const char*>(head), 8);
    std::filesystem::resize_file("tr.tr", size + 8 + kPad + 4);  // a hole: no disk taken
    std::fstream f("tr.tr", std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(std::streamoff(size + 8 + kPad));
    f.write(reinterpret_cast<const char*>(&kPad), 4);
  }
  const size_t padded = held_while_playing("64 MB longer");
  EXPECT_LT(padded, plain + (16u << 20)) << "held " << (long long)(padded - plain) / 1024 << " KB more";
  s = saved;
}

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


// The notices the player is shown: each in the game's own picture (its lines joined by line
// ends, as read, then left), none in a box of the window system.
class ShownBoxes {
 public:
  ~ShownBoxes() { EXPECT_TRUE(system.shown.empty()) << system.shown.front(); }
  // Reads the notice shown now, if any, and leaves it as its OK does.
  void collect() {
    const ShownNotice n = shown_notice();
    if (!n.shown()) return;
    std::string text;
    for (const std::string& line : n.lines) text += (text.empty() ? "" : "\n") + line;
    shown.push_back(text);
    n.shell->widgets()->on_event(1);
  }
  std::vector<std::string> shown;

 private:
  SystemBoxes system;
};

// A recording of the circuit whose first tick is whole but whose next packet record is cut.
void write_damaged_circuit_recording(const char* name) {
  history::Writer w;
  ASSERT_TRUE(w.open(name));
  w.word(race_circuit);
  w.record(history::kMark, nullptr, 0);
  const uint32_t tick[2] = {1, 20};
  w.record(history::kFrame, tick, 8);
  const uint8_t bytes[64] = {};
  w.record(history::kPacket, bytes, sizeof bytes);
  ASSERT_TRUE(w.close());
  std::filesystem::resize_file(name, std::filesystem::file_size(name) - 30);
}

TEST_F(ReplayDisplay, ADamagedRecordingIsNotStartedAndLeavesTheFileAndTheSettingsAsTheyWere) {
  write_damaged_circuit_recording("tr.tr");
  const auto cut = std::filesystem::file_size("tr.tr");
  start();
  GameSettings& s = game_settings();
  const GameSettings saved = s;
  ShownBoxes boxes;
  EXPECT_FALSE(play_recording_with_panel("tr.tr", race_circuit, 0, false));
  boxes.collect();
  EXPECT_EQ(replay_panel(), nullptr);
  // The player who asked for the replay is told why, once.
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].rfind("tr.tr ", 0), 0u) << boxes.shown[0];
  // In the game's language.
  const std::string damaged = recording_fault_text(RecordingFault::damaged, is_english());
  EXPECT_NE(boxes.shown[0].find("\n" + damaged.substr(0, damaged.find('(') + 1)), std::string::npos) << boxes.shown[0];
  EXPECT_EQ(s.video, saved.video);
  EXPECT_EQ(s.hardware, saved.hardware);
  EXPECT_EQ(std::filesystem::file_size("tr.tr"), cut);
  std::ifstream log("warn.log");
  const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("The recording is damaged"), std::string::npos) << text;
}

// Each refusal of DEMO has its own reason: on screen in the game's language, and in warn.log (in
// English, with the file's name and what shows it), one line for each refusal.
TEST_F(ReplayDisplay, ADemonstrationWhoseHeaderIsCutOrNamesNoRaceIsToldWhyAndNotPlayed) {
  const std::string large = "large";
  const struct {
    const char* what;
    std::string bytes;
    const char* reason;
    RecordingFault fault;
    const char* evidence;  // what warn.log's line shows of the file
  } cases[] = {
      {"mode 400", std::string("\x90\x01\0\0", 4), "The recording's header names no race", RecordingFault::no_race, "(header 400)"},
      {"an empty file", std::string(), "The recording is too short to play", RecordingFault::too_short, "(0 bytes)"},
      {"a cut header", std::string("\x92\x01", 2), "The recording is too short to play", RecordingFault::too_short, "(2 bytes)"},
      // What the replay scene would refuse, the menus do not start either.
      {"a header without its first mark", std::string("\x92\x01\0\0\0\xF0\xFF\xFF", 8), "The recording is too short to play",
       RecordingFault::too_short, "(8 bytes)"},
      {"eleven bytes", std::string("\x92\x01\0\0\0\xF0\xFF\xFF\0\0\0", 11), "The recording is too short to play",
       RecordingFault::too_short, "(11 bytes)"},
      {"mode 2402", std::string("\x62\x09\0\0\0\xF0\xFF\xFF\0\0\0\0", 12), "The recording's header names no race",
       RecordingFault::no_race, "(header 2402)"},
      // No whole record after the header, or cut before its first tick: nothing to show but black.
      {"a header and a cut mark", std::string("\x92\x01\0\0\0\xF0\xFF\xFF\0\0\0\0", 12), "The recording is too short to play",
       RecordingFault::too_short, "(0 whole records)"},
      {"a header and a mark one byte short", std::string("\x92\x01\0\0\0\xF0\xFF\xFF\0\0\0\0\0\0\0", 15),
       "The recording is too short to play", RecordingFault::too_short, "(0 whole records)"},
      {"a header and its first mark", std::string("\x92\x01\0\0\0\xF0\xFF\xFF\0\0\0\0\0\0\0\0", 16),
       "The recording is too short to play", RecordingFault::too_short, "(1 whole records)"},
      {"a header, its first mark and a byte", std::string("\x92\x01\0\0\0\xF0\xFF\xFF\0\0\0\0\0\0\0\0\x01", 17),
       "The recording is damaged (a record cut short) before anything can be replayed", RecordingFault::damaged,
       "(last whole tick 0)"},
      // A file larger than any race recorded (a hole, so it takes no disk) is refused unread.
      {"larger than 1 GB", large, "The recording is larger than any race the game records", RecordingFault::too_large,
       "(1024 MB; the most read is 1024 MB)"},
  };
  start();
  set_recording_player(play_recording_with_panel);  // as the front end's set-up does
  const int32_t english = game_settings().english;
  const auto warnings = [] {
    std::ifstream log("warn.log");
    return std::string((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  };
  for (int32_t language : {1, 0}) {
    game_settings().english = language;
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (language ? " in English" : " in Russian"));
      if (c.bytes == large) {
        std::ofstream("demo.tr", std::ios::binary) << std::string("\x92\x01\0\0\0\xF0\xFF\xFF\0\0\0\0\0\0\0\0", 16);
        std::filesystem::resize_file("demo.tr", (uintmax_t(1) << 30) + 1);
      } else {
        std::ofstream("demo.tr", std::ios::binary) << c.bytes;
      }
      const auto size = std::filesystem::file_size("demo.tr");
      const std::string before = warnings();
      // DEMO refuses "demo.tr" with one notice and shows no panel: what is not replayed and why,
      // both in the game's language.
      ShownBoxes boxes;
      start_demonstration();
      boxes.collect();
      EXPECT_EQ(replay_panel(), nullptr);
      ASSERT_EQ(boxes.shown.size(), 1u);
      EXPECT_EQ(boxes.shown[0].rfind("demo.tr ", 0), 0u) << boxes.shown[0];
      const std::string shown = boxes.shown[0].substr(boxes.shown[0].find('\n') + 1);
      if (language) {
        EXPECT_EQ(shown, std::string(c.reason) + ".");
      } else {
        const history::Damage damage = c.fault == RecordingFault::damaged ? history::Damage::cut_short : history::Damage::none;
        EXPECT_EQ(shown, recording_fault_text(c.fault, false, damage) + ".");
        EXPECT_EQ(shown.find("The recording"), std::string::npos) << shown;
      }
      // One line in warn.log: this file's reason, in English, and what shows it.
      const std::string after = warnings();
      ASSERT_EQ(after.rfind(before, 0), 0u);
      const std::string added = after.substr(before.size());
      EXPECT_EQ(added, std::string("warning : \"demo.tr\" is not replayed: ") + c.reason + " " + c.evidence + "\n");
      EXPECT_EQ(std::filesystem::file_size("demo.tr"), size);
    }
  }
  game_settings().english = english;
  std::filesystem::remove("demo.tr");
  set_recording_player(nullptr);
}

// DEMO with no recording to read (no "demo.tr", a folder of that name, or a pipe, which is never
// opened: reading it would hold the game until something wrote to it) is told as a damaged
// recording is: one notice over the main menu, in the game's language, and one line in warn.log.
TEST_F(ReplayDisplay, ADemonstrationWithNoFileToReadIsToldWhy) {
  const struct {
    const char* what;
    const char* reason;
    const char* evidence;
  } cases[] = {
      {"missing", "There is no recording of that name in the game's folder", "(no such file)"},
      {"a folder", "It is a folder, not a recording", "(a folder)"},
      {"a pipe", "It is not an ordinary file that the game can read", "(not a readable ordinary file)"},
  };
  start();
  set_recording_player(play_recording_with_panel);
  const int32_t english = game_settings().english;
  const auto warnings = [] {
    std::ifstream log("warn.log");
    return std::string((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  };
  for (int32_t language : {1, 0}) {
    game_settings().english = language;
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (language ? " in English" : " in Russian"));
      std::filesystem::remove_all("demo.tr");
      if (std::string(c.what) == "a folder") std::filesystem::create_directory("demo.tr");
      if (std::string(c.what) == "a pipe") {
        ASSERT_EQ(::mkfifo("demo.tr", 0600), 0);
      }
      const std::string before = warnings();
      ShownBoxes boxes;
      start_demonstration();
      boxes.collect();
      EXPECT_EQ(replay_panel(), nullptr);
      ASSERT_EQ(boxes.shown.size(), 1u);
      EXPECT_EQ(boxes.shown[0].rfind("demo.tr ", 0), 0u) << boxes.shown[0];
      const std::string shown = boxes.shown[0].substr(boxes.shown[0].find('\n') + 1);
      if (language) EXPECT_EQ(shown, std::string(c.reason) + ".");
      else EXPECT_TRUE(shown.size() > 1 && uint8_t(shown[0]) >= 0xC0) << shown;  // in Cyrillic, code page 1251
      const std::string after = warnings();
      ASSERT_EQ(after.rfind(before, 0), 0u);
      EXPECT_EQ(after.substr(before.size()),
                std::string("warning : \"demo.tr\" is not replayed: ") + c.reason + " " + c.evidence + "\n");
    }
  }
  game_settings().english = english;
  std::filesystem::remove_all("demo.tr");
  set_recording_player(nullptr);
}

TEST_F(ReplayDisplay, ARaceRecordedAfterADemonstrationGoesToTheLastRacesFile) {
  // A demonstration of the circuit refused as damaged (one that plays leaves the same name behind),
  // then a race entered with RECORD on: the race is recorded to "tr.tr" and the demonstration
  // keeps its bytes.
  install_recording();
  write_damaged_circuit_recording("demo.tr");
  const auto demo = std::filesystem::file_size("demo.tr");
  start();
  {
    ShownBoxes boxes;
    ASSERT_FALSE(play_recording_with_panel("demo.tr", race_circuit, 0, true));
    boxes.collect();
    ASSERT_EQ(boxes.shown.size(), 1u);
  }
  GameSettings& s = game_settings();
  const GameSettings saved = s;
  s.recording = 1;
  s.raceMode = race_circuit;
  start_race();
  for (int i = 0; i < 30; ++i) frame();
  app->raceScene->history_close();
  EXPECT_TRUE(std::filesystem::exists("tr.tr"));
  EXPECT_EQ(std::filesystem::file_size("demo.tr"), demo);
  s = saved;
}

TEST_F(ReplayDisplay, EveryRouteRecordedReplaysInItsOwnWorld) {
  // Each route raced with RECORD on and its recording replayed from the panel: the replay opens
  // the scene file the race ran in, and the trucks it makes stand in its rooms.
  install_recording();
  GameSettings& s = game_settings();
  const GameSettings saved = s;
  s.recording = 1;
  start();
  for (int32_t mode : {race_trial, race_circuit, race_night_city, race_country, race_mountain}) {
    SCOPED_TRACE(mode);
    race_to_main_menu();
    s.raceMode = mode;
    start_race();
    for (int i = 0; i < 40; ++i) frame();
    ASSERT_NE(app->raceScene->module, nullptr);
    const std::string raced = app->raceScene->module->name;
    // From the town, as a race ends: the race scene unloaded first.
    app->raceScene->history_close();
    race_to_main_menu();
    ASSERT_TRUE(play_recording_with_panel("tr.tr", mode, 0, false));
    for (int i = 0; i < 10; ++i) frame();
    ReplayAppl* replay = app->replayScene;
    ASSERT_NE(replay->module, nullptr);
    EXPECT_EQ(replay->module->name, raced);
    EXPECT_EQ(replay->raceMode, mode);
    int copies = 0;
    for (_Vehicle* v = _Vehicle::first(); v; v = v->next_vehicle()) {
      if (!v->received) continue;
      ++copies;
      ASSERT_NE(v->item_space, nullptr);
      bool ours = false;
      for (const auto& m : replay->modules) ours = ours || v->item_space->owner == m.get();
      EXPECT_TRUE(ours) << v->item_space->name();
    }
    EXPECT_GT(copies, 0);
    replay_panel_command(replay_off);
    frame();
  }
  s = saved;
}

}  // namespace
