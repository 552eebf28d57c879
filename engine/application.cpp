// The scene application's frame: configuration, clock, stage tasks, restart and stop.
#include "engine/application.h"
#include "engine/frame_timing.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/diagnostics.h"
#include "engine/ini.h"
#include "engine/render_stats.h"
#include "engine/stream.h"
#include "engine/sys_appl.h"
#include "engine/widgets/widget_item.h"
#include "platform/clock.h"
#include "platform/profile.h"

namespace {

// Drives a scene application through its frames. The configuration is read into renderOptions and
// the settings, start_tasks makes one task for each stage, and renderFrame runs the task list,
// whose tasks call back into the application for the clock, the drawing passes and the end of the
// frame. Requests to restart, quit or set the clock are flags that renderFrame acts on between
// task runs. renderOptions is also copied to a word reached through options_word, which points at
// this fallback until another is supplied.
uint32_t fallback_options_word = 0;
uint32_t* options_word = &fallback_options_word;

// The words of a text key (blank-separated), at most `max`; absent or "N..." gives `def`.
int read_words(const char* path, const char* section, const char* key, const char* def, char words[][64],
               int max) {
  // The buffer limits the whole value to 63 characters, so no single word can overflow its 64-byte
  // slot.
  char text[64];
  platform::profile_get_string(section, key, def, text, sizeof text, path);
  int n = 0;
  char* cursor = text;
  while (n < max) {
    const char* word = next_token(&cursor);
    if (!word) break;
    std::snprintf(words[n++], 64, "%s", word);
  }
  return n;
}

// A text key of at most 60 characters.
std::string read_text(const char* path, const char* section, const char* key, const char* def) {
  return ini_get_text(section, key, def, path, 61);
}

}  // namespace

vrDebugCapture debug_capture;
int segmentDrawingEnabled = 1;

// Null brings back the fallback, so options_word can be written through without a test. A supplied
// word must stay alive until it is replaced.
void set_render_options_word(uint32_t* word) { options_word = word ? word : &fallback_options_word; }
uint32_t* render_options_word() { return options_word; }

void _TaskInternal::run() {
  vrApplication* a = application;
  // For the drawing passes the tens digit is the pass (3 background, 2 world, 1 foreground) and
  // the units digit the eye, which has to be set before the pass draws.
  switch (stageCode) {
    case 400: a->begin_frame(); break;
    case 40: a->move_viewer(); break;
    case 31: a->eye = 1; a->render_background(); break;
    case 30: a->eye = 0; a->render_background(); break;
    case 21: a->eye = 1; a->render_world(); break;
    case 20: a->eye = 0; a->render_world(); break;
    case 11: a->eye = 1; a->render_foreground(); break;
    case 10: a->eye = 0; a->render_foreground(); break;
    case 0: a->end_frame(); break;
    default: break;
  }
  post(1);
}

vrApplication::vrApplication(std::unique_ptr<vrWindowSurface> s) : vrChannel(std::move(s)) {}

vrApplication::vrApplication(std::unique_ptr<vrWindowSurface> s, Configured) : vrChannel(std::move(s)) {
  flags |= window_visible | window_drawn;
  // The mark is set before the configuration is read, so that the first measured frame has a
  // starting point.
  frameStart = platform::clock_ms();
  read_configuration();
}

vrApplication::~vrApplication() {
  // The tasks point back to this application, so they are dropped while it is still whole.
  tasks.clear();
  ForgetTimedApplication(this);
}

