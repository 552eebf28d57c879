// The game through its front end, headless, in a copy of the generated world: a first run makes a
// driver, the main menu starts a quick race, the in-race menu leads back, the closing screen ends
// the program; keyboard alone and mouse alone.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>

#include "engine/le_bytes.h"
#include "net/history_file.h"
#include "net/packet.h"
#include "game_folder.h"
#include "input_script.h"
#include "platform/codepage.h"
#include "race/career/profile_file.h"

namespace fs = std::filesystem;

class FrontEndRun : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = std::make_unique<test_world::GameFolder>(
        std::string("front_end_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    dir = folder->path();
  }
  void TearDown() override { folder.reset(); }

  int run(const std::string& script, int frames) {
    folder->write("keys.txt", script);
    return folder->run(frames, test_world::GameFolder::Start::front_end, "keys.txt");
  }
  std::string read(const std::string& name) { return folder->read(name); }
  bool ini_has(const std::string& line) { return read("truck.ini").find("\n" + line) != std::string::npos; }
  int pictures() {
    int n = 0;
    if (fs::is_directory(dir / "F5DIR"))
      for (const auto& e : fs::directory_iterator(dir / "F5DIR")) n += e.path().extension() == ".tga";
    return n;
  }

  std::unique_ptr<test_world::GameFolder> folder;
  fs::path dir;
};

