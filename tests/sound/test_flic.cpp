// The FLIC player: chunk decoding with clipping, frame stepping, the index cache and bad files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "display/device.h"
#include "display/palette.h"
#include "display/surface.h"
#include "display/widget_paint.h"
#include "engine/widgets/widget_item.h"
#include "platform/backend.h"
#include "platform/clock.h"
#include "child_answer.h"
#include "engine/core_fixture.h"
#include "flic_builder.h"
#include "sound/flic_reader.h"
#include "sound/flick.h"
#include "sound/vr_flick.h"
#include "tools/worldgen/media/flic_file.h"
#include "tools/worldgen/formats/palette.h"

using namespace flic_test;

namespace {

constexpr int W = 4, H = 3;
const Bytes kStart = bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});

class FlicTest : public CoreFixture {
 protected:
  static void save(const std::string& name, const Bytes& data) {
    std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), long(data.size()));
  }
  static Bytes load(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
  static Bytes picture(const Flick& f) { return Bytes(f.pixels, f.pixels + size_t(f.width) * size_t(f.height)); }
  std::string warnings() { return read_file("warn.log"); }
};

TEST_F(FlicTest, EachChunkTypeDecodesASmallFrame) {
  struct Case {
    const char* name;
    Bytes chunk;
    Bytes expected;
  };
  const Case cases[] = {
      {"black", chunk(13, {}), Bytes(12, 0)},
      {"byte run", chunk(15, bytes({0, 3, 7, 0xFF, 9, 0, 4, 5, 0, 0xFC, 1, 2, 3, 4})),
       bytes({7, 7, 7, 9, 5, 5, 5, 5, 1, 2, 3, 4})},
      {"copy", chunk(16, bytes({20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31})),
       bytes({20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31})},
      // From line 1, one line: skip 1 and copy two, then repeat one.
      {"byte delta", chunk(12, words({1, 1}) + bytes({2, 1, 2, 40, 41, 0, 0xFF, 42})),
       bytes({1, 2, 3, 4, 5, 40, 41, 42, 9, 10, 11, 12})},
      // Skip a line, one word pair copied; then the last pixel set and a word repeated.
      {"word delta", chunk(7, words({2, 0xFFFF, 1}) + bytes({0, 1, 50, 51}) + words({0x8000 | 60, 1}) + bytes({0, 0xFF, 61, 62})),
       bytes({1, 2, 3, 4, 50, 51, 7, 8, 61, 62, 11, 60})},
      {"stamp skipped", chunk(18, bytes({1, 2, 3, 4, 5, 6})), kStart},
  };
  for (const Case& c : cases) {
    save("a.flc", file(0xAF12, W, H, {frame({literal_rows(W, kStart)}), frame({c.chunk})}));
    std::filesystem::remove("a.idx");
    Flick f("a.flc", W, H);
    ASSERT_TRUE(f.ready()) << c.name;
    EXPECT_EQ(f.go_to_frame(0), 0);
    EXPECT_EQ(picture(f), kStart) << c.name;
    EXPECT_EQ(f.go_to_frame(1), 0);
    EXPECT_EQ(picture(f), c.expected) << c.name;
    EXPECT_FALSE(f.error()) << c.name;
  }
}

TEST_F(FlicTest, PaletteChunksSetEntriesAndStopAtTheLastOne) {
  // 256: skip 2, two colours; then skip to 254 and four more, of which only two fit.
  const Bytes colour256 = chunk(4, words({2}) + bytes({2, 2, 10, 20, 30, 40, 50, 60, 250, 4, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4}));
  const Bytes colour64 = chunk(11, words({1}) + bytes({5, 1, 63, 1, 2}));
  save("p.flc", file(0xAF12, W, H, {frame({colour256, colour64})}));
  Flick f("p.flc", W, H);
  ASSERT_EQ(f.go_to_frame(0), 0);
  EXPECT_TRUE(f.paletteChanged);
  EXPECT_FALSE(f.error());
  auto rgb = [&](int i) { return Bytes(f.palette->colours[i], f.palette->colours[i] + 3); };
  EXPECT_EQ(rgb(2), bytes({10, 20, 30}));
  EXPECT_EQ(rgb(3), bytes({40, 50, 60}));
  EXPECT_EQ(rgb(254), bytes({1, 1, 1}));
  EXPECT_EQ(rgb(255), bytes({2, 2, 2}));
  EXPECT_EQ(rgb(5), bytes({252, 4, 8}));  // six-bit components shifted up
}