void vrApplication::read_configuration() {
  vrSysAppl* sys = sys_appl();
  if (sys) iniPath = sys->iniPath;
  // This pointer belongs to iniPath, which must not change while the keys are being read.
  const char* ini = iniPath.c_str();
  if (sys && (sys->displayFlags & display_stereo)) renderOptions |= appl_second_eye;
  if (sys && sys->cres == 1) renderOptions |= appl_8bit;

  ini_get_long("ENV", "debugtime", 0, fixedFrameTime, ini);
  ini_get_long("ENV", "numdev", 1, deviceNumber, ini);
  char words[4][64];
  int n = read_words(ini, "ENV", "stereo", "off", words, 3);
  if (n > 0 && !std::strcmp(words[0], "on")) {
    stereoSeparation = 2.0;
    stereoAngle = 0.0;
    if (n > 1) stereoSeparation = std::atof(words[1]);
    // The angle is written in degrees and kept in radians: "on 2.5 3" gives a separation of 2.5
    // and an angle of about 0.052.
    if (n > 2) stereoAngle = std::atof(words[2]) * M_PI / 180.0;
  }
  ini_get_long("RENDER", "skyshift", 0, settings.skyShift, ini);
  ini_get_double("RENDER", "ambient", 0.3, settings.ambient, ini);
  ini_get_long("RENDER", "detail", 100, settings.detail, ini);
  if (read_text(ini, "RENDER", "intensity", "off") == "on") renderOptions |= appl_intensity;
  n = read_words(ini, "RENDER", "fog", "off", words, 4);
  if (n > 0 && !std::strcmp(words[0], "on")) {
    renderOptions |= appl_fog;
    settings.fogStart = 300.0;
    settings.fogEnd = 900.0;
    settings.fogColour = 8;
    if (n > 1) {
      settings.fogStart = std::atof(words[1]);
      // A start without an end puts the end at three times the start: "on 200" gives 200 to 600,
      // while "on" alone keeps 300 to 900.
      settings.fogEnd = n > 2 ? std::atof(words[2]) : 3.0 * settings.fogStart;
    }
    if (n > 3) settings.fogColour = std::atoi(words[3]);
    // The clear colour follows the fog colour unless it is negative, which is left as it is.
    if (sys && sys->clearColour >= 0) sys->clearColour = settings.fogColour;
  }
  ini_get_double("RENDER", "dcoeff", 1.0, settings.aspect, ini);
  ini_get_double("RENDER", "farplane", 100000.0, settings.farRange, ini);
  ini_get_double("RENDER", "nearplane", 1.0, settings.nearDist, ini);
  // The near plane lies ahead of the eye: at or behind it nothing in the world would be drawn.
  if (!(settings.nearDist > 0.0) || !std::isfinite(settings.nearDist)) {
    // Zero, negative, infinite and not-a-number values all arrive here. The warning comes before
    // the replacement because it reports the rejected value.
    warn_log_float("truck.ini: nearplane is no distance ahead of the eye; 1.0 is used instead of", float(settings.nearDist));
    settings.nearDist = 1.0;
  }
  ini_get_double("RENDER", "tanglimith", 314.15926, pitchLimit, ini);
  if (read_text(ini, "RENDER", "zbuf", "off") == "on") renderOptions |= appl_zbuffer;
  if (read_text(ini, "RENDER", "antialiasing", "off") == "on") {
    renderOptions |= appl_antialiasing;
    // Antialiasing wins over the depth buffer, so this has to follow the reading of zbuf.
    renderOptions &= ~uint32_t(appl_zbuffer);
  }
  if (read_text(ini, "RENDER", "ponly", "off") == "on") renderOptions |= appl_plane_only;
  ini_get_double("RENDER", "xpyramid", 0.8, pyramidX, ini);
  ini_get_double("RENDER", "ypyramid", 0.6, pyramidY, ini);

  bool russian = sys ? sys->russian != 0 : false;
  std::string home = read_text(ini, "INSTALL", "home", ".");
  if (home == "__noinst") error_box(russian ? "\xD2\xF0\xE5\xE1\xF3\xE5\xF2\xF1\xFF \xE8\xED\xF1\xF2\xE0\xEB\xFF\xF6\xE8\xFF."
                                            : "Installation is required.");
  homeDirectory = home + "\\";
  std::string base = read_text(ini, "INSTALL", "base", ".");
  // The marker is kept bare; any other base gets a closing backslash, so the default becomes ".\".
  baseDirectory = base == "__noinst" ? base : base + "\\";
  if (read_text(ini, "INSTALL", "setup", "on") == "off") error_box("Setup is required.");
  *options_word = renderOptions;
}

int vrApplication::width() const {
  vrSysAppl* sys = sys_appl();
  return sys ? sys->xres : vrChannel::width();
}

int vrApplication::height() const {
  vrSysAppl* sys = sys_appl();
  return sys ? sys->yres : vrChannel::height();
}

itRect vrApplication::picture_rect() const {
  itRect r;
  return get_rect(r);
}

void vrApplication::renderFrame() {
  // A restart asked for between frames happens before anything is drawn. One raised by a task
  // waits until the list has finished, because restart clears that list.
  if (restartRequest) {
    restart();
    restartRequest = 0;
  }
  stat_clear_frame(true);
  collisionTime = 0.0;
  // Cleared before the tasks run, so only a quit raised during this frame counts below.
  quitRequest = 0;
  if (clockSetRequest) {
    clockSetRequest = 0;
    // begin_frame still adds its frame length afterwards: a clock set to 50 reads 50.02 after a 20
    // ms frame.
    absoluteTime = clockSetValue;
  }
  if (tasks.tick == 0) detach_palette();
  tasks.run();
  // The passes have drawn: hand on what they posted (the test records of shapeless test nodes).
  drain_posted_values();
  treeTime = render_stats.tree / 1000.0;
  geometryTime = render_stats.geometry / 1000.0;
  fillTime = render_stats.fill / 1000.0;
  collisionTime = render_stats.collision / 1000.0;
  // Quitting returns ahead of the restart test, so a restart requested in the same frame stays
  // pending.
  if (quitRequest) {
    update_sounds();
    return;
  }
  if (restartRequest) {
    restart();
    restartRequest = 0;
  }
}

