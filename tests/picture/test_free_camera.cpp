// Free-camera keys, mouse steering, screenshots, view records and the configuration of the scene.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "picture/stage_recorder.h"

namespace {

// Feeds keyboard and mouse queue entries to a recording scene application and checks what they
// leave behind: its fields, the debug capture state, message boxes and files in the working
// folder. make() starts the display application from the given ini text, then builds the scene
// application on top of it and restarts it, so the settings must be in the text before the call.
// press() and mouse() then go through on_input, and a frame is drawn where a mode acts per frame.
// Tests that loop over settings release the scene application before the display application it
// runs on.
class FreeCamera : public PictureFixture {
 protected:
  RecordingAppl& make(const std::string& ini = "") {
    start(ini);
    a = std::make_unique<RecordingAppl>();
    a->restart();
    return *a;
  }
  // Sends the key-down entry alone, with no release, so a toggling key flips once per call.
  void press(int key) {
    KBMOQueueEntry e{int16_t(kbmo_key_down), 0, 0, int16_t(key)};
    a->on_input(e);
  }
  void mouse(int message, int x = 0, int y = 0) {
    KBMOQueueEntry e{int16_t(message), int16_t(x), int16_t(y), 0};
    a->on_input(e);
  }
  std::unique_ptr<RecordingAppl> a;
};

TEST_F(FreeCamera, ScreenshotsAreNumberedAcrossBothFolders) {
  make();
  press(0x74);  // F5
  press(0x74);
  // The counter runs on across the folders: F5 took 000 and 001, so the frame drawn with F7 on
  // becomes 002, and the frame after F7 is off writes nothing.
  press(0x76);  // F7: one picture per frame from now on
  a->renderFrame();
  press(0x76);
  a->renderFrame();
  EXPECT_TRUE(std::filesystem::exists("F5DIR/photo000.tga"));
  EXPECT_TRUE(std::filesystem::exists("F5DIR/photo001.tga"));
  EXPECT_TRUE(std::filesystem::exists("F7DIR/photo002.tga"));
  EXPECT_FALSE(std::filesystem::exists("F7DIR/photo003.tga"));
  EXPECT_EQ(read_file("F5DIR/photo000.tga"), "TGA");
}

TEST_F(FreeCamera, ScreenshotsStopSilentlyAt999AndTheClockDoesNotCountTheWriting) {
  make();
  // Only one number is left: the first press writes photo998 and moves the counter to 999, where
  // the second press must leave it.
  debug_capture.screenshotCounter = 998;
  press(0x74);
  press(0x74);
  EXPECT_TRUE(std::filesystem::exists("F5DIR/photo998.tga"));
  EXPECT_EQ(debug_capture.screenshotCounter, 999);
  EXPECT_EQ(a->pausedTime, 0.0);  // the virtual clock did not move while writing
}

TEST_F(FreeCamera, ViewRecordsAreFiveLinesEach) {
  make("[ENV]\ndebugtime=40\n");
  // Three different values show the order of the position in the record's last line; the untouched
  // angles give the identity matrix above it.
  a->pose[0] = 1;
  a->pose[1] = 2;
  a->pose[2] = 3;
  press(0x77);  // F8
  press(0x77);
  EXPECT_EQ(read_file("view.key"),
            "0\n\t1.000000 0.000000 0.000000\n\t0.000000 1.000000 0.000000\n\t0.000000 0.000000 1.000000\n"
            "\t1.000000 2.000000 3.000000\n"
            "1\n\t1.000000 0.000000 0.000000\n\t0.000000 1.000000 0.000000\n\t0.000000 0.000000 1.000000\n"
            "\t1.000000 2.000000 3.000000\n");
  // Timed records open with the time instead of a running number; with debugtime=40 one frame
  // gives 0.040000.
  press(0x78);  // F9: timed records every frame
  a->renderFrame();
  const std::string text = read_file("view.key");
  EXPECT_NE(text.find("0.040000\n\t"), std::string::npos);
}

TEST_F(FreeCamera, AnUnwritableViewRecordIsWarnedAboutOnce) {
  make();
  // A folder of that name makes opening the file for writing fail whatever the user's permissions.
  std::filesystem::create_directories("view.key");  // a name that cannot be written to
  press(0x77);  // F8
  press(0x77);
  const std::string log = read_file("warn.log");
  size_t n = 0;
  // Counts every occurrence by searching on from one character past the last hit, since a single
  // find could not tell one warning from two.
  for (size_t at = log.find("cannot write the view record view.key"); at != std::string::npos;
       at = log.find("cannot write the view record view.key", at + 1))
    ++n;
  EXPECT_EQ(n, 1u) << log;
}

TEST_F(FreeCamera, MouseSteeringHasADeadZoneExceptInOrbitMode) {
  make();
  struct Case {
    int mode, x, y;
    double heading, pitch;
  };
  // Offsets are from the window centre (160, 100), less a dead zone of 40. At x = 20 the offset is
  // 140, leaving 100, and 100 / 100 * 0.3 = 0.3; at y = 180 it is 80, leaving 40, and 40 / 20
  // gives a pitch of -2. Orbit uses the full offset, so 40 already gives a pitch of 2.
  const Case cases[] = {
      {0, 160 + 40, 100 - 40, 0.0, 0.0},              // inside the dead zone
      {0, 160 - 140, 100, 100.0 / 100 * 0.3, 0.0},    // left of it: turn left
      {0, 160 + 90, 100 + 80, -0.15, -2.0},           // right and below
      {2, 160, 100 - 60, 0.0, 1.0},
      {1, 160 + 40, 100 - 40, -40.0 / 100 * 0.3, 2.0},  // orbit: no dead zone
  };
  // The cases share one application, so the fourth, with x on the centre line, also shows that a
  // move resets the heading rate left by the third.
  for (const Case& c : cases) {
    a->mouseMode = c.mode;
    mouse(kbmo_mouse_move, c.x, c.y);
    EXPECT_NEAR(a->headingRate, c.heading, 1e-9) << c.mode << " " << c.x << "," << c.y;
    EXPECT_NEAR(a->pitchRate, c.pitch, 1e-9) << c.mode << " " << c.x << "," << c.y;
  }
}

TEST_F(FreeCamera, KeysSetModesButtonsAndTheField) {
  make();
  press(0x72);  // F3
  EXPECT_EQ(a->mouseMode, 1);
  press(0x73);
  EXPECT_EQ(a->mouseMode, 2);
  press(0x71);
  EXPECT_EQ(a->mouseMode, 0);
  press(0x08);
  EXPECT_EQ(a->navButtons, uint32_t(nav_reverse));
  press(0x08);
  EXPECT_EQ(a->navButtons, 0u);
  // Both buttons are held at once so that releasing the left one shows only its own bit being
  // cleared.
  mouse(kbmo_lbutton_down);
  mouse(kbmo_rbutton_down);
  EXPECT_EQ(a->navButtons, uint32_t(nav_left | nav_right));
  mouse(kbmo_lbutton_up);
  EXPECT_EQ(a->navButtons, uint32_t(nav_right));
  press(0x6B);
  EXPECT_FLOAT_EQ(a->factors[0], 0.6f * 1.1f);
  press(0x6D);
  // The earlier 0x6B press had raised this factor too, from 0.8 to 0.88; 0x6D divides it by 1.1
  // again.
  EXPECT_FLOAT_EQ(a->factors[1], 0.8f * 1.1f / 1.1f);
}

TEST_F(FreeCamera, F6ReportGoesToTheWarningLogInFullScreenElseToABox) {
  const struct {
    uint32_t flags;
    bool logged;
  } cases[] = {{0, false}, {display_directdraw, false}, {display_full_screen, true},
               {display_full_screen | display_directdraw, true}};
  for (const auto& c : cases) {
    make();
    // Without this the last case would pass on the report that the case before it had logged.
    std::filesystem::remove("warn.log");
    boxes.clear();
    app->displayFlags = c.flags;
    press(0x75);  // F6
    const bool logged = std::filesystem::exists("warn.log") &&
                        read_file("warn.log").find("length frame") != std::string::npos;
    EXPECT_EQ(logged, c.logged) << "flags " << c.flags;
    EXPECT_EQ(boxes.size(), c.logged ? 0u : 1u) << "flags " << c.flags;
    if (!boxes.empty()) {
      EXPECT_EQ(boxes[0].rfind("Statistic|length frame", 0), 0u);
    }
  }
}

TEST_F(FreeCamera, F9TogglesTheSceneSwitchThroughTheProtectedKeyRoute) {
  make();
  KBMOQueueEntry f9{int16_t(kbmo_key_down), 0, 0, 0x78};
  a->on_keydown(f9);
  EXPECT_FALSE(debug_capture.sceneSwitch);
  // Still false after the direct call, so the true value below can only come from on_message.
  EXPECT_FALSE(debug_capture.continuousViewRecords);
  a->on_message(f9);  // the ordinary route: continuous view records
  EXPECT_TRUE(debug_capture.continuousViewRecords);
}

TEST_F(FreeCamera, WalkModeAcceleratesWithTheLeftButtonAndStopsOnSpace) {
  make();
  // Frames of one second let the expected speeds be read directly as units per second.
  a->frameLength = 1.0;
  a->navButtons = nav_left;
  a->steer_viewer(0, 0, 0);
  EXPECT_EQ(a->forwardSpeed, 1.0);  // from rest: one unit per second
  EXPECT_NEAR(a->pose[1], 1.0, 1e-6);  // heading 0 looks along +y
  a->steer_viewer(0, 0, 0);
  EXPECT_EQ(a->forwardSpeed, 2.0);  // doubles every second above 0.9
  // Doubling from 2 passes 128 after six steps, and the seventh would give 256, so the limit of
  // 200 is reached well within ten.
  for (int i = 0; i < 10; ++i) a->steer_viewer(0, 0, 0);
  EXPECT_EQ(a->forwardSpeed, 200.0);  // capped
  a->navButtons = nav_stop;
  // Given a nonzero rate first, so that the zero below proves the stop clears turning as well as
  // speed.
  a->headingRate = 1.0;
  a->steer_viewer(0, 0, 0);
  EXPECT_EQ(a->forwardSpeed, 0.0);
  EXPECT_EQ(a->headingRate, 0.0);
  EXPECT_EQ(a->navButtons, 0u);
  EXPECT_EQ(app->cursorX, 160);
}

TEST_F(FreeCamera, FlightModeBanksIntoTurns) {
  make();
  a->mouseMode = 2;
  a->frameLength = 0.1;
  a->forwardSpeed = 100.0;
  a->headingRate = 0.3;
  a->steer_viewer(0, 0, 0);
  // The full bank for this turn is -0.3 / 3 = -0.1, and one frame covers 0.3 of the way from
  // level: -0.03.
  EXPECT_NEAR(a->pose[5], 0.3 * (-1.0 * 0.3 / 3), 1e-9);
  // The turn is damped at this speed: sqrt(105 / 200) is about 0.725, times 0.3 over 0.1 s gives
  // about 0.0217.
  EXPECT_NEAR(a->pose[3], std::sqrt(105.0 / 200) * 0.3 * 0.1, 1e-9);
}

TEST_F(FreeCamera, ConfigurationKeys) {
  struct Case {
    const char* ini;
    double separation, angle, fogStart, fogEnd;
    uint32_t optionsSet, optionsClear;
  };
  // Values left out of the ini text get defaults: a bare stereo=on means separation 2 and angle 0,
  // and fog with only a start of 200 ends at three times that, 600. The stereo angle is given in
  // degrees and kept in radians.
  const Case cases[] = {
      {"[ENV]\nstereo=on 0.5 90\n", 0.5, M_PI / 2, 300, 900, 0, appl_fog},
      {"[ENV]\nstereo=on\n", 2.0, 0.0, 300, 900, 0, 0},
      {"[RENDER]\nfog=on 200\n", 0.0, 0.0, 200, 600, appl_fog, 0},
      {"[RENDER]\nfog=on 100 400 12\n", 0.0, 0.0, 100, 400, appl_fog, 0},
      {"[RENDER]\nzbuf=on\nantialiasing=on\n", 0.0, 0.0, 300, 900, appl_antialiasing, appl_zbuffer},
      {"[RENDER]\nzbuf=On\nintensity=on\nponly=on\n", 0.0, 0.0, 300, 900, appl_intensity | appl_plane_only,
       appl_zbuffer},
  };
  for (const Case& c : cases) {
    make(c.ini);
    EXPECT_NEAR(a->stereoSeparation, c.separation, 1e-9) << c.ini;
    EXPECT_NEAR(a->stereoAngle, c.angle, 1e-9) << c.ini;
    EXPECT_EQ(a->settings.fogStart, c.fogStart) << c.ini;
    EXPECT_EQ(a->settings.fogEnd, c.fogEnd) << c.ini;
    // A mask of 0 passes whatever the options are, so each row checks just the bits it names.
    EXPECT_EQ(a->renderOptions & c.optionsSet, c.optionsSet) << c.ini;
    EXPECT_EQ(a->renderOptions & c.optionsClear, 0u) << c.ini;
    EXPECT_EQ(a->renderOptions & appl_8bit, uint32_t(appl_8bit)) << "cres defaults to 1";
    a.reset();
    app.reset();
  }
}

// A near plane at or behind the eye would blank the world: it is warned about and the default used.
TEST_F(FreeCamera, ANearPlaneThatIsNoDistanceIsWarnedAndReplaced) {
  // The nan row matters because NaN compares false with everything: a plain test for values at or
  // below zero would let it through.
  const struct {
    const char* ini;
    double nearDist;
    bool warned;
  } cases[] = {
      {"[RENDER]\nnearplane=0.5\n", 0.5, false},
      {"[RENDER]\nnearplane=0\n", 1.0, true},
      {"[RENDER]\nnearplane=-2\n", 1.0, true},
      {"[RENDER]\nnearplane=nan\n", 1.0, true},
  };
  for (const auto& c : cases) {
    // Removes the previous row's warning, which would otherwise be found again.
    std::filesystem::remove("warn.log");
    make(c.ini);
    EXPECT_EQ(a->settings.nearDist, c.nearDist) << c.ini;
    // If no warning was written the file may be absent; the stream then reads as an empty string
    // and the search finds nothing.
    std::ifstream in("warn.log");
    const std::string log((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(log.find("nearplane") != std::string::npos, c.warned) << c.ini << log;
    a.reset();
    app.reset();
  }
}

TEST_F(FreeCamera, FogReplacesTheClearColourUnlessItIsNegative) {
  // The third fog value, 12, is the fog colour and wins over clear=3; below, the negative clear
  // value stays although fog is on.
  make("[RENDER]\nfog=on 100 400 12\nclear=3\n");
  EXPECT_EQ(app->clearColour, 12);
  a.reset();
  app.reset();
  make("[RENDER]\nfog=on 100 400 12\nclear=-1\n");
  EXPECT_EQ(app->clearColour, -1);
}

TEST_F(FreeCamera, MissingInstallationOrSetupStopsWithItsMessage) {
  struct Case {
    const char* ini;
    const char* box;
  };
  const Case cases[] = {
      {"[ENV]\nlangv=eng\n[INSTALL]\nhome=__noinst\n", "Installation is required."},
      {"[ENV]\nlangv=eng\n[INSTALL]\nsetup=off\n", "Setup is required."},
  };
  for (const Case& c : cases) {
    // Uses start() rather than make(), because the constructor itself is expected to throw and its
    // boxes must be told apart from any shown earlier.
    start(c.ini);
    boxes.clear();
    EXPECT_THROW(RecordingAppl(), platform::ProcessExit) << c.ini;
    ASSERT_FALSE(boxes.empty());
    EXPECT_NE(boxes.back().find(c.box), std::string::npos) << boxes.back();
    app.reset();
  }
}

TEST_F(FreeCamera, InstallDirectoriesGetTheirBackslash) {
  // The doubled backslash is C++ escaping: the file holds c:\game with no trailing separator, and
  // the one expected at the end is added on reading.
  make("[INSTALL]\nhome=c:\\game\nbase=data\n");
  EXPECT_EQ(a->homeDirectory, "c:\\game\\");
  EXPECT_EQ(a->baseDirectory, "data\\");
}

}  // namespace
