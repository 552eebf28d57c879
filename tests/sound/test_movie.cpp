// The movie player: placement, playing on the engine clock with its sound, the end and pause
// notices, the open count, and missing or broken files.

#include <sys/stat.h>

#include "child_answer.h"
#include "media_fixture.h"
#include "sound/movie_player.h"

using namespace movie_test;

namespace {

class Movies : public MovieFixture {};

TEST_F(Movies, ACentredPlacementAtTheMoviesOwnSize) {
  struct Case {
    int w, h;
    int32_t placement[4];
  };
  const Case cases[] = {
      {320, 240, {160, 120, 480, 360}},  // smaller
      {640, 480, {0, 0, 640, 480}},      // equal
      {800, 600, {-80, -60, 720, 540}},  // larger: hangs off the edges, not scaled
  };
  for (const Case& c : cases) {
    save("m.avi", movie_bytes(c.w, c.h, 1, 0));
    vrMovie movie;
    movie_open(&movie, "M.AVI", &owner);  // the game's names: any case
    ASSERT_EQ(movie.error, movie_ok) << c.w;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(movie.placement[i], c.placement[i]) << c.w << " " << i;
  }
}

TEST_F(Movies, FramesFollowTheClockAndTheEndIsNoticedOnce) {
  save("intro.avi", movie_bytes(320, 240, 4));
  vrMovie movie;
  movie_open(&movie, ".\\intro.avi", &owner);
  ASSERT_EQ(movie_play(&movie, -1), movie_ok);
  EXPECT_EQ(movie.playing, 1);
  for (int t = 0; t < 400; t += 20) {
    const uint32_t expected = rgb_of(frame_colour(t / 100));
    const auto& picture = movie.player->picture();
    EXPECT_EQ(picture.front(), expected) << t;
    EXPECT_EQ(picture.back(), expected) << t;
    EXPECT_TRUE(notices.empty()) << t;
    step(20);
  }
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0], 400);
  EXPECT_EQ(movie.playing, 0);
  for (int i = 0; i < 5; ++i) step(20);
  EXPECT_EQ(notices.size(), 1u);
}

TEST_F(Movies, ThePictureGoesOverTheGameFrameAtItsPlacement) {
  save("m.avi", movie_bytes(320, 240, 2, 0));
  vrMovie movie;
  movie_open(&movie, "m.avi", &owner);
  movie_play(&movie, -1);
  std::vector<uint8_t> game(640 * 480, 1);
  uint32_t colours[256] = {};
  colours[1] = 0x123456;
  platform::present_frame(game.data(), 640, 480, 640, platform::frame_8bit, colours);
  const platform::FrameCopy& f = platform::last_frame();
  auto at = [&](int x, int y) { return f.rgb[size_t(y) * 640 + size_t(x)]; };
  EXPECT_EQ(at(159, 119), 0x123456u);
  EXPECT_EQ(at(160, 120), rgb_of(frame_colour(0)));
  EXPECT_EQ(at(479, 359), rgb_of(frame_colour(0)));
  EXPECT_EQ(at(480, 360), 0x123456u);
  movie_close(&movie);
  platform::present_frame(game.data(), 640, 480, 640, platform::frame_8bit, colours);
  EXPECT_EQ(platform::last_frame().rgb[240 * 640 + 320], 0x123456u);
}

// Plays the tone movie once with the headless device recording; the pictures seen and the sound.
std::vector<int16_t> record_run(std::vector<uint32_t>& pictures) {
  Recording recording;
  platform::set_virtual_clock(0);
  vrMovie movie;
  movie_open(&movie, "tone.avi", nullptr);
  movie_play(&movie, -1);
  for (int i = 0; i < 30; ++i) {
    pictures.push_back(movie.player->picture()[0]);
    platform::advance_virtual_clock(20);
    platform::deliver_posted_events([](const platform::Event&) {});
  }
  movie_close(&movie);
  return recording.take();
}

TEST_F(Movies, TheSoundPlaysBesideAndTwoRunsAreTheSame) {
  save("tone.avi", movie_bytes(64, 48, 5, 1000));
  std::vector<uint32_t> first, second;
  const std::vector<int16_t> a = record_run(first);
  const std::vector<int16_t> b = record_run(second);
  EXPECT_EQ(first, second);
  EXPECT_EQ(a, b);
  // The first half second: a 1 kHz tone, loud.
  ASSERT_GE(a.size(), 11025u);
  EXPECT_GT(level(a, 0, 11025), 4000.0);
  EXPECT_NEAR(sign_changes(a, 0, 11025), 1000, 60);
}

TEST_F(Movies, MoviesShareOneOpeningAndOnlyCountedOpeningsAreGivenBack) {
  save("m.avi", movie_bytes(32, 24, 1, 0));
  const int base = movie_open_count();
  {
    vrMovie a, b;
    movie_open(&a, "m.avi", &owner);
    movie_open(&b, "m.avi", &owner);
    EXPECT_EQ(movie_open_count(), base + 2);
    movie_close(&a);
    EXPECT_EQ(movie_open_count(), base + 1);
    movie_close(&a);  // twice: nothing more
    EXPECT_EQ(movie_open_count(), base + 1);
  }
  EXPECT_EQ(movie_open_count(), base);
  // Without a window the device does not open: error 2, not counted, and closing keeps the count.
  platform::destroy_window();
  vrMovie c;
  movie_open(&c, "m.avi", &owner);
  EXPECT_EQ(c.error, movie_device_failed);
  EXPECT_EQ(movie_open_count(), base);
  movie_close(&c);
  EXPECT_EQ(movie_open_count(), base);
  platform::WindowConfig config;
  ASSERT_TRUE(platform::create_window(config));
}

