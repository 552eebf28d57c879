// The system application's configuration, start-up and shell list.
#include "app_fixture.h"
#include "engine/diagnostics.h"

using SysAppl = AppFixture;

namespace {
// Warnings without the missing title bitmap's line, which every start in an empty folder writes.
std::string besides_title(const std::string& all) {
  std::string rest;
  size_t from = 0;
  while (from < all.size()) {
    size_t end = all.find('\n', from);
    // The end is placed one past the newline, so a kept line keeps its newline. A last line
    // without one runs to the end of the text, and the loop still finishes.
    end = end == std::string::npos ? all.size() : end + 1;
    const std::string line = all.substr(from, end - from);
    if (line.find("title bitmap") == std::string::npos) rest += line;
    from = end;
  }
  return rest;
}
}  // namespace

TEST_F(SysAppl, ReadsItsKeysWithTheirDefaultsAndExactComparisons) {
  // The rows are read by the constructor alone; nothing is started. Section and key names match in
  // either case ([env], LANGV), while values must match exactly. The expected cursor size changes
  // with xres: 3 at 320, 7 at 640, 8 at 800 and 10 at 1024.
  struct Case {
    const char* ini;
    uint32_t flags;
    uint32_t options;
    int russian, cursor, joystick, xres;
  } cases[] = {
      {"", 0, 0, 1, 3, 0, 320},
      {"[ENV]\nd3d=on\n", 0x1A00, 0, 1, 3, 0, 320},
      {"[ENV]\nd3d=on\nddraw=full\n", 0x3E00, 0, 1, 3, 0, 320},
      {"[ENV]\nddraw=on\n[RENDER]\nzbuf=on\n", 0x4A00, 0, 1, 3, 0, 320},
      {"[ENV]\nddraw=ON\nlangv=ENG\n", 0, 0, 1, 3, 0, 320},  // text options are case-sensitive
      {"[env]\nLANGV=eng\nxres=640\nbordin=on\n", 0, 0x2, 0, 7, 0, 640},
      {"[ENV]\nxres=800\nmouse=joystick\n[RENDER]\nstatistic=on\n", 0, 0x20000000, 1, 8, 1, 800},
      {"[ENV]\nxres=1024\n[RENDER]\nstatistic=full\n", 0, 0x30000000, 1, 10, 0, 1024},
  };
  for (const Case& c : cases) {
    write_file("truck.ini", c.ini);
    vrSysAppl a("truck.ini");
    EXPECT_EQ(a.displayFlags, c.flags) << c.ini;
    EXPECT_EQ(a.options, c.options) << c.ini;
    EXPECT_EQ(a.russian, c.russian) << c.ini;
    EXPECT_EQ(a.cursorSize, c.cursor) << c.ini;
    EXPECT_EQ(a.joystickPointer, c.joystick) << c.ini;
    EXPECT_EQ(a.xres, c.xres) << c.ini;
    // The path gains a leading dot and backslash, whatever the rows set.
    EXPECT_EQ(a.iniPath, ".\\truck.ini");
  }
}

TEST_F(SysAppl, StartsWithTheRootWindowAndClampsTheStretch) {
  // Zero and a negative stretch are both raised to 1. The cursor starts in the middle of the 400 x
  // 300 window, at 200, 150.
  CountingAppl& a = start("[ENV]\nxres=400\nyres=300\nxstretch=0\nystretch=-2\n[RENDER]\nclear=4\n");
  EXPECT_EQ(a.xstretch, 1);
  EXPECT_EQ(a.ystretch, 1);
  ASSERT_NE(a.rootWindow, nullptr);
  // With no other shell added yet, the root window is the first, the last and the focused one at
  // once.
  EXPECT_EQ(a.firstShell, a.rootWindow);
  EXPECT_EQ(a.lastShell, a.rootWindow);
  EXPECT_EQ(a.focusShell, a.rootWindow);
  EXPECT_EQ(a.rootWindow->width(), 400);
  EXPECT_EQ(a.rootWindow->height(), 300);
  EXPECT_EQ(a.cursorX, 200);
  EXPECT_EQ(a.cursorY, 150);
  // For a width of 400 this is 300 / 200.0 = 1.5; the divisor is a double, so the half is not cut
  // off.
  EXPECT_DOUBLE_EQ(a.timeBarScale, (400 - 100) / 200.0);
  EXPECT_EQ(a.requestedX, 400);
  EXPECT_EQ(a.ready, 1);
  // The title's five seconds have passed on the clock.
  EXPECT_GE(platform::clock_ms(), 5000.0);
  // Each frame clears the root window with the configured colour.
  a.step();
  auto* root = static_cast<vrMemoryFrame*>(a.rootWindow->surface.get());
  // This is the bottom right pixel of the 400 x 300 window, so a clear that stops short of the
  // last row or column is noticed.
  EXPECT_EQ(root->pixel(399, 299), 4);
}

