// The frame burst on the virtual clock, pause accounting, exits, and input routing of a frame.
#include <cstdlib>

#include "app_fixture.h"
#include "engine/render_stats.h"
#include "platform/joystick.h"
#include "platform/keys.h"

namespace vk = platform::vk;

using FrameLoop = AppFixture;

TEST_F(FrameLoop, ABurstRunsFramesForSixtyMillisecondsOnlyWhenReady) {
  CountingAppl& a = start();
  ASSERT_EQ(a.ready, 1);
  // Every frame takes 20 ms of virtual time: frames start at 0, 20 and 40 ms of the burst.
  a.mainFrame->OnTimer();
  EXPECT_EQ(a.frames, 3);
  EXPECT_EQ(a.ready, 1);
  a.ready = 0;  // deactivated: the timer idles
  a.mainFrame->OnTimer();
  EXPECT_EQ(a.frames, 3);
  a.mainFrame->OnActivateApp(true);
  EXPECT_EQ(a.active, 1);
  a.mainFrame->OnTimer();
  EXPECT_EQ(a.frames, 6);
  EXPECT_EQ(a.active, 0);  // cleared by the first step after activation
}

TEST_F(FrameLoop, AnExitSeenInsideABurstEndsItAtOnce) {
  CountingAppl& a = start();
  bool deleted = false;
  auto* scene = new Probe(0, 0, 320, 200, &deleted);
  a.set_application(scene);
  scene->on_draw = [](Probe& p) {
    if (p.draws == 2) sys_appl()->request_exit();
  };
  a.mainFrame->OnTimer();
  EXPECT_EQ(a.frames, 2);
  EXPECT_TRUE(deleted);               // the shells were deleted
  EXPECT_EQ(a.rootWindow, nullptr);
  EXPECT_TRUE(a.mainFrame->destroyed);
  EXPECT_TRUE(platform::quit_posted());
  EXPECT_EQ(a.ready, 0);
  a.mainFrame->OnTimer();             // nothing runs any more
  EXPECT_EQ(a.frames, 2);
}

TEST_F(FrameLoop, TheSceneQuitRequestBecomesTheExitFlag) {
  CountingAppl& a = start();
  auto* scene = new Probe(0, 0, 320, 200);
  a.set_application(scene);
  scene->on_draw = [](Probe& p) { p.quitRequest = 1; };
  a.step();
  EXPECT_EQ(a.exitRequested, 1);
  EXPECT_EQ(scene->quitRequest, 0);
}

TEST_F(FrameLoop, EveryFrameStartsTheNodeTestCountAfresh) {
  // The timing report's node tests are the frame's own: the count seen while a frame draws
  // holds only what that frame added.
  CountingAppl& a = start();
  auto* scene = new Probe(0, 0, 320, 200);
  a.set_application(scene);
  std::vector<uint32_t> seen;
  scene->on_draw = [&](Probe&) {
    seen.push_back(render_stats.nodeTests);
    render_stats.nodeTests += 7;  // what the frame's drawing would count
  };
  render_stats.nodeTests = 12345;
  a.step();
  a.step();
  EXPECT_EQ(seen, (std::vector<uint32_t>{0, 0}));
  EXPECT_EQ(render_stats.nodeTests, 7u);
  render_stats.nodeTests = 0;
}

TEST_F(FrameLoop, PauseStopsDrawingAndInputAndReportsItsLengthOnce) {
  CountingAppl& a = start();
  auto* scene = new Probe(0, 0, 320, 200);
  a.set_application(scene);
  key(kbmo_key_down, vk::pause);
  a.step();  // drawn, then paused by its input
  EXPECT_EQ(a.paused, 1);
  EXPECT_EQ(scene->draws, 1);

  key(kbmo_key_down, 'A');            // not delivered while paused
  mouse(kbmo_mouse_move, 10, 12);     // moves the cursor, reaches no window
  a.step();
  EXPECT_EQ(scene->draws, 1);
  EXPECT_EQ(a.frames, 1);
  EXPECT_TRUE(scene->messages.empty());
  EXPECT_EQ(a.cursorX, 10);

  platform::advance_virtual_clock(2000.0);
  key(kbmo_key_down, vk::pause);
  a.step();                           // resumed by this frame's input
  EXPECT_EQ(a.paused, 0);
  a.step();
  a.step();
  ASSERT_EQ(scene->seen_paused_time.size(), 3u);
  EXPECT_DOUBLE_EQ(scene->seen_paused_time[1], 2000.0);  // the frame right after the resume
  EXPECT_DOUBLE_EQ(scene->seen_paused_time[2], 0.0);
  // Key messages to the shell include the Pause presses that were not swallowed while paused.
  ASSERT_EQ(scene->messages.size(), 1u);
  EXPECT_EQ(scene->messages[0].key, vk::pause);
}