void vrApplication::start_tasks() {
  static const int32_t first_eye[] = {400, 0, 20, 30, 10};
  static const int32_t second_eye[] = {21, 31, 11};
  auto start = [this](int32_t stage) {
    auto* task = new _TaskInternal(this, stage);
    tasks.add(task);
    task->post_restart(0);
  };
  for (int32_t stage : first_eye) start(stage);
  // The second eye adds only drawing passes; the stages that begin and end the frame exist once
  // for both eyes.
  if (renderOptions & appl_second_eye)
    for (int32_t stage : second_eye) start(stage);
  if (viewerMotionEnabled) start(40);
  start_effect_tasks();
}

void vrApplication::stop() {
  running = 0;
  tasks.clear();
}

void vrApplication::restart() {
  restart_viewer();
  // Both ends of the move are taken from the pose after restart_viewer, so the viewer starts with
  // a move of zero length.
  moveStart = moveEnd = T_Vector(float(pose[0]), float(pose[1]), float(pose[2]));
  absoluteTime = 0.0;
  // A new mark and no paused time keep the time before the restart out of the next frame.
  frameStart = platform::clock_ms();
  pausedTime = 0.0;
  frameLength = 0.1;
  headingRate = pitchRate = forwardSpeed = sideSpeed = 0.0;
  headingOffset = 0.0;
  // Without this the old stages would remain beside the new ones and each pass would run twice.
  tasks.clear();
  start_tasks();
  restartRequest = 0;
  mouseMode = 0;
  clear_values();
  lastPaletteIndex = -1;
  update_sounds();
  navButtons = 0;
}

void vrApplication::begin_frame() {
  // The clock's marks stay in its own milliseconds, in double precision, until the one division:
  // a 20 ms frame lasts the same 0.02 s after hours of play as in the first second (a reading in
  // seconds in single precision would already be rounded to a whole millisecond after 4.5 hours).
  const double now = platform::clock_ms();
  // A positive setting replaces the measured time: 40 makes each frame 0.04 s, however long it
  // really took.
  if (fixedFrameTime > 0) {
    frameLength = fixedFrameTime / 1000.0;
  } else {
    vrSysAppl* sys = sys_appl();
    const double pauseKey = sys ? sys->pausedTime : 0.0;
    // Both kinds of pause are taken off: 500 ms since the last mark, with 420 and 40 paused,
    // leaves 0.04 s.
    frameLength = (now - frameStart - pausedTime - pauseKey) / 1000.0;
    // After a long stall the scene advances by 0.3 s at most.
    if (frameLength > 0.3) frameLength = 0.3;
  }
  absoluteTime += frameLength;
  if (frameLength < 0.0 || frameLength > 100.0) frameLength = 0.0;
  CountFrame();
  // These pauses have now been counted; the sum starts again for the next frame.
  pausedTime = 0.0;
  frameStart = now;
  render_stats.pixels = 0;
  *options_word = renderOptions;
}

void vrApplication::end_frame() {
  if (debug_capture.continuousScreenshots) take_screenshot(".\\F7DIR");
  if (debug_capture.continuousViewRecords) write_view_record(true);
  update_sounds();
}

void vrApplication::update_sounds() {
  vrSysAppl* sys = sys_appl();
  // Sound is updated only when it is switched on and an update function is installed.
  if (sys && sys->soundOn && vrSysAppl::sound_services().update) vrSysAppl::sound_services().update();
}

void vrApplication::pause_clock() { pauseStart = platform::clock_ms(); }

// Pauses within one frame add up until begin_frame takes them off. Each call needs its own
// pause_clock before it, or the time since the old mark is counted again.
void vrApplication::resume_clock() { pausedTime += platform::clock_ms() - pauseStart; }

void vrApplication::camera_matrix(T_Matrix& out) const {
  // The heading offset turns only this matrix; the stored pose keeps its own heading.
  pose_matrix(out, pose[0], pose[1], pose[2], pose[3] + headingOffset, pose[4], pose[5]);
}

void vrApplication::on_message(KBMOQueueEntry& message) { on_input(message); }

// The menu's behaviour lives in sceneMenu, which is handed this application to act on.
int vrApplication::on_menu_command(int code) { return sceneMenu.on_menu_command(*this, code); }

void vrApplication::open_menu() { sceneMenu.open_menu(*this, &menuOwner_); }

void vrApplication::show_menu() { sceneMenu.show_menu(); }

void vrApplication::show_pause() { sceneMenu.show_pause(*this); }