TEST_F(SysAppl, SoundStaysOffWithoutASoundLibrary) {
  CountingAppl& a = start("[ENV]\nsound=on\n");
  EXPECT_EQ(a.soundOn, 0);
  EXPECT_EQ(besides_title(read_file("warn.log")), "") << "no library, nothing to report";
}

namespace {
// Kept outside the test so that the lambdas below can write to it without capturing anything.
std::string sound_calls;
}  // namespace

TEST_F(SysAppl, ADeviceThatIsNotThereLeavesSoundOffAndTheExitHookClosesOneThatIs) {
  vrSoundServices services;
  // A returned text means that the device could not be opened, and it ends up in the warning line.
  // A null pointer, as in the second half of the test, means success.
  services.open_device = [] { return "no output"; };
  vrSysAppl::set_sound_services(services);
  CountingAppl& off = start("[ENV]\nsound=on\n");
  EXPECT_EQ(off.soundOn, 0);
  EXPECT_EQ(besides_title(read_file("warn.log")), "warning : no output 0\n");
  // The first application has to be gone before the services are replaced and a second one is
  // started.
  app.reset();

  services.open_device = []() -> const char* { return nullptr; };
  services.set_master_level = [](float level) {
    sound_calls += "master " + std::to_string(int(level)) + ",";
    return 1.0f;
  };
  services.shutdown = [] { sound_calls += "shutdown,"; };
  services.close_device = [] { sound_calls += "close"; };
  vrSysAppl::set_sound_services(services);
  CountingAppl& on = start("[ENV]\nsound=on\n");
  EXPECT_EQ(on.soundOn, 1);
  vrSysAppl::exit_hook();
  // The string has collected calls since the second start, so it also proves that start-up made
  // none of these three. The level goes to zero first, and the device is closed last.
  EXPECT_EQ(sound_calls, "master 0,shutdown,close");
  // The services are set on the class and not on an object, so they would outlive this test unless
  // an empty set is put back.
  vrSysAppl::set_sound_services({});
}

TEST_F(SysAppl, HandsAtMostTwentyFourCommandLineWords) {
  std::string words;
  for (int i = 1; i <= 30; ++i) words += "w" + std::to_string(i) + " ";
  // All thirty words arrive as one argument, so the application has to split them itself.
  const char* argv[] = {"/games/haulway", words.c_str()};
  CountingAppl& a = start("", 2, argv);
  // The program name and 24 words make 25. Words w25 to w30 are dropped, and the entry after the
  // last word is null.
  EXPECT_EQ(a.argc, 25);
  EXPECT_STREQ(a.argv[0], "/games/haulway");
  EXPECT_STREQ(a.argv[1], "w1");
  EXPECT_STREQ(a.argv[24], "w24");
  EXPECT_EQ(a.argv[25], nullptr);
}

