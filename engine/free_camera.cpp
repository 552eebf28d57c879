// Free-camera navigation, screenshots, view records and the timing report of the scene application.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/application.h"
#include "engine/diagnostics.h"
#include "engine/input.h"
#include "engine/main_window.h"
#include "engine/render_stats.h"
#include "engine/sys_appl.h"
#include "engine/widgets/dialog.h"
#include "platform/directory.h"
#include "platform/file.h"
#include "platform/process.h"

namespace {

// Turns keyboard and mouse entries into viewer motion and diagnostic output. Key handling and
// mouse steering only record state (rates, button bits, mode, capture flags), and steer_viewer
// later integrates that state over frameLength into pose. Screenshots and view records pause the
// clock around their file work and share the counters and failure flags in debug_capture. The
// timing report gathers timers and counts into one bounded text.
enum : int { key_f2 = 0x71, key_f3, key_f4, key_f5, key_f6, key_f7, key_f8, key_f9, key_f10, key_f11 };

// A picture or record that could not be written is a warning (a read-only or full disk, or a link
// planted at its name, which is not written through), given once for a series of failures such as
// the continuous captures of every frame.
void note_write(bool written, bool& failed, const char* what, const char* name, int error) {
  // The flag re-arms on success: fail, fail, success, fail logs two warnings, for the first and
  // the last.
  if (written) {
    failed = false;
    return;
  }
  if (failed) return;
  failed = true;
  std::string text = std::string("cannot write the ") + what + " " + name + ": " + platform::write_refusal(error);
  warn_log(text.c_str(), 0);
}

// Closes a written file; true when every write and the close succeeded.
bool close_written(FILE* f) {
  // The error flag must be read before fclose, which ends the stream. fclose flushes buffered data
  // and can fail itself, so it stands first in the && and runs in either case.
  const bool ok = !std::ferror(f);
  return std::fclose(f) == 0 && ok;
}

}  // namespace

// F9 and F11 are consumed here, so F9 through this path flips sceneSwitch, while an F9 entry that
// reaches on_input flips the continuous view records. F5 to F7 skip on_message and go straight to
// on_input.
void vrApplication::on_keydown(KBMOQueueEntry& message) {
  if (message.message == kbmo_key_down) {
    if (message.key == key_f5 || message.key == key_f6 || message.key == key_f7) {
      on_input(message);
      return;
    }
    if (message.key == key_f9) {
      debug_capture.sceneSwitch = !debug_capture.sceneSwitch;
      return;
    }
    if (message.key == key_f11) {  // mesh segments drawn or not, to see what the rest costs
      segmentDrawingEnabled = !segmentDrawingEnabled;
      return;
    }
  }
  on_message(message);
}

// Nothing moves here. Button bits follow press and release, so steer_viewer sees what is held at
// the time of its call.
void vrApplication::on_input(KBMOQueueEntry& m) {
  switch (m.message) {
    case kbmo_mouse_move: steer_by_mouse(m.x, m.y); return;
    case kbmo_lbutton_down: navButtons |= nav_left; return;
    case kbmo_lbutton_up: navButtons &= ~uint32_t(nav_left); return;
    case kbmo_rbutton_down: navButtons |= nav_right; return;
    case kbmo_rbutton_up: navButtons &= ~uint32_t(nav_right); return;
    case kbmo_key_down: break;
    default: return;
  }
  switch (m.key) {
    case 0x1B:
    case 'G':
    case 0x67:
      if (sceneMenu.menuShell) show_menu();
      break;
    // The stop bit stays set until steer_viewer acts on it and clears it; reverse is a toggle that
    // lasts until the next Backspace.
    case 0x20: navButtons |= nav_stop; break;
    case 0x08: navButtons ^= nav_reverse; break;
    case 0x6B:
    case 0x6D:
      // Numeric-pad plus widens the view, minus narrows it.
      if (float* f = view_factors()) {
        // Both factors change by the same ratio, which keeps the picture's proportions, and one
        // minus undoes one plus apart from rounding.
        if (m.key == 0x6B) {
          f[0] *= 1.1f;
          f[1] *= 1.1f;
        } else {
          f[0] /= 1.1f;
          f[1] /= 1.1f;
        }
      }
      break;
    // The modes as steer_viewer reads them: 0 moves level along the heading, 1 orbits the origin,
    // and 2 flies along heading and pitch.
    case key_f2: mouseMode = 0; break;
    case key_f3: mouseMode = 1; break;
    case key_f4: mouseMode = 2; break;
    case key_f5: take_screenshot(".\\F5DIR"); break;
    case key_f6: {
      // The collision time counts from the first report on (see vrRenderStats::timeCollision).
      render_stats.timeCollision = true;
      std::string text = timing_report();
      vrSysAppl* sys = sys_appl();
      // Full screen sends the report to the log alone. Otherwise the message box is the fallback
      // for a notice that could not be shown.
      if (sys && (sys->displayFlags & display_full_screen))
        warn_log(text.c_str(), 0);
      else if (!show_game_notice(text.c_str()))
        platform::show_message_box("Statistic", text.c_str());
      break;
    }
    case key_f7: debug_capture.continuousScreenshots = !debug_capture.continuousScreenshots; break;
    case key_f8: write_view_record(false); break;
    case key_f9: debug_capture.continuousViewRecords = !debug_capture.continuousViewRecords; break;
    default: break;
  }
}

