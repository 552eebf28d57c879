// Front-end screens built in a running game, headless and in process: the options screen (the
// first start's video word, Escape, the joystick capture, the hardware kind), the new game's
// CANCEL, and the summary and choice screens.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "../race/race_fixture.h"
#include "damaged_slot.h"
#include "shown_notice.h"
#include "town_hooks.h"
#include "driving_input.h"
#include "engine/joystick.h"
#include "engine/widgets/widget_item.h"
#include "engine/widgets/widget_list.h"
#include "menus/bindings.h"
#include "menus/choice_screens.h"
#include "menus/exit_menu.h"
#include "menus/driver_names.h"
#include "menus/game_start.h"
#include "menus/install.h"
#include "menus/main_menu.h"
#include "race/career/career.h"
#include "race/front_end.h"
#include "menus/menu_looks.h"
#include "menus/menu_settings.h"
#include "menus/net_menus.h"
#include "menus/new_game_menu.h"
#include "menus/player_menu.h"
#include "menus/options_menu.h"
#include "menus/settings_screens.h"
#include "platform/keys.h"
#include "platform/joystick.h"
#include "net/transport/net_station.h"
#include "race/career/profile_file.h"
#include "race/game_settings.h"
#include "race/game_text.h"
#include "race/cockpit/key_state.h"