namespace {

// The generated intro runs two seconds: well past them on the headless clock.
constexpr int kIntroFrames = 120;

// A script built frame by frame, from frame 2.
struct Script : InputScript<Script> {
  Script() : InputScript(2) {}
  // A key as the keyboard types it: its character follows the key down in the same frame.
  Script& typed_key(int code, char c) {
    const std::string f = std::to_string(frame);
    text += f + " key " + std::to_string(code) + " down\n" + f + " char " + c + "\n" + f + " key " +
            std::to_string(code) + " up\n";
    frame += 2;
    return *this;
  }
};

// A recording whose every pose lies outside the world: each pose record's first coordinate set
// to 1e30 (a place, or a placement's first axis, past what the world holds). With `ticks` it is
// cut after that many ticks and closed with its end record: a whole, short recording.
std::string poses_outside_the_world(const std::string& file, uint32_t ticks) {
  std::vector<uint8_t> bytes(file.begin(), file.end());
  if (bytes.size() < 4) return file;
  history::Reader reader;
  reader.load(std::vector<uint8_t>(bytes.begin() + 4, bytes.end()));
  history::Record r;
  uint32_t seen = 0;
  for (uint32_t at = 0; reader.read(at, r); at = r.next) {
    if (r.tag == history::kFrame && ticks && ++seen == ticks) {
      bytes.resize(4 + r.next);
      uint8_t end[16];
      put_le32(end, uint32_t(history::kEnd));
      put_le32(end + 4, 4);
      put_le32(end + 8, ticks);
      put_le32(end + 12, 4);
      bytes.insert(bytes.end(), end, end + 16);
      break;
    }
    if (r.tag != history::kPacket) continue;
    uint8_t* p = bytes.data() + 4 + r.at + 8;
    for (uint32_t q = packet::kHeader; q + 6 <= r.length;) {
      const uint16_t type = get_le16(p + q);
      uint32_t size = 0;
      switch (type) {
        case packet::kPose: size = (get_le16(p + q + 4) & 1) ? 56 : 32; break;
        case packet::kShort: size = 6; break;
        case packet::kVector: size = 16; break;
        case packet::kFloat:
        case packet::kLong: size = 8; break;
        case packet::kShorts: size = 10; break;
        case packet::kBytes: size = uint32_t(packet::bytesRecordSize(int16_t(get_le16(p + q + 4)))); break;
        default: break;
      }
      if (!size || q + size > r.length) break;
      if (type == packet::kPose) put_le_float(p + q + 8, 1e30f);
      q += size;
    }
  }
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace

TEST_F(FrontEndRun, KeyboardFirstRunQuickRaceBackAndExit) {
  Script s;
  s.skip_intro().key("F5").type("TOM").key("F5").key("13");  // the first run asks for a driver
  s.key("F5").key("40", 2).key("13").wait(60);                 // main menu: QUICK RACE
  s.key("27").key("40", 2).key("13").wait(4);                  // in-race menu: MAIN MENU
  s.key("F5").key("40", 6).key("13").key("F5").key("13");      // EXIT, then leave
  EXPECT_EQ(run(s.text, s.frame + 100), 0) << read("out.txt");
  EXPECT_FALSE(fs::exists(dir / "error.log")) << read("error.log");
  ASSERT_TRUE(fs::exists(dir / "TOM.pl"));
  EXPECT_EQ(fs::file_size(dir / "TOM.pl"), 40300u);
  EXPECT_TRUE(ini_has("lastp=TOM")) << read("truck.ini");
  for (const char* key : {"eff=", "video=", "control=0"}) EXPECT_TRUE(ini_has(key)) << key;
  EXPECT_EQ(pictures(), 5);
}

TEST_F(FrontEndRun, ARaceFromTheMenusTakesTheVideoSettingsSizeAndAStraightOneTheStartMode) {
  // [ENV] xres and yres choose the mode the program starts in; a race started from the menus
  // takes the size of the options' video setting (the first run's: the wide 640 x 360 picture).
  folder->set_ini_keys({"xres=1024", "yres=768", "f5f6f7=on"});
  auto shot_size = [&] {
    const std::string shot = read("F5DIR/photo000.tga");
    fs::remove_all(dir / "F5DIR");
    if (shot.size() < 18) return std::pair<int, int>{0, 0};
    return std::pair<int, int>{uint8_t(shot[12]) | uint8_t(shot[13]) << 8, uint8_t(shot[14]) | uint8_t(shot[15]) << 8};
  };
  Script s;
  s.skip_intro().type("TOM").key("13");  // the first run's driver
  s.key("40", 2).key("13").wait(60).key("F5");       // main menu: QUICK RACE, and its picture
  EXPECT_EQ(run(s.text, s.frame + 4), 0) << read("out.txt");
  EXPECT_EQ(shot_size(), (std::pair<int, int>{640, 360}));
  // Started straight into the race, there is no video setting to take: the start mode holds.
  folder->write("keys.txt", "10 key F5 down\n10 key F5 up\n");
  EXPECT_EQ(folder->run(14, test_world::GameFolder::Start::race, "keys.txt"), 0) << read("out.txt");
  EXPECT_EQ(shot_size(), (std::pair<int, int>{1024, 768}));
}

TEST_F(FrontEndRun, AKnownDriverStartsAtTheMainMenuAndANameThatNamesNoFileIsRefused) {
  // BOB's profile cannot be written (its scratch name is taken by a folder): the screen says so
  // in a notice over it, which Return leaves, and stays for another name.
  fs::create_directory(dir / "BOB.pl.tmp");
  Script first;
  // Delete empties the offered name; a full stop types nothing, so the first name is empty.
  first.skip_intro().key("46", 8).type("..").key("13").key("8", 2).type("a/b").key("13");  // both refused
  first.key("8", 3).type("BOB").key("13").wait(4).key("13");
  first.key("8", 3).type("ANN").key("13").key("40", 8).key("13").key("13");
  EXPECT_EQ(run(first.text, first.frame + 40), 0) << read("out.txt");
  EXPECT_TRUE(fs::exists(dir / "ANN.pl"));
  EXPECT_FALSE(fs::exists(dir / "...pl"));
  EXPECT_FALSE(fs::exists(dir / "BOB.pl"));
  EXPECT_NE(read("warn.log").find("Unable create file for new player."), std::string::npos) << read("warn.log");
  EXPECT_EQ(read("out.txt").find("Unable create file"), std::string::npos) << "a box of the window system";
  EXPECT_FALSE(fs::exists(dir / "error.log")) << read("error.log");
  EXPECT_TRUE(ini_has("lastp=ANN"));
  // The second run knows ANN: straight to the main menu, where EXIT is the ninth button.
  Script second;
  second.skip_intro().key("40", 8).key("13").key("13");
  EXPECT_EQ(run(second.text, second.frame + 40), 0) << read("out.txt");
}

// The first start offers the game's own driver name with the caret at its start: a name typed at
// once replaces it whole (as the window delivers keys: each key down, its character, its key up), and
// a full stop, percent sign or apostrophe types nothing, so a profile is named by the driver's whole
// name up to its ".pl".
TEST_F(FrontEndRun, TheFirstStartsDriverIsTheNameTypedWithoutFullStopsOrPercentSigns) {
  const struct {
    const char* what;
    bool emptied;  // Delete pressed eight times first, emptying the offered name
    const char* typed;
    const char* profile;
  } cases[] = {
      {"typed at once", false, "Ann", "ANN"},
      {"typed at once, with a full stop", false, "J.r", "JR"},
      {"typed after Delete emptied the offered name", true, "A.b%'", "AB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    folder = std::make_unique<test_world::GameFolder>(std::string("front_end_typed_") + c.profile);
    dir = folder->path();
    Script s;
    s.skip_intro();
    if (c.emptied) s.key("46", 8);
    for (const char* p = c.typed; *p; ++p) {
      const char ch = *p;
      const int code = ch == '.' ? 0xBE : ch == '%' ? '5' : ch == '\'' ? 0xDE : std::toupper(static_cast<unsigned char>(ch));
      s.typed_key(code, ch);
    }
    s.key("13").wait(4);
    EXPECT_EQ(run(s.text, s.frame + 4), 0) << read("out.txt");
    std::vector<std::string> profiles;
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().extension() == ".pl") profiles.push_back(e.path().filename().string());
    EXPECT_EQ(profiles, std::vector<std::string>{std::string(c.profile) + ".pl"});
    EXPECT_TRUE(ini_has(std::string("lastp=") + c.profile)) << read("truck.ini");
  }
}

// A profile whose name holds a full stop and a percent sign (written before the name field refused
// them, or named by hand) is listed whole and opens: choosing it never makes a new, empty profile
// of the name before the full stop.
TEST_F(FrontEndRun, AProfileWhoseNameHoldsAFullStopIsListedWholeAndOpens) {
  Script first;
  first.skip_intro().type("ANN").key("13").wait(4);
  ASSERT_EQ(run(first.text, first.frame + 4), 0) << read("out.txt");
  ASSERT_TRUE(fs::exists(dir / "ANN.pl"));
  fs::rename(dir / "ANN.pl", dir / "A.B%.pl");  // the last driver's profile is gone: the first start again
  Script second;
  second.skip_intro().wait(4);
  second.click(200, 258).wait(2);  // the list's first entry, the only profile
  second.click(435, 162).wait(4);  // OK
  EXPECT_EQ(run(second.text, second.frame + 4), 0) << read("out.txt");
  EXPECT_TRUE(ini_has("lastp=A.B%")) << read("truck.ini");
  EXPECT_FALSE(fs::exists(dir / "A.pl"));
  EXPECT_EQ(fs::file_size(dir / "A.B%.pl"), 40300u);
}

// Every menu lists and labels in the menu font: without it, or with a damaged one, the game stops
// at start and says which, rather than running its menus blank.
// A driver's stored bindings with codes that no key, button or axis has: the known driver's start
// keeps those bindings and writes a warning line for each such code, naming the profile.
TEST_F(FrontEndRun, StoredBindingCodesNoKeyHasAreWarnedAbout) {
  Script first;
  first.skip_intro().type("ANN").key("13").wait(4);
  ASSERT_EQ(run(first.text, first.frame + 10), 0) << read("out.txt");
  ASSERT_EQ(fs::file_size(dir / "ANN.pl"), kProfileBytes);
  EXPECT_EQ(read("warn.log").find("binding"), std::string::npos) << read("warn.log");
  // Action 5: the mouse's code 276, the joystick's 511; action 12: the keyboard's 300.
  std::string profile = read("ANN.pl");
  const auto put = [&](int action, uint32_t word) {
    for (int b = 0; b < 4; ++b) profile[kBindingOffset + 4 * size_t(action) + size_t(b)] = char((word >> (8 * b)) & 0xFF);
  };
  put(5, 0x11u | 276u << 9 | 511u << 18);
  put(12, 300u | 0x56u << 9 | 0x56u << 18);
  folder->write("ANN.pl", profile);
  fs::remove(dir / "warn.log");
  Script second;
  second.skip_intro().wait(4);
  ASSERT_EQ(run(second.text, second.frame + 4), 0) << read("out.txt");
  const std::string warnings = read("warn.log");
  for (const char* line : {"action 5 (table 1) is code 276", "action 5 (table 2) is code 511", "action 12 (table 0) is code 300"})
    EXPECT_NE(warnings.find(std::string("ANN.pl: the stored binding of ") + line), std::string::npos) << line << "\n" << warnings;
  EXPECT_EQ(folder->count("warn.log", "stored binding"), 3) << warnings;
}

TEST_F(FrontEndRun, AMissingOrDamagedMenuFontIsRefusedAtStart) {
  const struct {
    const char* bytes;  // null: no file
    const char* message;
  } cases[] = {{nullptr, "menu.fon is absent."}, {"not a font", "menu.fon is damaged."}};
  for (const auto& c : cases) {
    fs::remove(dir / "menu.fon");
    fs::remove(dir / "error.log");
    if (c.bytes) folder->write("menu.fon", c.bytes);
    Script s;
    s.skip_intro().wait(20);
    EXPECT_NE(run(s.text, s.frame), 0) << c.message;
    EXPECT_NE(read("error.log").find(c.message), std::string::npos) << read("error.log");
  }
}

// A quick race whose route lost a file stops with a message that names the file: the route's
// scene file, and a world part's description (read as the race loads the parts it starts in).
TEST_F(FrontEndRun, AQuickRaceWhoseRouteLostAFileNamesIt) {
  const struct {
    const char* file;
    const char* message;
  } cases[] = {{"circuit/circ.b3d", "(circuit\\circ.b3d)"}, {"circuit/circ_05.res", "(circuit\\circ_05.res)"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    folder = std::make_unique<test_world::GameFolder>(std::string("front_end_lost_") + fs::path(c.file).stem().string());
    dir = folder->path();
    fs::remove(dir / c.file);
    Script s;
    s.skip_intro().type("TOM").key("13");  // the first run's driver
    s.key("40", 2).key("13").wait(60);                 // main menu: QUICK RACE
    EXPECT_NE(run(s.text, s.frame), 0) << read("out.txt");
    EXPECT_NE(read("error.log").find(c.message), std::string::npos) << read("error.log");
  }
}

TEST_F(FrontEndRun, TheMouseAloneReachesTheScreens) {
  // Main-menu buttons stand in one column from y 109, 24 high and 15 apart, at the window's left.
  auto button = [](int i) { return 107 + 39 * i + 12; };
  Script s;
  s.wait(kIntroFrames);                  // the mouse does not end the intro: it plays out
  s.wait(4).click(435, 162);             // the first run: OK takes the offered driver's name
  s.wait(2).click(100, button(4));       // OPTIONS
  s.wait(2).click(118, 414);             // its OK
  s.wait(2).click(100, button(3));       // DRIVERS
  s.wait(2).click(435, 376);             // CANCEL
  s.wait(2).click(100, button(2));       // QUICK RACE
  s.wait(60).middle(320, 240);           // the in-race menu, by the middle button
  s.wait(2).click(320, 122);             // its MAIN MENU (the race runs in the 640x360 picture)
  s.wait(2).click(100, button(8));       // EXIT
  s.wait(2).click(558, 398);             // leave
  EXPECT_EQ(run(s.text, s.frame + 60), 0) << read("out.txt");
  int profiles = 0;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".pl") {
      ++profiles;
      // The offered name is the game's own (Russian) text: its file is named in UTF-8.
      const std::string file = e.path().filename().string();
      EXPECT_TRUE(platform::valid_utf8(file)) << file;
      EXPECT_NE(platform::utf8_to_cp1251(file), file) << "named in letters beyond ASCII";
    }
  EXPECT_EQ(profiles, 1);
  EXPECT_FALSE(fs::exists(dir / "tr.tr"));  // RECORD is off: the quick race was not recorded
  EXPECT_TRUE(ini_has("control=0"));
  EXPECT_FALSE(fs::exists(dir / "error.log")) << read("error.log");
}

TEST_F(FrontEndRun, TheIntroPlaysAtStartUntilACharacterIsTyped) {
  // While the intro plays, F5 belongs to no screen; a typed character ends it and the first-run
  // screen takes the next F5.
  Script watched;
  watched.wait(20).key("F5");
  EXPECT_EQ(run(watched.text, watched.frame + 4), 0) << read("out.txt");
  EXPECT_EQ(pictures(), 0);
  Script skipped;
  skipped.wait(18).skip_intro().key("F5");
  EXPECT_EQ(run(skipped.text, skipped.frame + 4), 0) << read("out.txt");
  EXPECT_EQ(pictures(), 1);
  EXPECT_FALSE(fs::exists(dir / "warn.log")) << read("warn.log");
}

TEST_F(FrontEndRun, TheDemonstrationPlaysWithItsPanelAndEscapeReturnsToTheMainMenu) {
  // A recording of the circuit with no objects: the route, the panel and the clock.
  history::Writer demo;
  ASSERT_TRUE(demo.open((dir / "demo.tr").c_str()));
  demo.word(402);
  const int32_t ticks = 0;
  demo.record(history::kEnd, &ticks, 4);
  ASSERT_TRUE(demo.close());
  Script s;
  s.skip_intro().type("ANN").key("13");  // the first run's driver
  s.key("40", 5).key("13").wait(30);                 // DEMO
  s.key("F5");                                       // the panel's: a driving key while it plays
  s.key("27").wait(4).key("F5");                     // Escape: the main menu again, which takes F5
  s.key("40", 3).key("13").key("13");                // EXIT, then leave
  EXPECT_EQ(run(s.text, s.frame + 40), 0) << read("out.txt");
  EXPECT_EQ(pictures(), 1);
  EXPECT_FALSE(fs::exists(dir / "error.log")) << read("error.log");
}

TEST_F(FrontEndRun, DemoAsTheFirstActPlaysOnThroughTheWorldPartsItsTrucksStandIn) {
  // The default world's demonstration, a lap of the circuit, as the first thing a new player
  // clicks: its trucks drive through the circuit's world parts while the viewer's loads drop the
  // parts behind it. Past frame 2,900 it reaches the first part that a recorded truck still stands
  // in at such a drop (dropped, the part freed the truck under the viewer). The whole lap and its
  // restart are the long soak's.
  if (!fs::exists(dir / "demo.tr")) GTEST_SKIP() << "no world from the generator's program";
  auto button = [](int i) { return 107 + 39 * i + 12; };
  Script s;
  s.skip_intro().type("TOM").key("13");  // the first run's driver
  s.click(100, button(5));                           // DEMO
  EXPECT_EQ(run(s.text, 3300), 0) << read("out.txt");
  EXPECT_FALSE(fs::exists(dir / "error.log")) << read("error.log");
}

// DEMO clicked with no recording to read: missing, a folder, or a pipe (which is never opened, so
// the game never waits on it). The game says why in a notice and in warn.log, and runs on.
TEST_F(FrontEndRun, DemoWithNoRecordingToReadSaysWhyAndRunsOn) {
  for (const char* what : {"missing", "folder", "pipe"}) {
    SCOPED_TRACE(what);
    folder = std::make_unique<test_world::GameFolder>(std::string("front_end_demo_") + what);
    dir = folder->path();
    fs::remove_all(dir / "demo.tr");
    if (std::string(what) == "folder") fs::create_directory(dir / "demo.tr");
    if (std::string(what) == "pipe") {
      ASSERT_EQ(::mkfifo((dir / "demo.tr").c_str(), 0600), 0);
    }
    Script s;
    s.skip_intro().type("TOM").key("13");   // the first run's driver
    s.click(100, 107 + 39 * 5 + 12).wait(4);  // DEMO
    s.key("13").wait(4);                      // the notice's OK
    EXPECT_EQ(run(s.text, s.frame + 4), 0) << read("out.txt");
    EXPECT_EQ(folder->count("warn.log", "\"demo.tr\" is not replayed: "), 1) << read("warn.log");
    EXPECT_FALSE(fs::exists(dir / "error.log")) << read("error.log");
  }
}

TEST_F(FrontEndRun, ADemonstrationWhosePosesLieOutsideTheWorldSaysSoOnceOverItsRounds) {
  // The default world's demonstration with every pose moved out of the world, cut to its first
  // 100 ticks so that the replay starts again every hundred-odd frames: its trucks stand where
  // they were made, and warn.log says why, once for the replay the player started, whatever its
  // rounds; after it only the count, which goes on over the rounds (some 40 poses a tick: ten
  // thousand only past the second round).
  if (!fs::exists(dir / "demo.tr")) GTEST_SKIP() << "no world from the generator's program";
  folder->write("demo.tr", poses_outside_the_world(read("demo.tr"), 100));
  Script s;
  s.skip_intro().type("TOM").key("13");  // the first run's driver
  s.click(100, 107 + 39 * 5 + 12);                   // DEMO
  EXPECT_EQ(run(s.text, s.frame + 400), 0) << read("out.txt");
  const std::string told = "warning : NetAppl: dropped a pose that the world cannot hold, for object ";
  int first = 0, counted = 0;
  std::istringstream log(read("warn.log"));
  for (std::string line; std::getline(log, line);) {
    if (line.rfind(told, 0) != 0) continue;
    if (line.find("(from the recording, ") == std::string::npos) ++first;
    else counted += line.find("(from the recording, 10000 times)") != std::string::npos;
  }
  EXPECT_EQ(first, 1) << read("warn.log");
  EXPECT_EQ(counted, 1) << read("warn.log");
}

TEST_F(FrontEndRun, ANewGameBeginsInTheTownWhoseMenuLeadsBackToTheMainMenu) {
  Script s;
  s.skip_intro().type("TOM").key("13");  // the first run's driver
  s.key("13").wait(4);                               // main menu: NEW GAME
  s.click(350, 125).wait(90);           // its NEW: the town
  s.key("F5").key("27").key("13");      // the town's menu: MAIN MENU
  s.key("40", 8).key("13").key("13");   // EXIT, then leave
  std::string ini = read("truck.ini");
  const size_t f5 = ini.find("f5f6f7=off");
  ASSERT_NE(f5, std::string::npos);
  std::ofstream(dir / "truck.ini") << ini.replace(f5, 10, "f5f6f7=on");  // F5 in the scene too
  EXPECT_EQ(run(s.text, s.frame + 60), 0) << read("out.txt");
  EXPECT_FALSE(fs::exists(dir / "error.log")) << read("error.log");
  EXPECT_EQ(pictures(), 1);
}

TEST_F(FrontEndRun, ReturnPlaysAReelUntilAnotherKeyEndsIt) {
  // Return's character comes after the key down that started the reel: the reel plays on, and F5
  // belongs to no screen while it does; the next key ends it and the reels screen takes F5.
  Script s;
  s.skip_intro().type("ANN").key("13");  // the first run's driver
  s.key("40", 6).typed_key(13, '\r').wait(2);          // MOVIES
  s.typed_key(13, '\r').wait(10).key("F5");            // CIRCUIT
  s.typed_key(32, ' ').wait(4).key("F5");
  EXPECT_EQ(run(s.text, s.frame + 10), 0) << read("out.txt");
  EXPECT_EQ(pictures(), 1);
  EXPECT_FALSE(fs::exists(dir / "error.log")) << read("error.log");
}

TEST_F(FrontEndRun, TheOptionsBindAJoystickButtonPressedWhileARowWaits) {
  std::string ini = read("truck.ini");
  const size_t at = ini.find("joystick=off");
  ASSERT_NE(at, std::string::npos);
  std::ofstream(dir / "truck.ini") << ini.replace(at, 12, "joystick=on");
  Script s;
  s.skip_intro().type("TOM").key("13");  // the first run's driver
  s.key("40", 4).key("13").wait(2);                  // OPTIONS
  s.click(117, 378).click(465, 180);                 // JOYSTICK, then the horn's row waits
  s.text += std::to_string(s.frame) + " joy 32767 32767 32767 1\n";
  s.text += std::to_string(s.frame + 2) + " joy 32767 32767 32767 0\n";
  s.wait(4).click(117, 410).wait(2);                  // OK
  EXPECT_EQ(run(s.text, s.frame + 10), 0) << read("out.txt");
  EXPECT_TRUE(ini_has("control=2")) << read("truck.ini");
  BindingCodes codes[kBindingWords];
  ASSERT_TRUE(read_profile_bindings((dir / "TOM.pl").string(), codes));
  EXPECT_EQ(codes[14].code[2], 259);  // "Joy B1"
  EXPECT_EQ(codes[14].code[0], 'H');  // the keyboard's table keeps its key
}

// A driver's profile is written through a copy beside it ("<name>.pl.tmp"), made new whatever stands
// at that name: a pipe there holds neither the first start, which makes the profile, nor OK in the
// options, which writes its bindings into it again; a link there, to another driver's profile, is not
// written through. The runs are bounded (timeout), so that a game held by the pipe fails the case
// rather than the suite.
TEST_F(FrontEndRun, NeitherAPipeNorALinkAtTheProfilesCopyNameTakesItsWrite) {
  for (const bool pipe : {true, false}) {
    SCOPED_TRACE(pipe ? "a pipe" : "a link");
    folder->reset();
    folder->write("ANN.pl", "ANN's own");
    const fs::path copy = dir / "TOM.pl.tmp";
    const auto plant = [&] {
      fs::remove(copy);
      if (pipe)
        ASSERT_EQ(::mkfifo(copy.c_str(), 0644), 0);
      else
        fs::create_symlink("ANN.pl", copy);
    };
    Script first, second;
    first.skip_intro().type("TOM").key("13").wait(4);                       // the first start's driver
    second.skip_intro().key("40", 4).key("13").wait(2).click(117, 410).wait(2);  // OPTIONS, its OK
    for (const Script* s : {&first, &second}) {
      SCOPED_TRACE(s == &first ? "the first start" : "OK in the options");
      plant();
      folder->write("keys.txt", s->text);
      EXPECT_EQ(folder->run(s->frame + 4, test_world::GameFolder::Start::front_end, "keys.txt",
                            "HAULWAY_PLATFORM=headless timeout -s KILL 300 env"),
                0)
          << read("out.txt");
      EXPECT_EQ(fs::symlink_status(dir / "TOM.pl").type(), fs::file_type::regular);
      EXPECT_EQ(read("TOM.pl").size(), 40300u);
      EXPECT_EQ(read("ANN.pl"), "ANN's own");
      EXPECT_FALSE(fs::exists(fs::symlink_status(copy))) << "no write came";
    }
  }
}

// A kill during a write of the settings or of a driver's profile leaves its copy beside them
// (".profile.XXXXXX", "<name>.pl.tmp"): the next start removes such a copy once it is a minute
// old. A younger one (another game in the folder may be writing it), a folder of that name and
// other files stay.
TEST_F(FrontEndRun, StaleCopiesOfCutOffWritesGoAtStart) {
  const auto old = fs::file_time_type::clock::now() - std::chrono::minutes(5);
  for (const char* name : {".profile.Ab12Cd", "TOM.pl.tmp", ".profile.Young1", "notes.tmp", ".profile.x"}) {
    folder->write(name, "[EFFECTS]\n");
    if (std::string(name) != ".profile.Young1") fs::last_write_time(dir / name, old);
  }
  fs::create_directory(dir / "BOB.pl.tmp");
  EXPECT_EQ(folder->run(3, test_world::GameFolder::Start::race), 0) << read("out.txt");
  EXPECT_FALSE(fs::exists(dir / ".profile.Ab12Cd"));
  EXPECT_FALSE(fs::exists(dir / "TOM.pl.tmp"));
  for (const char* kept : {".profile.Young1", "notes.tmp", ".profile.x", "BOB.pl.tmp"})
    EXPECT_TRUE(fs::exists(dir / kept)) << kept;
}