// Positions left of and above the centre give positive rates. Mode 1 has no dead zone, because the
// orbit drag uses the rates as cursor offsets: at width 640, x = 220 gives 100 / 100 * 0.3 = 0.3.
void vrApplication::steer_by_mouse(int x, int y) {
  const double w = width(), h = height();
  if (mouseMode == 1) {
    headingRate = (w / 2 - x) / 100 * 0.3;
    pitchRate = (h / 2 - y) / 20;
    return;
  }
  // The 40-pixel dead zone is subtracted from the distance, so the rate grows from zero at its
  // edge instead of jumping. At width 640, x = 279 gives 0.003 and x = 180 gives 0.3.
  if (x < w / 2 - 40)
    headingRate = (w / 2 - 40 - x) / 100 * 0.3;
  else if (x > w / 2 + 40)
    headingRate = -(x - w / 2 - 40) / 100 * 0.3;
  else
    headingRate = 0.0;
  if (y < h / 2 - 40)
    pitchRate = (h / 2 - 40 - y) / 20;
  else if (y > h / 2 + 40)
    pitchRate = -(y - h / 2 - 40) / 20;
  else
    pitchRate = 0.0;
}

// The angles come in as values and go back through pose[3] to pose[5]. The stop path leaves the
// pose alone, and the orbit path leaves the roll in pose[5] alone.
void vrApplication::steer_viewer(double heading, double pitch, double roll) {
  const double t = frameLength;
  double& hr = headingRate;
  double& pr = pitchRate;
  if ((navButtons & nav_stop) || (navButtons & (nav_left | nav_right)) == (nav_left | nav_right)) {
    hr = pr = forwardSpeed = 0.0;
    orbit.headingVelocity = orbit.pitchVelocity = 0.0;
    // A centred cursor matches the zeroed rates; from an off-centre one, the next mouse move would
    // start the turn again.
    if (vrSysAppl* sys = sys_appl()) sys->set_cursor(width() / 2, height() / 2);
    navButtons &= ~uint32_t(nav_stop);
    return;
  }
  double& x = pose[0];
  double& y = pose[1];
  double& z = pose[2];
  if (mouseMode == 1) {
    // Press and release are edges against the buttons of the last orbit step, which is why
    // lastButtons is stored at the end of this branch.
    const uint32_t pressed = navButtons & ~orbit.lastButtons;
    const uint32_t released = orbit.lastButtons & ~navButtons;
    const double yres = height();
    const double r0 = std::sqrt(x * x + y * y + z * z);
    // While the left button is held, the velocity fields hold the cursor offset at the press, not
    // a speed. A press at hr = 0.3 stores 0.6; moving to hr = 0.5 gives dragHeading + 1.0 - 0.6, a
    // turn of 0.4.
    if (pressed & nav_left) {
      orbit.dragHeading = heading;
      orbit.dragPitch = pitch;
      orbit.headingVelocity = hr * 2;
      orbit.pitchVelocity = pr / 5;
    }
    // The scale is chosen so that the radius does not jump at the press. At height 480 with pr = 0
    // the divisor is 0.55, so r0 = 11 gives 20; dragging up to pr = 6 makes the radius 20 * 0.8 =
    // 16. The 0.05 keeps the divisor above zero at the bottom edge.
    if (pressed & nav_right) orbit.scale = float(r0 / ((yres / 2 + 20 * pr) / yres + 0.05));
    // On release the same fields become real velocities: the offset change since the last held
    // step. A cursor at rest gives zero, so the view stays put; a moving one lets it coast.
    if (released & nav_left) {
      orbit.headingVelocity = hr * 2 - orbit.lastHeadingOffset;
      orbit.pitchVelocity = pr / 5 - orbit.lastPitchOffset;
    }
    if (navButtons & nav_left) {
      heading = hr * 2 - orbit.headingVelocity + orbit.dragHeading;
      pitch = pr / 5 - orbit.pitchVelocity + orbit.dragPitch;
      orbit.lastHeadingOffset = hr * 2;
      orbit.lastPitchOffset = pr / 5;
    } else {
      heading += orbit.headingVelocity * t;
      pitch += orbit.pitchVelocity * t;
      if (pitch < -314.15926) pitch = -314.15926;
      if (pitch > pitchLimit) pitch = pitchLimit;
    }
    const double r = (navButtons & nav_right) ? orbit.scale * ((yres / 2 + 20 * pr) / yres + 0.05) : r0;
    // The viewer sits opposite to its forward direction, so it faces the origin: heading 0, pitch
    // 0 and r = 10 give (0, -10, 0), looking along +y. Positive pitch places it above, looking
    // down.
    x = r * std::cos(pitch) * std::sin(heading);
    y = -r * std::cos(pitch) * std::cos(heading);
    z = r * std::sin(pitch);
    pose[3] = heading;
    pose[4] = pitch;
    orbit.lastButtons = navButtons;
    return;
  }
  float s = float(forwardSpeed);
  const float ft = float(t);
  // Speed doubles per second held, and an opposite speed first shrinks to a quarter per second.
  // Zero cannot grow by a factor, so small speeds jump to 1: -8 becomes -2 after one second, then
  // passes -1 and turns into 1. Powers of the frame time make the growth independent of the frame
  // rate.
  if (navButtons & nav_left) {
    if (s > 0.9f)
      s = s * std::pow(2.0f, ft);
    else if (s > 0.0f)
      s = 1.0f;
    else {
      s = s / std::pow(2.0f, 2 * ft);
      if (s > -1.0f) s = 1.0f;
    }
  }
  if (navButtons & nav_right) {
    if (s < -0.9f)
      s = s * std::pow(2.0f, ft);
    else if (s < 0.0f)
      s = -1.0f;
    else {
      s = s / std::pow(2.0f, 2 * ft);
      if (s < 1.0f) s = -1.0f;
    }
  }
  if (s > 200.0f) s = 200.0f;
  if (s < -200.0f) s = -200.0f;
  forwardSpeed = s;
  // Reverse changes only the velocity used in this step; the stored speed keeps its sign, or it
  // would flip at every call.
  const double v = (navButtons & nav_reverse) ? -s : s;
  if (mouseMode == 0) {
    // The heading is advanced first, so the move already follows the new direction. Here the pitch
    // rate changes the height and the pitch angle stays as it was.
    heading += hr * t;
    y += (std::sin(heading) * sideSpeed + std::cos(heading) * v) * t;
    x += (std::cos(heading) * sideSpeed - std::sin(heading) * v) * t;
    z += pr * t;
  } else {
    // Turning is weak at a crawl, full at v = 5 and weaker again at high speed: v = 1.25 gives
    // sqrt(0.25) = 0.5, and v = 105 gives sqrt(0.5), about 0.71. The max keeps the square root's
    // argument from going negative.
    const double k = (v >= 0 && v < 5) ? v / 5 : (v > 5 ? (205 - v) / 200 : 1.0);
    // Pitch and bank need forward speed: up to 5, and in reverse, m is 0; v = 50 gives 0.5, and
    // from 100 on it is 1.
    const double m = (v > 5 && v < 100) ? v / 100 : (v >= 100 ? 1.0 : 0.0);
    heading += std::sqrt(std::max(k, 0.0)) * hr * t;
    pitch += m * pr * t / 20;
    // Each call closes 30 percent of the gap to the bank angle -m * hr / 3, so the roll eases in
    // and levels out when the turn ends.
    roll = 0.3 * (-m * hr / 3) + 0.7 * roll;
    y += std::cos(heading) * std::cos(pitch) * v * t;
    x += -std::sin(heading) * std::cos(pitch) * v * t;
    z += -std::sin(pitch) * v * t;
  }
  pose[3] = heading;
  pose[4] = pitch;
  pose[5] = roll;
}