TEST_F(FrameLoop, APausedFrameKeepsTheFrameRateReadOutOfTheLastFrameDrawn) {
  // One pixel of bar a millisecond; the read-out's bar lies on rows yres - 22 .. yres - 20.
  CountingAppl& a = start("[ENV]\nxres=400\nyres=300\n[RENDER]\nstatistic=on\nscale_time=1\n");
  // The engine's own display services draw no text: any font lets the read-out be drawn.
  alignas(8) static unsigned char fontBytes[256];
  a.menuFont = reinterpret_cast<ibFont*>(fontBytes);
  auto* root = static_cast<vrMemoryFrame*>(a.rootWindow->surface.get());
  auto bar_end = [&] {
    int x = 100;
    while (x + 1 < root->width() && root->pixel(x + 1, 280) == 7) ++x;
    for (int row : {279, 278}) EXPECT_EQ(root->pixel(x, row), 7) << row;
    return x;
  };
  a.step();
  platform::advance_virtual_clock(20.0);
  a.step();
  EXPECT_EQ(bar_end(), 120);
  platform::advance_virtual_clock(30.0);
  key(kbmo_key_down, vk::pause);
  a.step();  // drawn with its 30 ms, then paused by its input
  ASSERT_EQ(a.paused, 1);
  EXPECT_EQ(bar_end(), 130);
  // Longer and longer paused frames: the kept picture keeps its read-out as it was.
  for (double ms : {50.0, 80.0, 120.0}) {
    platform::advance_virtual_clock(ms);
    a.step();
    EXPECT_EQ(bar_end(), 130) << ms;
  }
  platform::advance_virtual_clock(25.0);
  key(kbmo_key_down, vk::pause);
  a.step();  // still paused while this frame is shown; resumed by its input
  ASSERT_EQ(a.paused, 0);
  platform::advance_virtual_clock(20.0);
  a.step();  // the first frame drawn again shows its own time, not the pause's
  EXPECT_EQ(bar_end(), 120);
  a.menuFont = nullptr;
}

TEST_F(FrameLoop, AltF4EndsTheProgramEvenWhilePaused) {
  CountingAppl& a = start();
  key(kbmo_key_down, vk::pause);
  a.step();
  ASSERT_EQ(a.paused, 1);
  a.mainFrame->OnSysKeyDown(vk::menu);
  a.mainFrame->OnSysKeyDown(vk::f4);
  a.mainFrame->OnTimer();
  EXPECT_EQ(a.exitRequested, 1);
  EXPECT_TRUE(a.mainFrame->destroyed);
  EXPECT_TRUE(platform::quit_posted());
}

TEST_F(FrameLoop, MouseGoesToTheWindowUnderItOrToTheFocusWhenCaptured) {
  CountingAppl& a = start();
  auto* left = new Probe(0, 0, 160, 200);
  auto* right = new Probe(160, 0, 160, 200);
  a.add_shell(left);
  a.set_application(right);
  mouse(kbmo_lbutton_down, 20, 30);
  mouse(kbmo_mouse_move, 200, 50);
  a.step();
  ASSERT_EQ(left->messages.size(), 1u);
  EXPECT_EQ(left->messages[0].x, 20);
  ASSERT_EQ(right->messages.size(), 1u);
  EXPECT_EQ(right->messages[0].x, 40);  // in the window's own coordinates
  EXPECT_EQ(right->messages[0].y, 50);

  a.options |= option_modal;
  mouse(kbmo_lbutton_up, 5, 5);         // outside the focus shell, still delivered to it
  a.step();
  ASSERT_EQ(right->messages.size(), 2u);
  EXPECT_EQ(right->messages[1].x, 5 - 160);
  EXPECT_EQ(left->messages.size(), 1u);
}

TEST_F(FrameLoop, KeysGoToTheFocusShellOrItsKeyDownRouteWhenInputIsProtected) {
  CountingAppl& a = start("[ENV]\nprotectinput=on\n");
  auto* scene = new Probe(0, 0, 320, 200);
  a.set_application(scene);
  key(kbmo_key_down, 'W');
  key(kbmo_key_up, 'W');
  key(kbmo_char, 'w');
  a.step();
  ASSERT_EQ(scene->keydowns.size(), 1u);
  EXPECT_EQ(scene->keydowns[0].key, 'W');
  ASSERT_EQ(scene->messages.size(), 2u);
  EXPECT_EQ(scene->messages[0].message, kbmo_key_up);
  EXPECT_EQ(scene->messages[1].message, kbmo_char);
}