TEST_F(FlicTest, WritesAreClippedToThePictureNotTheHeader) {
  // The file says 8 x 8; the picture is 4 x 3 (smaller) or 10 x 10 (larger).
  Bytes rows;
  for (int y = 0; y < 8; ++y) rows = rows + bytes({1, 8, y + 1});
  const Bytes run = chunk(15, rows);
  Bytes copy(64);
  for (int i = 0; i < 64; ++i) copy[size_t(i)] = uint8_t(i);
  const Bytes delta = chunk(7, words({2, 0xFFF9}) + words({1}) + bytes({6, 1, 9, 9}) + words({1}) + bytes({200, 0x81, 7, 7}));
  const Bytes fliDelta = chunk(12, words({7, 1}) + bytes({1, 250, 0x80, 3}));
  const std::vector<Bytes> chunks = {run, chunk(16, copy), delta, fliDelta};
  for (size_t i = 0; i < chunks.size(); ++i) {
    save("c.flc", file(0xAF12, 8, 8, {frame({chunks[i]})}));
    std::filesystem::remove("c.idx");
    Flick small("c.flc", 4, 3), large("c.flc", 10, 10);
    EXPECT_EQ(small.go_to_frame(0), 0);
    EXPECT_EQ(large.go_to_frame(0), 0);
    EXPECT_FALSE(small.error());
    EXPECT_FALSE(large.error());
    if (i == 0) {
      // The large picture keeps zeros right of and below the file's 8 x 8.
      EXPECT_EQ(picture(small), bytes({1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3}));
      EXPECT_EQ(large.pixels[7 * 10 + 7], 8);
      EXPECT_EQ(large.pixels[7 * 10 + 8], 0);  // beyond the file's width
    }
  }
}

TEST_F(FlicTest, GeneratedAnimationsDecodeToTheirFrames) {
  const worldgen::Palette palette;
  std::vector<Bytes> frames;
  for (int i = 0; i < 6; ++i) {
    Bytes f(8 * 6);
    for (size_t p = 0; p < f.size(); ++p) f[p] = uint8_t((p * 7 + size_t(i) * 13) % 251);
    frames.push_back(f);
  }
  frames[2] = frames[1];           // an empty frame
  frames[3].assign(8 * 6, 0);      // a black one, then a copied one
  frames[5][8 * 5 + 7] ^= 0x55;    // a change on the last line only
  for (auto kind : {worldgen::FlicKind::kFli, worldgen::FlicKind::kFlc}) {
    save("g.flc", worldgen::flic_file(kind, 8, 6, 100, palette, frames));
    std::filesystem::remove("g.idx");
    Flick f("g.flc", 8, 6);
    ASSERT_EQ(f.frame_count(), 6);
    EXPECT_EQ(f.frame_kinds()[2], flic_empty);
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(f.go_to_frame(i), 0);
      EXPECT_EQ(picture(f), frames[size_t(i)]) << "frame " << i;
    }
    const int shift = kind == worldgen::FlicKind::kFli ? 2 : 0;
    for (int c = 0; c < 256; c += 37)
      EXPECT_EQ(f.palette->colours[c][1], (palette[c].g >> shift) << shift) << c;
  }
}

TEST_F(FlicTest, GoToFrameAnswersAndSteps) {
  const Bytes a = literal_rows(W, kStart), b = chunk(13, {});
  save("s.fli", file(0xAF11, W, H, {frame({a}), frame({}), frame({b})}, /*frame1=*/9999));
  Flick f("s.fli", W, H);  // an FLI starts at byte 128 whatever its header says
  ASSERT_EQ(f.frame_count(), 3);
  EXPECT_EQ(f.frame_kinds()[0], flic_key);
  EXPECT_EQ(f.frame_kinds()[1], flic_empty);
  EXPECT_EQ(f.go_to_frame(-1), 2);
  EXPECT_EQ(f.go_to_frame(3), 2);
  EXPECT_EQ(f.go_to_frame(0), 0);
  EXPECT_EQ(f.go_to_frame(0), 1);
  EXPECT_EQ(f.go_to_frame(2), 0);
  EXPECT_EQ(picture(f), Bytes(12, 0));
  EXPECT_EQ(f.current_frame(), 2);
  // Back to the start: decoded again from the key frame.
  EXPECT_EQ(f.go_to_frame(0), 0);
  EXPECT_EQ(picture(f), kStart);
}