void vrApplication::take_screenshot(const char* directory) {
  pause_clock();
  // The limit keeps the number within the three digits of the name. At 999 no picture is taken,
  // but the clock is still resumed.
  if (debug_capture.screenshotCounter < 999) {
    std::string prefix = std::string(directory) + "\\";
    if (!platform::open_or_create_directory(directory)) {
      // A file or a link of the folder's name: the pictures go to the game's own folder.
      if (!debug_capture.screenshotFolderRefused)
        warn_log_line((std::string("the picture folder ") + directory +
                       " is no folder of the game's (a file or a link); the pictures go to the game's folder")
                          .c_str());
      debug_capture.screenshotFolderRefused = true;
      prefix.clear();
    }
    char name[300];
    std::snprintf(name, sizeof name, "%sphoto%03d.tga", prefix.c_str(), int(debug_capture.screenshotCounter));
    // Clearing errno keeps an older error out of the warning below.
    errno = 0;
    bool written = false;
    if (FILE* f = platform::open_file(name, "wb")) {
      written = write_screenshot(f);
      // close_written stands first so that the file is closed even when write_screenshot failed.
      written = close_written(f) && written;
    }
    note_write(written, debug_capture.screenshotFailed, "screenshot", name, errno);
    ++debug_capture.screenshotCounter;
  }
  resume_clock();
}