TEST_F(FrameLoop, AJoystickPointerDeliversKeysAndMovesAndClicksWithTheStick) {
  // The headless joystick, plugged in: two axes over 0..65535, centred.
  platform::HeadlessJoystick& joy = platform::headless_joystick();
  joy = platform::HeadlessJoystick{};
  joy.present = true;
  joy.caps.axes = 2;
  for (int i = 0; i < 3; ++i) joy.caps.max[i] = 65535;
  joy.position.axis[0] = joy.position.axis[1] = 32767;
  CountingAppl& a = start("[ENV]\nmouse=joystick\n");
  auto* scene = new Probe(0, 0, 320, 200);
  a.set_application(scene);
  a.cursorX = 100;
  a.cursorY = 100;
  for (int i = 0; i < 120; ++i) a.mainFrame->OnKeyDown('A');  // more than the ring holds
  a.step();
  ASSERT_EQ(scene->messages.size(), 99u);  // the keys arrive; the centred stick moves nothing
  EXPECT_EQ(scene->messages[0].message, kbmo_key_down);
  EXPECT_EQ(kbmo_queue_push({kbmo_key_down, 0, 0, 'B'}), 0);  // the ring was drained
  a.step();
  scene->messages.clear();

  // Full right and half up: the pointer goes 10 right and 5 up, then button 1 presses the left
  // mouse button there and lets it go.
  joy.position.axis[0] = 65535;
  joy.position.axis[1] = 16384;
  a.step();
  joy.position.axis[0] = joy.position.axis[1] = 32767;
  joy.position.buttons = 1;
  a.step();
  joy.position.buttons = 0;
  a.step();
  joy = platform::HeadlessJoystick{};
  ASSERT_EQ(scene->messages.size(), 3u);
  EXPECT_EQ(scene->messages[0].message, kbmo_mouse_move);
  EXPECT_EQ(a.cursorX, 110);
  EXPECT_EQ(a.cursorY, 95);
  EXPECT_EQ(scene->messages[1].message, kbmo_lbutton_down);
  EXPECT_EQ(scene->messages[2].message, kbmo_lbutton_up);
  EXPECT_EQ(scene->messages[2].x, 110);
}

TEST_F(FrameLoop, AShellQueuedForDeletionIsDrawnThatFrameAndDeletedAfter) {
  CountingAppl& a = start();
  bool deleted = false;
  auto* dialog = new Probe(0, 0, 100, 100, &deleted);
  a.add_shell(dialog);
  dialog->on_draw = [&](Probe& p) {
    sys_appl()->post_delete_shell(&p);
    EXPECT_FALSE(deleted);
  };
  a.step();
  EXPECT_TRUE(deleted);
  EXPECT_EQ(a.lastShell, a.rootWindow);
  EXPECT_EQ(a.rootWindow->next, nullptr);
  a.step();  // the list no longer holds it
}

TEST_F(FrameLoop, AShellPostedTwiceIsDeletedOnceAndAFullRingDropsRequests) {
  CountingAppl& a = start();
  int deletions = 0;
  struct Counted : Probe {
    explicit Counted(int* n) : Probe(0, 0, 10, 10), n_(n) {}
    ~Counted() override { ++*n_; }
    int* n_;
  };
  std::vector<Counted*> shells;
  for (int i = 0; i < 11; ++i) {
    shells.push_back(new Counted(&deletions));
    a.add_shell(shells.back());
  }
  a.post_delete_shell(shells[0]);
  a.post_delete_shell(shells[0]);
  for (int i = 1; i < 11; ++i) a.post_delete_shell(shells[i]);  // 9 fit in the ring
  a.step();
  EXPECT_EQ(deletions, 9);
  EXPECT_EQ(a.lastShell, shells[10]);  // the dropped request left it in the list
  a.delete_shell(shells[10]);
  EXPECT_EQ(deletions, 10);
  // The other dropped one too, while the count it adds to still exists.
  a.delete_shell(shells[9]);
  EXPECT_EQ(deletions, 11);
}

TEST_F(FrameLoop, DeletingTheFocusShellLeavesNoDanglingFocus) {
  CountingAppl& a = start();
  auto* scene = new Probe(0, 0, 320, 200);
  a.set_application(scene);
  a.post_delete_shell(scene);
  key(kbmo_key_down, 'A');
  a.step();
  EXPECT_EQ(a.focusShell, a.rootWindow);
  EXPECT_EQ(a.currentApp, nullptr);
  key(kbmo_key_down, 'B');
  a.step();  // the key goes to the root window, not to freed memory
}

