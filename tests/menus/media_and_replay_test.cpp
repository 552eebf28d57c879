// The front end's CD music (the routes' track rows, the race start on a test-written disc image,
// silence without a disc or with a minimal install), the replay panel's rules (its lamp and clock)
// and the loading indicator's steps.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "menus/cd_music.h"
#include "menus/loading_pictures.h"
#include "menus/replay_panel.h"
#include "race/game_settings.h"
#include "sound/cd_audio.h"
#include "sound/media_fixture.h"
#include "tools/worldgen/media/disc_image.h"

namespace {

class CdMusic : public movie_test::MovieFixture {
 protected:
  void SetUp() override {
    MovieFixture::SetUp();
    // Six one-second tracks after the data track: tracks 2..7, each its own tone.
    std::vector<std::vector<int16_t>> audio;
    for (int k = 0; k < 6; ++k) audio.emplace_back(44100 * 2, int16_t(1000 * (k + 1)));
    const worldgen::DiscImage image = worldgen::disc_image("music.bin", std::vector<uint8_t>(100, 'd'), audio);
    std::ofstream("music.cue") << image.cue;
    movie_test::save("music.bin", image.bin);
    game_settings().sfxvol = 50;
    game_settings().midivol = 40;
  }
  void TearDown() override {
    cd_music_shut_down();
    unsetenv("HAULWAY_CDROM");
    MovieFixture::TearDown();
  }
  void use_disc() { setenv("HAULWAY_CDROM", (std::filesystem::current_path() / "music.cue").c_str(), 1); }
  void run(double ms) {
    for (double t = 0; t < ms; t += 20) step(20);
  }
};

}  // namespace

TEST(CdMusicTracks, EachRouteRunsItsRowOfFiveAndWraps) {
  struct Case {
    int32_t mode;
    int tracks[6];
  } cases[] = {
      {401, {3, 4, 5, 6, 2, 3}}, {402, {2, 3, 4, 5, 6, 2}}, {403, {4, 5, 6, 2, 3, 4}},
      {404, {5, 6, 5, 3, 4, 5}}, {405, {6, 2, 3, 4, 5, 6}},
  };
  for (const Case& c : cases) {
    int32_t counter = 0;
    for (int i = 0; i < 6; ++i) EXPECT_EQ(cd_music_track(c.mode, counter), c.tracks[i]) << c.mode << " step " << i;
  }
  int32_t counter = 0;
  EXPECT_EQ(cd_music_track(406, counter), 0);
  EXPECT_EQ(counter, 0);
}

TEST_F(CdMusic, ARacePlaysItsRouteFromTheDiscAndMovesOnAtEachTrackEnd) {
  write_file("truck.ini", "[INSTALL]\nmode=medium\nSOURCE=d:\\game\n");
  use_disc();
  cd_music_start_up();
  ASSERT_TRUE(cd_music_in_use());
  cd_music_race_start(race_night_city);
  EXPECT_TRUE(cd_state().playing);
  EXPECT_EQ(cd_state().from, 4u);
  EXPECT_EQ(cd_state().to, 5u);
  EXPECT_STREQ(cd_state().drive, "d:");
  EXPECT_EQ(cd_state().volume, 13106u);  // 50 x 40 / 10000 = 0.2 of the control
  run(1200);
  EXPECT_TRUE(cd_state().playing);
  EXPECT_EQ(cd_state().from, 5u);
  cd_music_close();
  EXPECT_FALSE(cd_state().open);
}

TEST_F(CdMusic, NoDiscOrAMinimalInstallStaysSilent) {
  // A minimal install (the default) never opens the CD, even with a disc at hand.
  use_disc();
  cd_music_start_up();
  EXPECT_FALSE(cd_music_in_use());
  cd_music_race_start(race_circuit);
  EXPECT_FALSE(cd_state().open);
  // In use, with no drive: nothing opens, nothing is reported.
  unsetenv("HAULWAY_CDROM");
  write_file("truck.ini", "[INSTALL]\nmode=medium\nSOURCE=q:\n");
  cd_music_start_up();
  cd_music_race_start(race_circuit);
  EXPECT_FALSE(cd_state().playing);
  EXPECT_FALSE(std::filesystem::exists("warn.log"));
  EXPECT_TRUE(boxes.empty());
}

// A sheet of more tracks than a disc holds overran the disc library's table as it was read (130
// crashed the game as the music started): it is refused before the library sees it, and the game
// stays silent. A sheet of a whole disc's 99 plays as any other.
TEST_F(CdMusic, ASheetOfMoreTracksThanADiscHoldsIsRefusedUnread) {
  write_file("truck.ini", "[INSTALL]\nmode=medium\nSOURCE=d:\\game\n");
  const auto sheet = [](int tracks, const char* keyword) {
    std::string cue = "FILE \"long.bin\" BINARY\n";
    for (int t = 0; t < tracks; ++t) {
      const int frame = 8 * t;  // eight sectors a track
      char lines[96];
      std::snprintf(lines, sizeof lines, "  %s %02d AUDIO\n    INDEX 01 %02d:%02d:%02d\n", keyword, t % 99 + 1,
                    frame / 75 / 60, frame / 75 % 60, frame % 75);
      cue += lines;
    }
    return cue;
  };
  const struct {
    int tracks;
    const char* keyword;
    bool plays;
  } cases[] = {{130, "TRACK", false}, {110, "TRACK", false}, {101, "TRACK", false}, {100, "TRACK", false},
               {101, "track", false}, {99, "TRACK", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.tracks) + " " + c.keyword);
    std::ofstream("long.cue") << sheet(c.tracks, c.keyword);
    movie_test::save("long.bin", std::vector<uint8_t>(size_t(2352) * 8 * size_t(c.tracks), 0));
    setenv("HAULWAY_CDROM", (std::filesystem::current_path() / "long.cue").c_str(), 1);
    cd_music_start_up();
    ASSERT_TRUE(cd_music_in_use());
    cd_music_race_start(race_night_city);
    EXPECT_EQ(cd_state().open, c.plays);
    EXPECT_EQ(cd_state().playing, c.plays);
    run(100);
    cd_music_shut_down();
  }
}