TEST_F(FlicTest, IndexCacheIsWrittenAndAStaleOneRebuilt) {
  const Bytes anim = file(0xAF12, W, H, {frame({literal_rows(W, kStart)}), frame({chunk(13, {})})});
  save("anim.flc", anim);
  Bytes good;
  {
    Flick f("anim.flc", W, H);
    good = load("anim.idx");
  }
  ASSERT_EQ(good.size(), 2u + 8 * 2);
  EXPECT_EQ(good[0], 2);
  EXPECT_EQ(good[2], 128);  // frame 0's offset
  Bytes outside = good;
  outside[6] = 0xFF, outside[7] = 0xFF, outside[8] = 0xFF;
  Bytes otherCount = good;
  otherCount[0] = 3;
  Bytes longer = good;
  longer.push_back(0);
  const Bytes cases[] = {otherCount, Bytes(good.begin(), good.end() - 1), longer, outside, bytes({1, 0})};
  for (const Bytes& stale : cases) {
    save("anim.idx", stale);
    Flick f("anim.flc", W, H);
    EXPECT_EQ(load("anim.idx"), good);
    EXPECT_EQ(f.go_to_frame(1), 0);
    EXPECT_EQ(picture(f), Bytes(12, 0));
  }
  EXPECT_EQ(Flick::cache_name("dir.v\\anim"), "dir.v\\anim.idx");
  EXPECT_EQ(Flick::cache_name("a.b.flc"), "a.b.idx");
}

// The index cache is written through a copy made new beside it: a pipe standing at the copy's name
// does not hold the opening (it runs in a child process, which an alarm would end), and a link there
// is not written through. The cache is written all the same.
TEST_F(FlicTest, TheCachesCopyIsMadeNewWhateverStandsAtItsName) {
  namespace fs = std::filesystem;
  save("anim.flc", file(0xAF12, W, H, {frame({literal_rows(W, kStart)}), frame({chunk(13, {})})}));
  save("notes.txt", bytes({1, 2, 3}));
  for (const bool pipe : {true, false}) {
    SCOPED_TRACE(pipe ? "a pipe" : "a link");
    fs::remove("anim.idx");
    fs::remove("anim.idx.tmp");
    if (pipe)
      ASSERT_EQ(::mkfifo("anim.idx.tmp", 0644), 0);
    else
      fs::create_symlink("notes.txt", "anim.idx.tmp");
    EXPECT_EQ(answer_in_child([] { return Flick("anim.flc", W, H).ready(); }), 1);
    EXPECT_EQ(fs::symlink_status("anim.idx").type(), fs::file_type::regular);
    EXPECT_EQ(load("anim.idx").size(), 2u + 8 * 2);
    EXPECT_EQ(load("notes.txt"), bytes({1, 2, 3}));
  }
}

// A looping animation goes back to its first frame over and over: a seek back inside the window
// takes the bytes it holds, and reads the file again only outside it.
TEST_F(FlicTest, ReaderSeeksBackInsideItsWindowWithoutReadingAgain) {
  save("r.bin", bytes({1, 2, 3, 4, 5, 6}));
  FlicReader reader;
  ASSERT_TRUE(reader.open("r.bin"));
  EXPECT_EQ(reader.dword(), 0x04030201u);
  // The file changed on disk behind the reader: the window still answers for it.
  save("r.bin", bytes({9, 9, 9, 9, 9, 9}));
  reader.seek(1);
  EXPECT_EQ(reader.byte(), 2);
  EXPECT_EQ(reader.tell(), 2u);
  reader.seek(6);  // the end: nothing more to read, and not failed
  EXPECT_FALSE(reader.failed());
  EXPECT_EQ(reader.byte(), 0);
  EXPECT_TRUE(reader.failed());
}

TEST_F(FlicTest, UnreadableFilesDecodeNothingAndSaySo) {
  const Bytes one = frame({literal_rows(W, kStart)});
  const struct {
    const char* name;
    Bytes data;
  } cases[] = {
      {"wrong_magic.flc", file(0x1234, W, H, {one})},
      {"no_frames.flc", file(0xAF12, W, H, {})},
      {"short.flc", Bytes(60, 0)},
  };
  for (const auto& c : cases) save(c.name, c.data);
  for (const char* name : {"wrong_magic.flc", "no_frames.flc", "short.flc", "missing.flc"}) {
    Flick f(name, W, H);
    EXPECT_FALSE(f.ready()) << name;
    EXPECT_EQ(f.go_to_frame(0), 2) << name;
    EXPECT_NE(warnings().find(name), std::string::npos) << name;
  }
}