// A record is a heading line, the time or a running number, and four indented matrix rows,
// appended to what the file already holds.
void vrApplication::write_view_record(bool timed) {
  pause_clock();
  errno = 0;
  bool written = false;
  if (FILE* f = platform::open_file("view.key", "a")) {
    if (timed)
      std::fprintf(f, "%f\n", absoluteTime);
    else
      std::fprintf(f, "%d\n", int(debug_capture.viewRecordCounter++));
    T_Matrix m;
    camera_matrix(m);
    for (int row = 0; row < 4; ++row) std::fprintf(f, "\t%f %f %f\n", m.row[row].x, m.row[row].y, m.row[row].z);
    written = close_written(f);
  } else if (!timed) {
    // The number advances even when the file cannot be opened, so later records keep the number of
    // their request.
    ++debug_capture.viewRecordCounter;
  }
  note_write(written, debug_capture.viewRecordFailed, "view record", "view.key", errno);
  resume_clock();
}

std::string vrApplication::timing_report() const {
  std::string text;
  char line[160];
  // A line that would take the text past 1023 characters is dropped whole, never cut at that
  // limit; a shorter one after it may still fit.
  auto add = [&](const char* format, auto... values) {
    std::snprintf(line, sizeof line, format, values...);
    if (text.size() + std::strlen(line) <= 1023) text += line;
  };
  const vrReportCounts c = report_counts();
  add("length frame : %f\n", frameLength * 1000);
  add("\tscene        : %f\n", treeTime);
  add("\t\tfaces         : %f\n", geometryTime);
  add("\t\t\trastr        : %f\n", fillTime);
  add("\tbackground   : %f\n", background_pass_time);
  add("\tforeground   : %f\n", foreground_pass_time);
  add("\tswap time    : %f\n", double(c.swapTime));
  add("\tclear time   : %f\n", double(c.clearTime));
  add("\tcollision    : %f\n\n", collisionTime);
  add("faces : %ld tex %ld gou %ld\n", c.faces, c.textured, c.gouraud);
  add("masks: %ld\n\n", c.masks);
  add("pixels: %ld\n\n", long(render_stats.pixels));
  add("rastr: %ld\n\n", c.rasterised);
  add("position: %f %f %f\n", pose[0], pose[1], pose[2]);
  add("yaw: %f \n", pose[3] * 180.0 / M_PI);
  add("test info: %d \n", int(c.nodeTests));
  if (c.room) add("room %s\n", c.room);
  add("d3d tex size %d\n", int(c.textureMemory));
  return text;
}

// Sets three counts only; the others that timing_report prints keep what default construction
// gives them.
vrReportCounts vrApplication::report_counts() const {
  vrReportCounts c;
  c.swapTime = frame_swap_time;
  c.clearTime = frame_clear_time;
  c.nodeTests = render_stats.nodeTests;
  return c;
}
