// CD audio on a test-written disc image of a data track and three tone tracks: the state table,
// looping and the callback, refused ranges, the volume arithmetic and a disc that fails mid-play.
#include <cstring>
#include <filesystem>

#include "media_fixture.h"
#include "platform/cd_audio.h"
#include "sound/cd_audio.h"
#include "tools/worldgen/media/disc_image.h"

using namespace movie_test;

namespace {

int calls = 0;
int lastArgs[2] = {-1, -1};
void on_track_end(int a, int b) {
  ++calls;
  lastArgs[0] = a;
  lastArgs[1] = b;
}

constexpr int kTones[] = {441, 882, 1323};  // tracks 2, 3 and 4, one second each

class CdAudio : public MovieFixture {
 protected:
  void SetUp() override {
    MovieFixture::SetUp();
    std::vector<std::vector<int16_t>> audio;
    for (int hz : kTones) {
      std::vector<int16_t> t(44100 * 2);
      for (size_t i = 0; i < t.size(); ++i) t[i] = int16_t(10000 * std::sin(2 * M_PI * hz * double(i / 2) / 44100));
      audio.push_back(t);
    }
    const worldgen::DiscImage image = worldgen::disc_image("tones.bin", std::vector<uint8_t>(100, 'd'), audio);
    std::ofstream("tones.cue") << image.cue;
    save("tones.bin", image.bin);
    setenv("HAULWAY_CDROM", (std::filesystem::current_path() / "tones.cue").c_str(), 1);
    calls = 0;
  }
  void TearDown() override {
    cd_close();
    unsetenv("HAULWAY_CDROM");
    MovieFixture::TearDown();
  }
  void run(double ms) {
    for (double t = 0; t < ms; t += 20) step(20);
  }
};

TEST_F(CdAudio, ARangePlaysToItsEndAndCallsBackOnce) {
  ASSERT_EQ(cd_open(on_track_end, "D:"), 0);
  EXPECT_EQ(cd_play(2, 3, 0), 0);
  EXPECT_TRUE(cd_state().playing);
  // Playing while playing answers 0 and keeps the first range.
  EXPECT_EQ(cd_play(3, 4, 0), 0);
  EXPECT_EQ(cd_state().from, 2u);
  run(900);
  EXPECT_EQ(calls, 0);
  run(200);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(lastArgs[0], 1);
  EXPECT_EQ(lastArgs[1], 0);
  EXPECT_FALSE(cd_state().playing);
  run(500);
  EXPECT_EQ(calls, 1);
}

TEST_F(CdAudio, ALoopReplaysWithoutTheCallbackUntilStopped) {
  ASSERT_EQ(cd_open(on_track_end, nullptr), 0);
  EXPECT_EQ(cd_play(3, 4, 1), 0);
  run(2500);
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(cd_state().playing);
  EXPECT_EQ(cd_stop(), 0);
  EXPECT_FALSE(cd_state().playing);
  EXPECT_FALSE(cd_state().loop);
  run(1500);
  EXPECT_EQ(calls, 0);
}

TEST_F(CdAudio, TheTrackPlayedIsTheOneHeard) {
  ASSERT_EQ(cd_open(on_track_end, "D:"), 0);
  Recording recording;
  cd_play(3, 4, 0);
  run(1000);
  const std::vector<int16_t> heard = recording.take();
  ASSERT_GE(heard.size(), 22050u);
  EXPECT_NEAR(sign_changes(heard, 2000, 11025), kTones[1], 30);  // half a second: twice a cycle
  cd_set_volume(0.5);
  cd_close();
  // Half the volume: half the level.
  ASSERT_EQ(cd_open(on_track_end, "D:"), 0);
  Recording quieter;
  cd_play(3, 4, 0);
  run(500);
  EXPECT_NEAR(level(quieter.take(), 2000, 8000) / level(heard, 2000, 8000), 0.5, 0.02);
  cd_set_volume(1.0);
}

TEST_F(CdAudio, RangesOutsideTheDiscAreRefused) {
  ASSERT_EQ(cd_open(on_track_end, "D:"), 0);
  const uint32_t tmsf_3_0_59_0 = 3 | 59 << 16;  // past track 3's second, still on the disc
  const struct {
    uint32_t from, to;
    int answer;
  } cases[] = {
      {9, 10, 2},                          // no such track
      {3, 2, 2},                           // the end before the start
      {3, 3, 2},                           // an empty range
      {2, 3 | 60 << 16, 2},                // second 60
      {2, 3 | 75u << 24, 2},               // frame 75
      {1, 2, 2},                           // the data track
      {4, 5, 2},                           // after the last track: no track 5
      {2, tmsf_3_0_59_0, 2},               // beyond the disc's end
      {2, 4, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cd_play(c.from, c.to, 0), c.answer) << std::hex << c.from << " " << c.to;
    EXPECT_EQ(cd_state().playing, c.answer == 0);
  }
}

TEST_F(CdAudio, OpeningClosingAndTheDriveText) {
  // Close right after open: nothing called.
  ASSERT_EQ(cd_open(on_track_end, "E:\\"), 0);
  EXPECT_STREQ(cd_state().drive, "E:");
  cd_close();
  run(200);
  EXPECT_EQ(calls, 0);
  // A second open while playing closes the first device: its range never calls back.
  ASSERT_EQ(cd_open(on_track_end, "D:"), 0);
  cd_play(2, 3, 0);
  ASSERT_EQ(cd_open(on_track_end, std::string(40, 'x').c_str()), 0);  // the text is cut to 31
  EXPECT_EQ(std::strlen(cd_state().drive), 31u);
  EXPECT_FALSE(cd_state().playing);
  run(1500);
  EXPECT_EQ(calls, 0);
  // No image, no disc: 1, and the game stays silent.
  setenv("HAULWAY_CDROM", "missing.cue", 1);
  EXPECT_EQ(cd_open(on_track_end, "D:"), 1);
  EXPECT_FALSE(cd_state().open);
  EXPECT_EQ(cd_play(2, 3, 0), 0);
  EXPECT_FALSE(cd_state().playing);
  std::ofstream("bad.cue") << "FILE \"nothing.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n";
  setenv("HAULWAY_CDROM", "bad.cue", 1);
  EXPECT_EQ(cd_open(on_track_end, "D:"), 1);
}

TEST_F(CdAudio, VolumeLevelsSetTheControl) {
  const struct {
    double level;
    uint32_t value;
  } cases[] = {{1.0, 65534}, {0.5, 32767}, {0.0, 0}, {-3.0, 0}, {7.0, 65534}};
  for (const auto& c : cases) {
    EXPECT_EQ(cd_set_volume(c.level), 0);
    EXPECT_EQ(cd_state().volume, c.value) << c.level;
  }
  cd_set_volume(1.0);
}

TEST_F(CdAudio, ADiscThatFailsMidPlayEndsTheRangeWithAWarning) {
  ASSERT_EQ(cd_open(on_track_end, "D:"), 0);
  // The image loses everything after the middle of track 2, as a disc taken out would.
  std::filesystem::resize_file("tones.bin", std::filesystem::file_size("tones.bin") - 2352 * 75 * 2 - 2352 * 40);
  cd_play(2, 3, 0);
  run(1200);
  EXPECT_FALSE(cd_state().playing);
  EXPECT_EQ(calls, 0);
  EXPECT_NE(read_file("warn.log").find("CD audio"), std::string::npos);
  // Not stuck: the next play is taken.
  EXPECT_EQ(cd_play(4, 4 | 1 << 16, 0), 0);
  EXPECT_TRUE(cd_state().playing);
}

}  // namespace