TEST_F(FlicTest, ABrokenFrameFreezesAtTheLastGoodPicture) {
  const Bytes good = frame({literal_rows(W, kStart)});
  const Bytes badWord = frame({chunk(7, words({1, 0x4000}))});          // a delta word the format lacks
  Bytes overrun = frame({chunk(15, bytes({0, 0x7F}))});                 // a run past its chunk
  const Bytes later = frame({chunk(13, {})});
  for (const Bytes& bad : {badWord, overrun}) {
    save("b.flc", file(0xAF12, W, H, {good, bad, later}));
    std::filesystem::remove("b.idx");
    std::filesystem::remove("warn.log");
    Flick f("b.flc", W, H);
    EXPECT_EQ(f.go_to_frame(0), 0);
    EXPECT_EQ(f.go_to_frame(1), 0);
    EXPECT_TRUE(f.error());
    EXPECT_EQ(f.current_frame(), -1);
    EXPECT_EQ(f.go_to_frame(2), 0);
    EXPECT_EQ(picture(f), kStart);  // neither the broken frame nor the black one after it shows
    EXPECT_NE(warnings().find("b.flc"), std::string::npos);
  }
  // A file cut inside its second frame: the walk stops there and the first frame still shows.
  Bytes cut = file(0xAF12, W, H, {good, later});
  cut.resize(cut.size() - 3);
  save("cut.flc", cut);
  std::filesystem::remove("cut.idx");
  Flick f("cut.flc", W, H);
  // Its walk is not kept: the cache would hold the cut (and a count of frames the file lacks).
  EXPECT_FALSE(std::filesystem::exists("cut.idx"));
  EXPECT_EQ(f.go_to_frame(0), 0);
  EXPECT_EQ(picture(f), kStart);
  f.go_to_frame(1);
  EXPECT_EQ(picture(f), kStart);
}

TEST_F(FlicTest, WindowShowsAFramePerIntervalThenABlankIntervalThenStartsOver) {
  platform::set_backend(platform::Backend::headless);
  install_widget_display_services();
  const Bytes colour = chunk(4, words({1}) + bytes({0, 1, 11, 22, 33}));
  save("w.flc", file(0xAF12, W, H, {frame({colour, literal_rows(W, kStart)}), frame({chunk(13, {})})}));
  vrWindow root(std::make_unique<ibWindowSurface>(8, 5, 1, 0));
  ibSurface* s = root.surface->surface();
  // The window's part of the root, rows 1-3 and columns 2-5.
  auto shown = [&] {
    Bytes out;
    for (int y = 1; y <= 3; ++y)
      for (int x = 2; x <= 5; ++x) out.push_back(s->page()[size_t(y) * size_t(s->pitch) + size_t(x)]);
    return out;
  };
  platform::set_virtual_clock(1000);
  vrFlick w(&root, itRect{2, 1, 5, 3}, "w.flc", 100);
  ASSERT_TRUE(w.flick);
  EXPECT_EQ(w.flick->width, W);
  EXPECT_EQ(w.flick->height, H);
  struct Step {
    double at;
    Bytes picture;
    bool wrapped;
  };
  const Bytes untouched(12, 99);
  const Step steps[] = {
      {1050, Bytes(12, 0), false},  // within the first interval: the blank picture
      {1101, kStart, false},
      {1150, kStart, false},
      {1202, Bytes(12, 0), false},
      {1303, untouched, true},      // past the end: nothing for one interval
      {1404, kStart, false},
  };
  for (const Step& step : steps) {
    root.surface->clear(99);
    platform::set_virtual_clock(step.at);
    w.draw();
    EXPECT_EQ(shown(), step.picture) << step.at;
    EXPECT_EQ(w.wrapped, step.wrapped) << step.at;
    EXPECT_FALSE(w.flick->paletteChanged) << step.at;
  }
  EXPECT_EQ(Bytes(display_device().palette[0], display_device().palette[0] + 3), bytes({11, 22, 33}));

  vrFlick refused(&root, itRect{5, 1, 2, 3}, "w.flc", 100);
  EXPECT_FALSE(refused.flick);
  refused.draw();
  EXPECT_NE(warnings().find("FLIC window refused"), std::string::npos);
}

}  // namespace