TEST_F(FrameLoop, SizeChangesRequestAModeOfWholeMultiplesOfFour) {
  CountingAppl& a = start();
  struct Case {
    int type, w, h, want_x, want_y;
  } cases[] = {{0, 641, 480, 640, 480}, {0, 643, 480, 644, 480}, {2, 800, 600, 800, 600},
               {1, 300, 300, 800, 600}};  // minimised: ignored
  for (const Case& c : cases) {
    a.mainFrame->OnSize(c.type, c.w, c.h);
    EXPECT_EQ(a.requestedX, c.want_x);
    EXPECT_EQ(a.requestedY, c.want_y);
  }
  auto* before = static_cast<vrMemoryFrame*>(a.rootWindow->surface.get());
  before->palette[5] = 0x123456;
  a.step();  // the mode changes at the end of the frame
  EXPECT_EQ(a.xres, 800);
  EXPECT_EQ(a.rootWindow->width(), 800);
  EXPECT_EQ(static_cast<vrMemoryFrame*>(a.rootWindow->surface.get())->palette[5], 0x123456u);
  a.options |= option_fixed_size;
  a.mainFrame->OnSize(0, 400, 300);
  EXPECT_EQ(a.requestedX, 800);
}

TEST_F(FrameLoop, TheCrossCursorIsDrawnWhileADialogBoxHasTheFocus) {
  CountingAppl& a = start("[RENDER]\nclear=9\n");
  auto* dialog = new Probe(0, 0, 320, 200);
  dialog->flags |= window_dialog_box;
  a.add_shell(dialog);
  dialog->show();
  mouse(kbmo_mouse_move, 50, 40);
  a.step();
  auto* root = static_cast<vrMemoryFrame*>(a.rootWindow->surface.get());
  EXPECT_EQ(a.cursorSize, 3);
  for (int d = -3; d <= 3; ++d) {
    EXPECT_EQ(root->pixel(50 + d, 40), 5) << d;
    EXPECT_EQ(root->pixel(50, 40 + d), 5) << d;
  }
  EXPECT_EQ(root->pixel(54, 40), 9);
  EXPECT_EQ(root->pixel(51, 41), 9);
  // The presented frame shows it through the palette.
  const platform::FrameCopy& shown = platform::last_frame();
  ASSERT_EQ(shown.width, 320);
  EXPECT_EQ(shown.rgb[40 * 320 + 50], root->palette[5]);
}

TEST_F(FrameLoop, TheFrameLimitEndsTheRunAfterExactlyThatManyFrames) {
  ::setenv("HAULWAY_FRAMES", "7", 1);
  CountingAppl& a = start();
  ::unsetenv("HAULWAY_FRAMES");
  EXPECT_EQ(a.Run(), 0);
  EXPECT_EQ(a.frames, 7);
  EXPECT_EQ(a.exitRequested, 1);
}

TEST_F(FrameLoop, ALimitedRunWhoseFramesStoppedIsClosed) {
  ::setenv("HAULWAY_FRAMES", "50", 1);
  CountingAppl& a = start();
  ::unsetenv("HAULWAY_FRAMES");
  a.ready = 0;  // never ready again: no frame runs
  EXPECT_EQ(a.Run(), 0);
  EXPECT_EQ(a.frames, 0);
  EXPECT_TRUE(a.mainFrame->destroyed);
}

TEST_F(FrameLoop, ScriptedInputReachesTheFocusShellAtItsFrame) {
  write_file("keys.txt", "0 key A down\n2 char \xd0\xaf\n2 key ALT down\n2 key X down\n3 mouse 7 9 1\n");
  ::setenv("HAULWAY_INPUT", "keys.txt", 1);
  ::setenv("HAULWAY_FRAMES", "6", 1);
  CountingAppl& a = start();
  ::unsetenv("HAULWAY_INPUT");
  ::unsetenv("HAULWAY_FRAMES");
  // The run deletes its shells at the end: the log lives outside the shell.
  struct Logger : Probe {
    explicit Logger(std::vector<KBMOQueueEntry>* out) : Probe(0, 0, 320, 200), out_(out) {}
    void on_message(KBMOQueueEntry& e) override { out_->push_back(e); }
    std::vector<KBMOQueueEntry>* out_;
  };
  std::vector<KBMOQueueEntry> log;
  a.set_application(new Logger(&log));
  EXPECT_EQ(a.Run(), 0);
  EXPECT_EQ(a.frames, 6);
  struct Want {
    int message, key, x;
  } want[] = {{kbmo_key_down, 'A', 0},
              {kbmo_char, 0xDF, 0},  // Cyrillic Ya in code page 1251
              {kbmo_sys_key_down, 0x12, 0},
              {kbmo_sys_key_down, 'X', 0},
              {kbmo_mouse_move, 0, 7},
              {kbmo_lbutton_down, 0, 7}};
  ASSERT_GE(log.size(), 6u);
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(log[i].message, want[i].message) << i;
    EXPECT_EQ(uint16_t(log[i].key), want[i].key) << i;
    EXPECT_EQ(log[i].x, want[i].x) << i;
  }
}