namespace {

class FrontEndScreens : public RaceFixture {
 protected:
  void TearDown() override {
    menu_screens() = MenuScreens{};  // the screens go with the application's shells
    reset_driving_input();
    game_settings().gameKind = game_single;
    RaceFixture::TearDown();
  }
  HardMenu* options() {
    auto* screen = add_screen(new HardMenu());
    menu_screens().hardMenu = screen;
    return screen;
  }
  static bool chosen(itParent* group, int id) {
    itItem* item = group->findById(id);
    return item && (item->state & kStatePressed);
  }
  static bool shown(MenuScreen* screen) { return screen->shown(); }
  // A radio button clicked: the toolkit chooses it in its group, then the screen hears of it.
  static void pick(MenuScreen* screen, itParent* group, int id) {
    for (itItem* c = group->children; c; c = c->next())
      c->state = c->id == id ? c->state | kStatePressed : c->state & ~kStatePressed;
    screen->on_event(id);
  }
};

TEST_F(FrontEndScreens, TheFirstStartOnASlowProcessorIsWhatTheOptionsShowAndWriteBack) {
  start();
  HardMenu* screen = options();
  EXPECT_TRUE(chosen(screen->sizeGroup, 305));
  first_start_settings(false);
  EXPECT_EQ(effects_long("video", 0), 17);
  EXPECT_TRUE(chosen(screen->sizeGroup, 304));
  EXPECT_FALSE(chosen(screen->sizeGroup, 305));
  screen->open();
  screen->on_event(1);  // OK: the wide picture needs no probe
  EXPECT_EQ(effects_long("video", 0), 17);
}

TEST_F(FrontEndScreens, EscapeOnTheOptionsPutsBackTheBindingsTheDeviceAndTheVideoWord) {
  start();
  HardMenu* screen = options();
  screen->open();
  const MenuBindings before = menu_bindings();
  const int32_t video = screen->video;
  pick(screen, screen->sizeGroup, 306);    // large
  pick(screen, screen->kindGroup, 308);    // full frame
  pick(screen, screen->deviceGroup, 701);  // the mouse
  screen->on_event(1014);  // the horn's row waits
  KBMOQueueEntry key{kbmo_key_down, 0, 0, 'J'};
  screen->on_message(key);
  ASSERT_EQ(menu_bindings().codes[14].code[1], 'J');
  screen->on_event(1033);  // the wipers' row waits, and Escape ends the wait too
  screen->on_event(27);
  EXPECT_FALSE(shown(screen));
  EXPECT_EQ(screen->waiting, -1);
  EXPECT_EQ(menu_bindings().device, before.device);
  for (int a = 0; a < kBindingWords; ++a)
    for (int d = 0; d < 3; ++d) EXPECT_EQ(menu_bindings().codes[a].code[d], before.codes[a].code[d]) << a << " " << d;
  EXPECT_EQ(screen->video, video);
  EXPECT_TRUE(chosen(screen->sizeGroup, 305));
  EXPECT_TRUE(chosen(screen->kindGroup, 307));
  EXPECT_TRUE(chosen(screen->deviceGroup, 700));
  EXPECT_EQ(effects_long("video", 33), 33);  // nothing was written
}

// The accelerator ("УСКОРИТЕЛЬ") without a hardware device is refused at OK with the notice that
// the graphics system does not support the mode, even when a stored probe calls the mode working;
// the notice's OK puts the software picture back. Nothing is written.
TEST_F(FrontEndScreens, TheAcceleratorWithoutADeviceIsRefusedWithTheNotice) {
  start();
  put_effects_long("vpam", 0);  // the accelerated 640x480 mode, probed before and working
  HardMenu* screen = options();
  auto* notice = add_screen(new MessMenu());
  menu_screens().messMenu = notice;
  ASSERT_EQ(screen->hardwareKind, 0) << "hardacc gives no device";
  screen->open();
  pick(screen, screen->sizeGroup, 305);  // medium
  pick(screen, screen->kindGroup, 309);  // the accelerator
  screen->on_event(1);                   // OK
  EXPECT_TRUE(shown(notice));
  EXPECT_EQ(notice->message, 2);
  EXPECT_EQ(effects_long("video", 33), 33) << "nothing was written";
  EXPECT_EQ(game_settings().hardware, 0);
  notice->on_event(1);
  EXPECT_FALSE(shown(notice));
  EXPECT_TRUE(shown(screen));
  EXPECT_TRUE(chosen(screen->kindGroup, 307));
  EXPECT_EQ(screen->video & 0xF, 1) << "the software renderer";
}

// The notice box's lines stand where their tops belong (notice 2 from row 213, notice 4 from
// 210, each next line 15 rows lower), inside the 110 rows of the box from its top edge at 200;
// the lines other notices give are kept inside it the same way. Drawn against the same box
// without text.
TEST_F(FrontEndScreens, TheNoticeBoxsLinesStandInsideItFromTheirTopRows) {
  front_end_hooks().build = build_front_end;
  start();
  front_end_hooks().build = nullptr;
  auto* notice = static_cast<MessMenu*>(menu_screens().messMenu);
  ASSERT_NE(notice, nullptr);
  kbmo_queue_push({kbmo_char, 0, 0, ' '});  // past the intro
  for (int i = 0; i < 20; ++i) frame();
  // Over no other screen, so that only the lines change the picture.
  for (vrWindow* w = app->firstShell; w; w = w->next_window())
    if (auto* m = dynamic_cast<MenuScreen*>(w); m && m->shown()) m->close();
  struct Case {
    const char* what;
    std::function<void()> show;
    int firstTop;  // -1: only inside the box
  };
  const Case cases[] = {
      {"notice 2", [&] { notice->show_message(2); }, 213},
      {"notice 4", [&] { notice->show_message(4); }, 210},
      {"two lines", [&] { notice->show_lines({"Line one", "Line two"}, nullptr); }, -1},
      {"three lines", [&] { notice->show_lines({"Line one", "Line two", "Line three"}, nullptr); }, -1},
  };
  // The rows of the box's columns (from x 100, the background's width) that the lines changed.
  auto rows_differing = [&](const platform::FrameCopy& a, const platform::FrameCopy& b) {
    std::pair<int, int> r{a.height, -1};
    for (int y = 0; y < a.height; ++y)
      for (int x = 100; x < std::min(a.width, 100 + notice->backgroundWidth); ++x)
        if (a.rgb[size_t(y) * size_t(a.width) + size_t(x)] != b.rgb[size_t(y) * size_t(a.width) + size_t(x)]) {
          r.first = std::min(r.first, y);
          r.second = std::max(r.second, y);
          break;
        }
    return r;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    notice->show_message(99);  // the box without a line
    frame();
    frame();
    const platform::FrameCopy empty = platform::last_frame();
    c.show();
    frame();
    frame();
    const ShownNotice shown = shown_notice();
    ASSERT_TRUE(shown.shown());
    const auto [top, bottom] = rows_differing(platform::last_frame(), empty);
    ASSERT_GE(bottom, top) << "no line drawn";
    if (c.firstTop >= 0) {
      EXPECT_EQ(top, c.firstTop);
    }
    EXPECT_GT(top, 200) << "the box's top edge";
    EXPECT_LT(bottom, 310) << "the box's bottom edge";
    notice->close();
  }
}

// Every notice the front end shows, raised as the player raises it over the screen he was on: its
// OK lies whole in the 640x480 window, and a click on OK, Escape and Return each leave it for the
// screen it leads to. No box of the window system opens.
TEST_F(FrontEndScreens, EveryNoticeLiesInTheWindowAndIsLeftByAClickEscapeOrReturn) {
  front_end_hooks().build = build_front_end;
  start();
  front_end_hooks().build = nullptr;
  MenuScreens& screens = menu_screens();
  ASSERT_NE(screens.messMenu, nullptr);
  // A typed character ends the intro, which then shows the first-run screen.
  kbmo_queue_push({kbmo_char, 0, 0, ' '});
  for (int i = 0; i < 20; ++i) frame();
  current_driver_name() = "TOM";
  std::string error;
  ASSERT_TRUE(create_profile("TOM.pl", nullptr, error)) << error;
  auto* options = static_cast<HardMenu*>(screens.hardMenu);
  auto only = [&](MenuScreen* screen) {
    for (vrWindow* w = app->firstShell; w; w = w->next_window())
      if (auto* m = dynamic_cast<MenuScreen*>(w); m && m->shown()) m->close();
    screen->open();
  };
  struct Case {
    const char* what;
    std::function<void()> raise;
    MenuScreen* next;  // shown once the notice is left
  };
  const Case cases[] = {
      {"the options' accelerator refused", [&] {
         only(options);
         pick(options, options->kindGroup, 309);
         options->on_event(1);
       }, options},
      {"the options' texture memory", [&] {
         only(options);
         static_cast<MessMenu*>(screens.messMenu)->show_message(4);
       }, options},
      {"the server gone", [&] {
         only(screens.clntMenu);
         server_gone_to_main_menu();
       }, screens.mainMenu},
      {"a demonstration refused", [&] {
         std::ofstream("demo.tr", std::ios::binary) << std::string("\x90\x01\0\0", 4);
         only(screens.mainMenu);
         screens.mainMenu->on_event(main_demo);
       }, screens.mainMenu},
      {"a driver's profile that cannot be made", [&] {
         std::filesystem::create_directory("ZED.pl.tmp");  // where its copy would be written
         only(screens.playerMenu);
         std::snprintf(screens.playerMenu->entryBuffer, sizeof screens.playerMenu->entryBuffer, "ZED");
         screens.playerMenu->on_event(player_ok);
       }, screens.playerMenu},
  };
  SystemBoxes boxes;
  for (const Case& c : cases)
    for (LeaveBy way : {LeaveBy::click, LeaveBy::escape, LeaveBy::return_key}) {
      SCOPED_TRACE(std::string(c.what) + ", left by " + way_name(way));
      c.raise();
      frame();
      const ShownNotice notice = shown_notice();
      ASSERT_TRUE(notice.shown());
      EXPECT_TRUE(notice.ok_in(app->xres, app->yres))
          << notice.ok.x0 << "," << notice.ok.y0 << " - " << notice.ok.x1 << "," << notice.ok.y1;
      leave_notice(notice, way);
      frame();
      frame();
      EXPECT_FALSE(screens.messMenu->shown());
      for (vrWindow* w = app->firstShell; w; w = w->next_window())
        EXPECT_FALSE(dynamic_cast<vrMBShell*>(w) && (w->flags & window_visible)) << "the engine's box";
      EXPECT_TRUE(c.next->shown());
      EXPECT_EQ(app->focusShell, c.next);
    }
  EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front();
}

// F6's timing report in a windowed race (f5f6f7 on) is shown in the game's picture, every line of
// it; Escape leaves it and the race has the keys again. No box of the window system opens.
TEST_F(FrontEndScreens, TheTimingReportOfAWindowedRaceIsShownInTheGamesPicture) {
  set_ini_keys({"f5f6f7=on"});
  start();
  for (int i = 0; i < 5; ++i) frame();
  vrWindow* race = app->focusShell;
  ASSERT_EQ(race, app->raceScene);
  SystemBoxes boxes;
  key(platform::vk::f1 + 5, true);
  key(platform::vk::f1 + 5, false);
  frame();
  const ShownNotice notice = shown_notice();
  ASSERT_TRUE(notice.shown());
  EXPECT_TRUE(notice.ok_in(app->xres, app->yres));
  ASSERT_GT(notice.lines.size(), 5u);
  EXPECT_EQ(notice.lines[0].rfind("length frame", 0), 0u) << notice.lines[0];
  leave_notice(notice, LeaveBy::escape);
  frame();
  frame();
  EXPECT_EQ(app->focusShell, race);
  EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front();
}

// The timing report is taller than a 320 x 200 race: it is shown a page at a time, the box and
// its OK inside the window, each OK clicked with the mouse turning to the next page until the
// last; every line is met once, in order. The 640 x 480 race's report fits one page. Before, the
// box ran off the window's foot with its OK.
TEST_F(FrontEndScreens, TheTimingReportIsPagedInsideASmallWindowWithOkUnderTheMouse) {
  struct Case {
    int width, height;
    bool paged;
  };
  for (const Case c : {Case{640, 480, false}, Case{320, 200, true}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    app.reset();
    kbmo_queue_reset();
    set_ini_keys({"f5f6f7=on", "xres=" + std::to_string(c.width), "yres=" + std::to_string(c.height)});
    start();
    for (int i = 0; i < 5; ++i) frame();
    ASSERT_EQ(app->yres, c.height);
    key(platform::vk::f1 + 5, true);
    key(platform::vk::f1 + 5, false);
    frame();
    auto* box = dynamic_cast<vrMBShell*>(app->focusShell);
    ASSERT_NE(box, nullptr);
    const std::vector<std::string> all = box->allLines;
    ASSERT_GT(all.size(), 5u);
    std::vector<std::string> met;
    int pages = 0;
    for (ShownNotice notice = shown_notice(); notice.shown() && pages < 50; notice = shown_notice(), ++pages) {
      itRect r{};
      notice.shell->window()->get_rect(r);
      EXPECT_GE(r.y0, 0);
      EXPECT_LE(r.y1, c.height) << "page " << pages;
      EXPECT_TRUE(notice.ok_in(c.width, c.height)) << notice.ok.y0 << " - " << notice.ok.y1;
      met.insert(met.end(), notice.lines.begin(), notice.lines.end());
      leave_notice(notice, LeaveBy::click);
      frame();
      frame();
    }
    EXPECT_EQ(met, all);
    EXPECT_EQ(pages > 1, c.paged) << pages;
    EXPECT_EQ(app->focusShell, app->raceScene);
  }
}

// The last driver's profile gone after he drove with the mouse (control=1): the first start chooses
// the keyboard again, written as control=0, in the options' radios and in the tables that drive
// the truck, and the new driver's quick race goes with Up.
TEST_F(FrontEndScreens, TheFirstStartAfterAMousePlayersProfileWentDrivesWithTheKeys) {
  {
    std::ifstream in("truck.ini");
    std::string ini((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t at = ini.find("[EFFECTS]\n");
    ASSERT_NE(at, std::string::npos);
    ini.insert(at + 10, "control=1\nlastp=GONE\n");
    std::ofstream("truck.ini", std::ios::binary | std::ios::trunc) << ini;
  }
  front_end_hooks().build = build_front_end;
  start();
  front_end_hooks().build = nullptr;
  MenuScreens& screens = menu_screens();
  auto* options = static_cast<HardMenu*>(screens.hardMenu);
  ASSERT_TRUE(chosen(options->deviceGroup, 701)) << "the mouse, as truck.ini had it";
  kbmo_queue_push({kbmo_char, 0, 0, ' '});  // the intro ends: the first start
  for (int i = 0; i < 20; ++i) frame();
  ASSERT_TRUE(shown(screens.playerMenu));
  EXPECT_EQ(effects_long("control", -1), 0);
  EXPECT_TRUE(chosen(options->deviceGroup, 700));
  EXPECT_FALSE(chosen(options->deviceGroup, 701));
  EXPECT_EQ(menu_bindings().device, 0);
  std::snprintf(screens.playerMenu->entryBuffer, sizeof screens.playerMenu->entryBuffer, "TOM");
  screens.playerMenu->on_event(player_ok);
  ASSERT_TRUE(shown(screens.mainMenu));
  screens.mainMenu->on_event(main_quick_race);
  for (int i = 0; i < 5; ++i) frame();
  ASSERT_NE(player(), nullptr);
  const T_Vector from = player()->body_matrix.row[3];
  key(platform::vk::up, true);
  for (int i = 0; i < 400; ++i) frame();
  key(platform::vk::up, false);
  EXPECT_GT(carm::len(player()->body_matrix.row[3] - from), 3.0f) << "the truck stood";
  EXPECT_EQ(effects_long("control", -1), 0);
}

TEST_F(FrontEndScreens, TheOptionsCaptureAJoystickButtonAndAxis) {
  platform::HeadlessJoystick& joy = platform::headless_joystick();
  joy.present = true;
  joy.caps.axes = 3;
  for (int i = 0; i < 3; ++i) joy.caps.max[i] = 65535, joy.position.axis[i] = 32767;
  start();
  key_state().joystickEnabled = 1;
  ASSERT_EQ(joy_open(), 0);
  HardMenu* screen = options();
  screen->open();
  screen->on_event(702);   // the joystick
  screen->on_event(1014);  // the horn's row waits
  joy.position.buttons = 2;
  screen->poll_joystick();
  EXPECT_EQ(menu_bindings().codes[14].code[2], 260);  // "Joy B2"
  EXPECT_EQ(screen->waiting, -1);

  // Brake onto the stick pushed right, which steers right: the partner (accelerate) takes the left,
  // and the wait moves to steer right; the held stick binds nothing more until it comes back.
  screen->on_event(1003);
  joy.position.axis[0] = 65535;
  screen->poll_joystick();
  EXPECT_EQ(menu_bindings().codes[3].code[2], 268);
  EXPECT_EQ(menu_bindings().codes[0].code[2], 269);
  EXPECT_EQ(screen->waiting, 2);
  screen->poll_joystick();
  EXPECT_EQ(screen->waiting, 2);
  joy.position.axis[0] = 32767;
  screen->poll_joystick();
  joy.position.axis[2] = 0;  // the third axis, pulled back
  screen->poll_joystick();
  EXPECT_EQ(menu_bindings().codes[2].code[2], 273);  // "Joy A3-"
  EXPECT_EQ(menu_bindings().codes[1].code[2], 272);
  EXPECT_EQ(screen->waiting, -1);
}

TEST_F(FrontEndScreens, OnTheEffectsScreenTheArrowsReachOkAndOnlyTheFocusedSwitchChanges) {
  start();
  put_effects_long("eff", 1023);
  auto* screen = add_screen(new OptMenu());
  auto press = [&](int key, int times = 1) {
    for (int i = 0; i < times; ++i) {
      KBMOQueueEntry e{kbmo_key_down, 0, 0, int16_t(key)};
      screen->on_message(e);
    }
  };
  namespace vk = platform::vk;
  // The six switches from the top, then OK: Return there keeps every switch.
  screen->show_for(app->raceScene);
  press(vk::down, 6);
  press(vk::return_);
  EXPECT_FALSE(shown(screen));
  EXPECT_EQ(effects_long("eff", 0), 1023);
  // Up from the top switch is CANCEL.
  screen->show_for(app->raceScene);
  press(vk::up);
  press(vk::return_);
  EXPECT_FALSE(shown(screen));
  // The second switch (blinding by sun) off, then down to OK: only that bit goes.
  screen->show_for(app->raceScene);
  press(vk::down);
  press(vk::return_);
  press(vk::down, 5);
  press(vk::return_);
  EXPECT_FALSE(shown(screen));
  EXPECT_EQ(effects_long("eff", 0), 1023 & ~int(eff_blinding));
}

// The settings screens' CANCEL: the short "canc_" picture at the small options size, "cancel_" at
// the others.
TEST_F(FrontEndScreens, TheSmallSizesSettingsScreensHaveTheShortCancel) {
  start();
  const int32_t video = game_settings().video;
  for (const auto& [size, picture] : {std::pair{1, "canc_"}, std::pair{2, "cancel_"}, std::pair{3, "cancel_"}}) {
    SCOPED_TRACE(size);
    game_settings().video = (video & ~0x30) | (size << 4);
    for (MenuScreen* screen : {static_cast<MenuScreen*>(add_screen(new OptMenu())),
                               static_cast<MenuScreen*>(add_screen(new SoundMenu())),
                               static_cast<MenuScreen*>(add_screen(new ControlsMenu()))}) {
      itItem* cancel = screen->findById(2);
      ASSERT_NE(cancel, nullptr);
      ibMask* meant = find_menu_mask(menu_button_names(picture, is_english(), get_mask_set()).look[0]);
      ASSERT_NE(meant, nullptr) << picture;
      EXPECT_EQ(cancel->looks[0].mask, meant) << picture;
    }
  }
  game_settings().video = video;
}

TEST(JoystickCapture, ButtonsWhenNewlyPressedElseTheFurthestAxisPastAQuarter) {
  struct Case {
    double axes[4];
    int buttons;
    bool held;
    int code;
  } cases[] = {
      {{0.5, 0.5, 0.5, 0.5}, 1, false, 259},
      {{0.5, 0.5, 0.5, 0.5}, 1 | 8, false, 259},  // button 1 comes first
      {{0.9, 0.5, 0.5, 0.5}, 0, false, 268},
      {{0.6, 0.1, 0.5, 0.5}, 0, false, 271},
      {{0.5, 0.5, 0.74, 0.5}, 0, false, -1},       // not past a quarter
      {{0.9, 0.5, 0.5, 0.5}, 0, true, -1},         // held until back near the centre
      {{0.9, 0.5, 0.5, 0.5}, 4, true, 261},        // buttons still bind
  };
  for (const Case& c : cases) {
    JoystickCapture capture;
    capture.axesHeld = c.held;
    EXPECT_EQ(joystick_capture_code(capture, c.axes, c.buttons), c.code) << c.buttons;
  }
  JoystickCapture capture;
  const double centre[4] = {0.5, 0.5, 0.5, 0.5}, near[4] = {0.6, 0.5, 0.5, 0.5};
  EXPECT_EQ(joystick_capture_code(capture, centre, 2), 260);
  EXPECT_EQ(joystick_capture_code(capture, centre, 2), -1);  // still down: not new
  capture.axesHeld = true;
  EXPECT_EQ(joystick_capture_code(capture, near, 0), -1);    // below 0.12 off centre: released
  EXPECT_FALSE(capture.axesHeld);
}

TEST(HardwareKind, OnFollowsTheDisplaysDeviceWordAndAccel2IsTwo) {
  struct Case {
    const char* hardacc;
    int word, kind;
  } cases[] = {{"on", 3, 1}, {"on", 2, 2}, {"on", 1, 0}, {"on", 0, 0}, {"accel2", 0, 2}, {"off", 3, 0}, {"ON", 3, 0}};
  for (const Case& c : cases) EXPECT_EQ(hardware_kind(c.hardacc, c.word), c.kind) << c.hardacc << " " << c.word;
}

TEST_F(FrontEndScreens, CancelOnTheNewGameShowsTheRivalCountThatRaces) {
  start();
  auto* screen = add_screen(new LdMenu(0));
  menu_screens().ldMenu[0] = screen;
  const int count = game_settings().aicar;
  screen->open();
  pick(screen, screen->aiGroup, new_game_first_ai + 6);
  EXPECT_EQ(game_settings().aicar, 6);
  screen->on_event(new_game_cancel);
  EXPECT_EQ(game_settings().aicar, count);
  EXPECT_TRUE(chosen(screen->aiGroup, new_game_first_ai + count));
  EXPECT_FALSE(chosen(screen->aiGroup, new_game_first_ai + 6));
}

TEST_F(FrontEndScreens, TheSummaryLeadsToTheChoicesAndStopsNetworking) {
  start();
  MenuScreens& s = menu_screens();
  auto* finish = add_screen(new FinishMenu());
  auto* races = add_screen(new ChtMenu());
  auto* trucks = add_screen(new ChcMenu());
  s.finishMenu = finish;
  s.chtMenu = races;
  s.chcMenu = trucks;

  finish->open();
  app->netOn = 1;
  finish->on_event(finish_quit);
  EXPECT_FALSE(shown(finish));
  EXPECT_TRUE(shown(races));
  EXPECT_EQ(app->netOn, 0);
  races->close();

  // A client goes to the truck choice, which keeps it from the race choice.
  game_settings().gameKind = game_client;
  finish->open();
  finish->on_event(finish_quit);
  EXPECT_TRUE(shown(trucks));
  trucks->on_event(choice_races);
  EXPECT_TRUE(shown(trucks));
  EXPECT_FALSE(shown(races));
  game_settings().gameKind = game_single;
  trucks->on_event(choice_races);
  EXPECT_FALSE(shown(trucks));
  EXPECT_TRUE(shown(races));

  // Trucks 0 to 7 only; the main menu button leaves.
  trucks->open();
  for (const int code : {503, 499, 508}) trucks->on_event(code);
  EXPECT_EQ(game_settings().truckChoice, 3);
  trucks->on_event(choice_main_menu);
  EXPECT_FALSE(shown(trucks));

  // SAVE GAME & QUIT only hides the summary.
  finish->open();
  finish->on_event(finish_save_and_quit);
  EXPECT_FALSE(shown(finish));
  races->on_event(choice_start);  // the race choice ignores every code
  EXPECT_TRUE(shown(races));
}

}  // namespace

namespace {

TEST_F(FrontEndScreens, TheDriversScreenHandsTheFocusDownToItsNameEntry) {
  start();
  auto* screen = add_screen(new PlayerMenu());
  screen->open();
  // The caret is drawn only on an entry focused through every panel above it.
  EXPECT_EQ(screen->focus, screen->screenPanel);
  EXPECT_EQ(screen->screenPanel->focus, screen->entryPanel);
  EXPECT_EQ(screen->entryPanel->focus, screen->entry);
  EXPECT_TRUE(screen->entry->state & kStateFocused);
  KBMOQueueEntry back{kbmo_key_down, 0, 0, int16_t(platform::vk::back)};
  screen->on_message(back);
  KBMOQueueEntry typed{kbmo_char, 0, 0, 'X'};
  screen->on_message(typed);
  // The caret starts at the name's start, where the typed letter lands.
  EXPECT_EQ(screen->entryBuffer[0], 'X');
  EXPECT_EQ(screen->entry->cursor, 1);
}

TEST(ProviderLabels, TheRussianGameNamesTheTransportsProvidersInRussian) {
  for (const char* name : platform::NetStation::kProviderNames) {
    EXPECT_STREQ(provider_label(name, true), name);
    const std::string russian = provider_label(name, false);
    EXPECT_EQ(russian.rfind("UDP: ", 0), 0u) << name;
    EXPECT_GE(uint8_t(russian[5]), 0xC0) << name;  // a Cyrillic letter in code page 1251
  }
  EXPECT_STREQ(provider_label("IPX", false), "IPX");
}

}  // namespace

namespace {

TEST_F(FrontEndScreens, TheHelpScreenShowsThePlayersBindingsInTheGamesLanguage) {
  start();
  MenuBindings b;
  init_default_bindings(b);
  b.codes[14].code[0] = 'J';  // the horn rebound
  b.codes[2].code[1] = 264;
  const std::vector<HelpRow> keyboard = help_rows(b);
  ASSERT_EQ(keyboard.size(), std::size(kBindingRows));
  for (size_t i = 0; i < keyboard.size(); ++i) EXPECT_STREQ(keyboard[i].action, game_text(kBindingRows[i].text));
  EXPECT_EQ(keyboard[21].key, "J");  // "Horn"
  EXPECT_EQ(keyboard[30].key, "\x80");  // "Acceleration": the up arrow
  b.device = 1;
  EXPECT_EQ(help_rows(b)[31].key, "MouseX+");  // steer right, with the mouse chosen
}

}  // namespace

// The front end's screens are laid out for 640 x 480: a game configured for another size shows
// them at that size (at 320 x 200 only their top-left quarter was drawn, OPTIONS and EXIT and the
// first run's OK out of reach; at 800 x 600 and 1024 x 768 the backgrounds repeated, the title
// twice and split); the window scales the frame.
TEST_F(FrontEndScreens, TheFrontEndIsShownAt640x480WhateverSizeTheGameStartsAt) {
  for (const auto& [x, y] : {std::pair{"320", "200"}, std::pair{"800", "600"}, std::pair{"1024", "768"},
                              std::pair{"1600", "1200"}}) {
    std::string ini = read_file("truck.ini");
    for (const auto& [key, value] : {std::pair{"xres=", x}, std::pair{"yres=", y}}) {
      const size_t at = ini.find(std::string("\n") + key) + 1;
      ini.replace(at, ini.find('\n', at) - at, std::string(key) + value);
    }
    write_file("truck.ini", ini);
    front_end_hooks().build = build_front_end;
    start();
    front_end_hooks().build = nullptr;
    frame();
    frame();
    EXPECT_EQ(app->xres, 640) << x;
    EXPECT_EQ(app->yres, 480) << x;
    EXPECT_EQ(platform::last_frame().width, 640) << x;
    EXPECT_EQ(platform::last_frame().height, 480) << x;
    app.reset();
    menu_screens() = MenuScreens{};
  }
}

// A saved game that is damaged is listed as such on the saved-game screen, and choosing it loads
// nothing: the screen stays with the game there was (it was listed as "none", without a word).
TEST_F(FrontEndScreens, ADamagedSavedGameIsListedAsDamagedAndLoadsNothing) {
  start();
  current_driver_name() = "TOM";
  std::string error;
  ASSERT_TRUE(create_profile("TOM.pl", nullptr, error)) << error;
  save_a_damaged_game("TOM.pl", 9);
  ASSERT_TRUE(profile_slot_damaged("TOM.pl", 9));
  auto* screen = add_screen(new LdMenu(0));
  menu_screens().ldMenu[0] = screen;
  screen->open();
  const std::string damaged = shown_slot_name(kDamagedSlotName, is_english());
  int row = -1;
  for (int i = 0; i < screen->list->count; ++i)
    if (screen->list->entry(i)->text == damaged) {
      EXPECT_EQ(row, -1) << "one damaged slot";
      row = i;
    }
  ASSERT_GE(row, 0) << "the damaged slot is not listed as damaged";
  const CareerGame* before = current_game().get();
  screen->list->select(row);
  screen->on_event(new_game_load);
  EXPECT_TRUE(screen->shown());
  EXPECT_EQ(current_game().get(), before);
  current_driver_name().clear();
}

// A game loaded with 2 rivals (the ini's count is 4): back at the main menu, NEW GAME shows the 2
// that race, and NEW starts a game with them.
TEST_F(FrontEndScreens, NewGameAfterALoadShowsTheRivalCountThatRaces) {
  start();
  current_driver_name() = "TOM";
  std::string error;
  ASSERT_TRUE(create_profile("TOM.pl", nullptr, error)) << error;
  GameSettings& s = game_settings();
  s.aicar = 2;
  CareerGame saved("LOADED");
  saved.setup_new_game("TOM");
  ASSERT_EQ(saved.playerCount, 3);
  ASSERT_TRUE(save_profile_slot("TOM.pl", 9, saved, error)) << error;
  s.aicar = 4;
  hook_the_town();
  race_to_main_menu();  // the front end, as the game shows it before NEW GAME
  frame();
  auto* screen = add_screen(new LdMenu(0));
  menu_screens().ldMenu[0] = screen;
  screen->open();
  EXPECT_TRUE(chosen(screen->aiGroup, new_game_first_ai + 4));
  screen->list->select(0);
  screen->on_event(new_game_load);
  for (int i = 0; i < 5; ++i) frame();
  ASSERT_TRUE(current_game());
  ASSERT_EQ(current_game()->playerCount, 3);
  menu_scene_to_main_menu();
  frame();
  screen->open();  // NEW GAME
  EXPECT_TRUE(chosen(screen->aiGroup, new_game_first_ai + 2));
  EXPECT_FALSE(chosen(screen->aiGroup, new_game_first_ai + 4));
  screen->on_event(new_game_new);
  for (int i = 0; i < 5; ++i) frame();
  ASSERT_TRUE(current_game());
  EXPECT_EQ(current_game()->playerCount, 3);
  // A count chosen there is what the next NEW GAME shows, and CANCEL keeps what was shown.
  menu_scene_to_main_menu();
  frame();
  screen->open();
  pick(screen, screen->aiGroup, new_game_first_ai + 5);
  EXPECT_EQ(s.aicar, 5);
  screen->on_event(new_game_cancel);
  EXPECT_EQ(s.aicar, 2);
  screen->open();
  EXPECT_TRUE(chosen(screen->aiGroup, new_game_first_ai + 2));
  screen->close();
  front_end_hooks() = FrontEndHooks{};
  current_driver_name().clear();
}

// A profile cut inside or before a saved game's slot lists that slot as damaged, not as free to
// save over, and LOAD does nothing with it; the file keeps its bytes.
TEST_F(FrontEndScreens, AProfileCutInsideOrBeforeASavedGameListsItAsDamaged) {
  start();
  current_driver_name() = "TOM";
  auto* screen = add_screen(new LdMenu(0));
  menu_screens().ldMenu[0] = screen;
  const std::string damaged = shown_slot_name(kDamagedSlotName, is_english());
  for (const size_t cut : {size_t(0), size_t(100), size_t(9 * 2008 + 500), size_t(10 * 2008 - 1)}) {
    SCOPED_TRACE(cut);
    std::filesystem::remove("TOM.pl");
    std::string error;
    ASSERT_TRUE(create_profile("TOM.pl", nullptr, error)) << error;
    CareerGame saved("KEPT");
    saved.add_player("TOM", 0);
    saved.humanCount = 1;
    ASSERT_TRUE(save_profile_slot("TOM.pl", 9, saved, error)) << error;
    std::filesystem::resize_file("TOM.pl", cut);
    EXPECT_TRUE(profile_slot_damaged("TOM.pl", 9));
    screen->open();
    ASSERT_GT(screen->list->count, 0);
    EXPECT_EQ(screen->list->entry(0)->text, damaged) << "slot 9, at the top";
    const CareerGame* before = current_game().get();
    screen->list->select(0);
    screen->on_event(new_game_load);
    EXPECT_TRUE(screen->shown());
    EXPECT_EQ(current_game().get(), before);
    EXPECT_EQ(std::filesystem::file_size("TOM.pl"), cut);
    screen->close();
  }
  // A whole profile's empty slots are free; a missing profile has no damaged slot.
  std::filesystem::remove("TOM.pl");
  EXPECT_FALSE(profile_slot_damaged("TOM.pl", 9));
  std::string error;
  ASSERT_TRUE(create_profile("TOM.pl", nullptr, error)) << error;
  EXPECT_FALSE(profile_slot_damaged("TOM.pl", 19));
  current_driver_name().clear();
}

TEST_F(FrontEndScreens, TheSavedGameListsSayNoneInTheGamesLanguage) {
  start();
  auto* screen = add_screen(new LdMenu(0));
  menu_screens().ldMenu[0] = screen;
  struct Restore {
    int32_t english = game_settings().english;
    ~Restore() { game_settings().english = english; }
  } restore;
  struct Case {
    int32_t english;
    const char* shown;
  } cases[] = {{1, "none"}, {0, "\355\345\362"}};
  for (const Case& c : cases) {
    game_settings().english = c.english;
    screen->open();
    ASSERT_GT(screen->list->count, 0);
    for (int i = 0; i < screen->list->count; ++i) EXPECT_EQ(screen->list->entry(i)->text, c.shown) << c.english;
    screen->close();
  }
  // Both languages' words name no game; "damaged" is the lists' word for a slot that cannot load.
  for (const char* t : {"", "none", "\355\345\362", "damaged", "\361\341\356\351"})
    EXPECT_TRUE(slot_text_names_no_game(t)) << t;
  EXPECT_FALSE(slot_text_names_no_game("alpha"));
  EXPECT_EQ(shown_slot_name("damaged", false), "\361\341\356\351");
  EXPECT_EQ(shown_slot_name("alpha", false), "alpha");
}