TEST_F(Movies, PauseSendsTheNoticeOnlyWithAPointer) {
  save("m.avi", movie_bytes(32, 24, 10, 0));
  vrMovie movie;
  movie_open(&movie, "m.avi", &owner);
  movie_play(&movie, -1);
  step(100);
  movie_pause(&movie, nullptr);
  EXPECT_EQ(movie.playing, 0);
  pump();
  EXPECT_TRUE(notices.empty());
  movie_play(&movie, -1);
  step(120);
  int32_t position = -1;
  movie_pause(&movie, &position);
  EXPECT_EQ(position, 220);
  pump();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0], 220);
  // Paused, the picture and position stay while the clock runs on.
  step(500);
  EXPECT_EQ(movie.player->position_ms(), 220);
  EXPECT_EQ(movie.player->picture()[0], rgb_of(frame_colour(2)));
}

TEST_F(Movies, PlayingToAnEndPositionStopsThereWithTheNotice) {
  save("m.avi", movie_bytes(32, 24, 10, 0));
  vrMovie movie;
  movie_open(&movie, "m.avi", &owner);
  movie_play(&movie, 250);
  for (int i = 0; i < 20; ++i) step(20);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0], 250);
  EXPECT_EQ(movie.player->picture()[0], rgb_of(frame_colour(2)));
}

TEST_F(Movies, MissingOrBrokenFilesAreErrorOneWithAWarning) {
  std::vector<uint8_t> good = movie_bytes(32, 24, 3, 0);
  std::vector<uint8_t> huge = good;
  // The picture's width in its format chunk (the first "strf" after "vids") made 5000.
  const std::string text(huge.begin(), huge.end());
  const size_t strf = text.find("strf", text.find("vids"));
  ASSERT_NE(strf, std::string::npos);
  huge[strf + 12] = 0x88, huge[strf + 13] = 0x13;
  save("garbage.avi", std::vector<uint8_t>(2000, 0x5A));
  save("header.avi", std::vector<uint8_t>(good.begin(), good.begin() + 12));
  save("huge.avi", huge);
  for (const char* name : {"missing.avi", "garbage.avi", "header.avi", "huge.avi"}) {
    vrMovie movie;
    movie_open(&movie, name, &owner);
    EXPECT_EQ(movie.error, movie_file_failed) << name;
    EXPECT_EQ(movie.open, 0) << name;
    EXPECT_EQ(movie_play(&movie, -1), movie_file_failed) << name;
    EXPECT_EQ(movie.playing, 0) << name;
    EXPECT_NE(read_file("warn.log").find(name), std::string::npos) << name;
  }
}

// A movie whose name leads to a pipe is refused as a missing one is, named in the warning, without
// waiting for a writer (the opening runs in a child process, which an alarm would end).
TEST_F(Movies, AMovieNamedByAPipeIsRefusedWithoutWaiting) {
  ASSERT_EQ(::mkfifo("pipe.avi", 0644), 0);
  EXPECT_EQ(answer_in_child([&] {
              vrMovie movie;
              movie_open(&movie, "pipe.avi", &owner);
              return movie.error == movie_file_failed && movie.open == 0 &&
                     read_file("warn.log").find("pipe.avi") != std::string::npos;
            }),
            1);
}

// A movie plays its chunks in the order they lie in the file, whatever its index says: an index
// that sends every picture to the first, or that claims a chunk far larger than the file (which
// would hold the reader for seconds), changes nothing.
TEST_F(Movies, TheIndexIsNotWhatAMovieIsPlayedBy) {
  const std::vector<uint8_t> good = movie_bytes(32, 24, 4, 0);
  const std::string text(good.begin(), good.end());
  const size_t idx1 = text.rfind("idx1");
  ASSERT_NE(idx1, std::string::npos);
  const auto word = [](const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
  };
  const auto put = [](std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
  };
  const size_t entries = word(good, idx1 + 4) / 16;
  std::vector<uint8_t> sameFirst = good, huge = good;
  uint32_t first = 0;
  for (size_t i = 0; i < entries; ++i) {
    const size_t e = idx1 + 8 + 16 * i;
    if (good[e + 2] != 'd') continue;  // a picture chunk ("00db")
    if (!first) first = word(good, e + 8);
    put(sameFirst, e + 8, first);
    put(huge, e + 12, 0x30000000);
  }
  ASSERT_NE(first, 0u);
  for (const auto& [name, bytes] : {std::pair{"first.avi", sameFirst}, std::pair{"huge.avi", huge}}) {
    SCOPED_TRACE(name);
    save(name, bytes);
    vrMovie movie;
    movie_open(&movie, name, &owner);
    ASSERT_EQ(movie.error, movie_ok);
    movie_play(&movie, -1);
    for (int t = 0; t < 400; t += 100) {
      EXPECT_EQ(movie.player->picture()[0], rgb_of(frame_colour(t / 100))) << t;
      step(100);
    }
  }
}

TEST_F(Movies, AFileCutShortEndsWithTheNotice) {
  std::vector<uint8_t> cut = movie_bytes(32, 24, 10, 0);
  cut.resize(cut.size() / 2);
  save("cut.avi", cut);
  vrMovie movie;
  movie_open(&movie, "cut.avi", &owner);
  ASSERT_EQ(movie.error, movie_ok);
  movie_play(&movie, -1);
  for (int i = 0; i < 60 && notices.empty(); ++i) step(20);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_LT(notices[0], 1000);
  EXPECT_EQ(movie.playing, 0);
}

}  // namespace