TEST_F(SysAppl, KeepsTheShellListInOrderAndFindsWindowsFromTheTop) {
  CountingAppl& a = start();
  auto* back = new Probe(0, 0, 200, 200);
  // The front window spans x 100 to 200 and y 100 to 150, on top of the back one. The point 150,
  // 160 therefore lies below it but still inside the back window, and 250, 10 lies outside both.
  auto* front = new Probe(100, 100, 100, 50);
  a.add_shell(back);
  EXPECT_EQ(a.add_shell_ret(front), front);
  EXPECT_EQ(a.rootWindow->next_window(), back);
  EXPECT_EQ(back->next_window(), front);
  EXPECT_EQ(a.window_at(150, 120), front);
  EXPECT_EQ(a.window_at(150, 160), back);
  EXPECT_EQ(a.window_at(250, 10), a.rootWindow);
  front->flags &= ~window_drawn;  // hidden windows are passed over
  EXPECT_EQ(a.window_at(150, 120), back);
  // The call returns the window that had the focus before. That is still the root, so adding
  // shells did not move the focus.
  EXPECT_EQ(a.set_focus(back), a.rootWindow);
  a.delete_shell(front);
  // Removing the last shell must move the end of the list back and clear the link to the removed
  // window.
  EXPECT_EQ(a.lastShell, back);
  EXPECT_EQ(back->next, nullptr);
}

TEST_F(SysAppl, TheExitHookChainSurvivesManyApplicationObjects) {
  // Each application object chains its hook in front of the one it found and takes it out
  // again; calling the chain must end (and not recurse into itself).
  for (int i = 0; i < 3; ++i) {
    // Both objects are destroyed at the end of each pass, the second before the first, so six
    // hooks have been chained and taken out before the last object is built.
    vrSysAppl a("truck.ini");
    vrSysAppl b("truck.ini");
  }
  vrSysAppl c("truck.ini");
  call_exit_hook();
  // Getting here is the whole check: a chain that led back into itself would never return.
  SUCCEED();
}

TEST_F(SysAppl, SwitchesScreenModesTheDriverOffersAndRefusesOthers) {
  CountingAppl& a = start();
  auto* before = static_cast<vrMemoryFrame*>(a.rootWindow->surface.get());
  // A marker colour, to show that the palette carries over to the new mode. The surface is fetched
  // again after the switch, since the old pointer need not stay valid.
  before->palette[9] = 0xABCDEF;
  EXPECT_EQ(a.set_screen_mode(640, 480, -1, -1), 1);
  EXPECT_EQ(a.xres, 640);
  EXPECT_EQ(a.yres, 480);
  EXPECT_EQ(a.requestedX, 640);
  EXPECT_EQ(a.rootWindow->width(), 640);
  EXPECT_EQ(a.cres, 1);
  EXPECT_EQ(static_cast<vrMemoryFrame*>(a.rootWindow->surface.get())->palette[9], 0xABCDEFu);

  EXPECT_EQ(a.set_screen_mode(0, 200, 1, 0), 0);  // refused: nothing changes
  EXPECT_EQ(a.xres, 640);
  EXPECT_EQ(a.rootWindow->width(), 640);

  EXPECT_EQ(a.set_screen_mode(320, 200, 1, display_full_screen), 1);
  // The flags are replaced and not merged: exactly the full screen flag is left.
  EXPECT_EQ(a.displayFlags, uint32_t(display_full_screen));
  EXPECT_EQ(a.rootWindow->width(), 320);
}

TEST_F(SysAppl, TheMenuFontGoesWithTheApplication) {
  // A display whose menu font is a token that only its own free accepts.
  struct FontDisplay : vrDisplayServices {
    explicit FontDisplay(std::vector<ibFont*>& freed) : freed(freed) {}
    // The address only serves as an identity. It is not a real font and must not be dereferenced.
    ibFont* load_menu_font() override { return reinterpret_cast<ibFont*>(&token); }
    void free_font(ibFont* font) override { freed.push_back(font); }
    int token = 0;
    // A reference to the test's own vector, because the display passes to the application and its
    // record must still be readable after the application is destroyed.
    std::vector<ibFont*>& freed;
  };
  std::vector<ibFont*> freed;
  write_file("truck.ini", "");
  // Built by hand and not through start, so that the display can be put in place before
  // InitInstance loads the font.
  app = std::make_unique<CountingAppl>("truck.ini");
  auto display = std::make_unique<FontDisplay>(freed);
  // Taken before the move below empties the pointer. Moving a unique_ptr leaves the object where
  // it is, so the address stays right.
  ibFont* font = reinterpret_cast<ibFont*>(&display->token);
  app->set_display_services(std::move(display));
  static const char* const argv[] = {"haulway"};
  ASSERT_TRUE(app->InitInstance(1, argv));
  ASSERT_EQ(app->menuFont, font);
  app.reset();
  // Exactly one entry: the font is freed, and freed only once.
  EXPECT_EQ(freed, std::vector<ibFont*>{font});
}