// A disc image the game cannot open leaves it silent and says why in warn.log, once however often
// the menus open the disc again. Only TRACK commands count towards a disc's 99: a sheet whose
// titles say "track" plays.
TEST_F(CdMusic, ASheetThatCannotBeOpenedIsToldOnceAndTitlesAreNoTracks) {
  write_file("truck.ini", "[INSTALL]\nmode=medium\nSOURCE=d:\\game\n");
  const auto sheet = [](int tracks, bool titled) {
    std::string cue = "FILE \"titled.bin\" BINARY\n";
    for (int t = 0; t < tracks; ++t) {
      const int frame = 8 * t;
      char lines[160];
      std::snprintf(lines, sizeof lines, "  TRACK %02d AUDIO\n%s    INDEX 01 %02d:%02d:%02d\n", t + 1,
                    titled ? "    TITLE \"Track of tracks, track TRACK\"\n" : "", frame / 75 / 60, frame / 75 % 60,
                    frame % 75);
      cue += lines;
    }
    return cue;
  };
  const struct {
    const char* name;
    std::string cue;
    const char* told;  // what warn.log says of it; null: it plays
  } cases[] = {
      {"over.cue", sheet(101, false), "names more tracks than a disc holds"},
      {"empty.cue", "", "empty.cue"},
      {"junk.cue", "\x01\x02 nothing a sheet says \xff\n\n", "junk.cue"},
      {"index.cue", "FILE \"titled.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 aa:bb:cc\n", "index.cue"},
      {"titled50.cue", sheet(50, true), nullptr},
      {"titled99.cue", sheet(99, true), nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string told = c.told ? c.told : "";
    std::filesystem::remove("warn.log");
    std::ofstream(c.name) << c.cue;
    // The library takes the image beside the sheet, of the sheet's name.
    const std::string image = std::string(c.name).substr(0, std::strlen(c.name) - 4) + ".bin";
    movie_test::save(image, std::vector<uint8_t>(size_t(2352) * 8 * 99, 0));
    setenv("HAULWAY_CDROM", (std::filesystem::current_path() / c.name).c_str(), 1);
    for (int again = 0; again < 2; ++again) {
      cd_music_start_up();
      ASSERT_TRUE(cd_music_in_use());
      cd_music_race_start(race_night_city);
      EXPECT_EQ(cd_state().playing, told.empty());
      run(100);
      cd_music_shut_down();
    }
    const std::string log = read_file("warn.log");
    if (told.empty()) {
      EXPECT_EQ(log, "");
    } else {
      EXPECT_NE(log.find("CD audio: no music from "), std::string::npos) << log;
      EXPECT_NE(log.find(told), std::string::npos) << log;
      EXPECT_EQ(log.find('\n'), log.size() - 1) << "told once: " << log;
    }
  }
}

TEST(ReplayPanelRules, TheClockWrapsItsMinutesAt99AndTheLampFollowsTheSpeed) {
  struct Clock {
    double ms;
    int digits[4];
  } clocks[] = {
      {0, {0, 0, 0, 0}}, {59999, {0, 0, 5, 9}}, {3599000, {5, 9, 5, 9}}, {5999000, {0, 0, 5, 9}}, {-5, {0, 0, 0, 0}},
      {NAN, {0, 0, 0, 0}},
  };
  for (const Clock& c : clocks) {
    int d[4];
    replay_clock_digits(c.ms, d);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(d[i], c.digits[i]) << c.ms << " digit " << i;
  }
  EXPECT_EQ(replay_play_state(false, 1.0, 2), 1);
  EXPECT_EQ(replay_play_state(true, 0.0, 2), 1);
  EXPECT_EQ(replay_play_state(true, -1.0, 2), 0);
  EXPECT_EQ(replay_play_state(true, 1.0, 0), 2);
  EXPECT_EQ(replay_play_state(true, 1.3, 0), 3);
}

TEST(MenuLoading, TheIndicatorGrowsATenthACallAndStaysFull) {
  const int expected[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10, 10};
  for (int call = 0; call < 12; ++call) EXPECT_EQ(menu_loading_indicator(call), expected[call]) << call;
}

TEST(MenuLoading, TheRaceBarFillsItsFrameATenthAStepAndStaysFull) {
  const LoadingBarRects first = race_loading_bar(640, 480, 0);
  EXPECT_EQ(first.frameX0, 160);
  EXPECT_EQ(first.frameX1, 480);
  EXPECT_EQ(first.frameY0, 460);
  EXPECT_EQ(first.frameY1, 470);
  EXPECT_EQ(first.barX0, 162);
  EXPECT_EQ(first.barY0, 462);
  EXPECT_EQ(first.barY1, 468);
  const int inner = 478 - 162 + 1;
  for (int step : {0, 4, 9, 10, 30}) {
    const LoadingBarRects r = race_loading_bar(640, 480, step);
    EXPECT_EQ(r.barX1 - r.barX0 + 1, inner * std::min(step + 1, 10) / 10) << step;
  }
  EXPECT_EQ(race_loading_bar(640, 480, 9).barX1, 478);  // the whole inside of the frame
}