// A sheet may leave a track without its index 1 (the library then puts it before the disc's first
// sector): the track has no start, and no range from it plays.
TEST_F(CdAudio, ATrackWithoutItsIndexOneHasNoStart) {
  // The library takes the image beside the sheet, of the sheet's name.
  std::filesystem::copy_file("tones.bin", "pregap.bin", std::filesystem::copy_options::overwrite_existing);
  std::ofstream("pregap.cue") << "FILE \"pregap.bin\" BINARY\r\n  TRACK 01 MODE1/2352\r\n    INDEX 00 00:00:00\r\n"
                                 "  TRACK 02 AUDIO\r\n    INDEX 00 00:00:01\r\n    INDEX 01 00:00:02\r\n";
  std::string error;
  auto disc = platform::CdDisc::open("pregap.cue", error);
  ASSERT_TRUE(disc) << error;
  EXPECT_EQ(disc->track_start(1), -1);
  EXPECT_EQ(disc->track_start(2), 2);
  setenv("HAULWAY_CDROM", "pregap.cue", 1);
  ASSERT_EQ(cd_open(on_track_end, "D:"), 0);
  EXPECT_EQ(cd_play(1, 2, 0), 2);
}

// The disc library keeps a sheet's tracks in a table of a disc's 99 and writes past it for every
// further TRACK it reads: a sheet that says TRACK more often is refused before the library opens
// it, however the word is written or wherever a long line puts it.
TEST_F(CdAudio, ASheetOfMoreTracksThanADiscHoldsIsRefusedBeforeTheLibraryReadsIt) {
  const auto sheet = [](int tracks, const char* keyword, const std::string& before = "") {
    std::string cue = "FILE \"tones.bin\" BINARY\n";
    for (int t = 0; t < tracks; ++t)
      cue += before + keyword + " 01 AUDIO\nINDEX 01 00:" + std::to_string(10 + t / 75) + ":" +
             std::to_string(10 + t % 75 % 60) + "\n";
    return cue;
  };
  const struct {
    const char* what;
    std::string cue;
    bool refused;
  } cases[] = {
      {"130 tracks", sheet(130, "TRACK"), true},
      {"101 tracks", sheet(101, "TRACK"), true},
      {"100 tracks", sheet(100, "TRACK"), true},
      {"in small letters", sheet(101, "track"), true},
      {"each after a long run of blanks", sheet(101, "TRACK", std::string(600, ' ')), true},
      {"a disc's 99", sheet(99, "TRACK"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream("many.cue") << c.cue;
    std::string error;
    const auto disc = platform::CdDisc::open("many.cue", error);
    EXPECT_EQ(error.find("names more tracks than a disc holds") != std::string::npos, c.refused) << error;
    if (c.refused) {
      EXPECT_FALSE(disc);
    }
  }
}