TEST_F(SysAppl, ActivationCountsOnlyAfterStartUp) {
  write_file("truck.ini", "");
  CountingAppl a("truck.ini");
  a.set_display_services(std::make_unique<vrDisplayServices>());
  CVrWindow window(a);
  window.OnActivateApp(true);  // before InitInstance has finished: ignored
  EXPECT_EQ(a.ready, 0);
  // Set directly, which stands for a finished start-up without running one.
  a.started = true;
  window.OnActivateApp(true);
  EXPECT_EQ(a.ready, 1);
  EXPECT_EQ(a.active, 1);
  window.OnActivateApp(false);
  EXPECT_EQ(a.ready, 0);
  window.OnTimer();  // the timer idles while inactive
  EXPECT_EQ(a.frames, 0);
}

TEST_F(SysAppl, AFullScreenGameLosesActivationOnlyWithAltTab) {
  struct Case {
    const char* ini;
    bool keeps;
  };
  // Only full screen without alttab=on ignores the loss of activation. Adding alttab=on, or using
  // ddraw=on in place of full, lets both flags drop to 0.
  for (const Case& c : {Case{"[ENV]\nddraw=full\n", true}, Case{"[ENV]\nddraw=full\nalttab=on\n", false},
                        Case{"[ENV]\nddraw=on\n", false}}) {
    write_file("truck.ini", c.ini);
    CountingAppl a("truck.ini");
    a.set_display_services(std::make_unique<vrDisplayServices>());
    CVrWindow window(a);
    a.started = true;
    window.OnActivateApp(true);
    window.OnActivateApp(false);
    EXPECT_EQ(a.ready, c.keeps ? 1 : 0) << c.ini;
    EXPECT_EQ(a.active, c.keeps ? 1 : 0) << c.ini;
  }
}

TEST_F(SysAppl, ShowsTheTitleBitmapOfTheLanguageWhileItStarts) {
  // A 2 x 1 bitmap file: a red and a blue pixel (stored blue, green, red), the row padded to 8.
  const std::string bmp = std::string("BM") + std::string("\x3e\0\0\0\0\0\0\0\x36\0\0\0", 12) +
                          std::string("\x28\0\0\0\x02\0\0\0\x01\0\0\0\x01\0\x18\0", 16) + std::string(24, '\0') +
                          std::string("\0\0\xff\xff\0\0\0\0", 8);
  // The header numbers have to agree with the bytes: the pixels start at 0x36 = 54 (14 + 40 header
  // bytes), and the file size is 0x3e = 62 with the 8 bytes of the row. Two pixels take 6 bytes,
  // and 2 more pad the row to a multiple of four.
  write_file("TITLEBMPE.bmp", bmp);
  start("[ENV]\nlangv=eng\n");
  EXPECT_FALSE(platform::title_window_open()) << "gone once the program has started";
  const platform::Bitmap& shown = platform::title_picture();
  EXPECT_EQ(shown.width, 2);
  EXPECT_EQ(shown.height, 1);
  EXPECT_EQ(shown.rgb, (std::vector<uint32_t>{0xFF0000, 0x0000FF}));
  // The bitmap was found, so the start leaves no warning at all.
  EXPECT_EQ(read_file("warn.log"), "");

  // Russian reads the other file; without it the window is a blank 100 x 200 and the log says why.
  app.reset();
  start("[ENV]\nlangv=rus\n");
  EXPECT_EQ(platform::title_picture().width, 100);
  EXPECT_EQ(platform::title_picture().height, 200);
  EXPECT_TRUE(platform::title_picture().rgb.empty());
  EXPECT_NE(read_file("warn.log").find("title bitmap TITLEBMP.bmp: not found"), std::string::npos);
}
