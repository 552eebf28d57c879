// The replay panel: built over the replay scene when a recording starts, taken down at its end.
#include "menus/replay_panel.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <string>

#include "display/mask_blit.h"
#include "engine/diagnostics.h"
#include "engine/frame_timing.h"
#include "engine/input.h"
#include "engine/scene_menu.h"
#include "engine/sys_appl.h"
#include "engine/widgets/widget_parent.h"
#include "menus/game_display.h"
#include "menus/loading_pictures.h"
#include "menus/main_menu.h"
#include "menus/menu_looks.h"
#include "menus/menu_screen.h"
#include "menus/menu_settings.h"
#include "menus/options_menu.h"
#include "menus/race_screens.h"
#include "menus/race_start.h"
#include "menus/replay_start.h"
#include "physics/tech_data.h"
#include "platform/keys.h"
#include "race/game_appl.h"
#include "race/game_settings.h"
#include "race/replay_scene.h"
#include "race/cameras/tv_camera.h"
#include "race/cockpit/viewer.h"
#include "sound/sound_interface.h"

namespace {

struct VtrButton {
  const char* name;
  int id, x, y;
};
constexpr VtrButton kButtons[] = {
    {"off", replay_off, 273, 4},           {"res", replay_restart, 273, 30},      {"jsr", replay_faster, 242, 5},
    {"jsl", replay_slower, 221, 5},        {"ffr", replay_step_forward, 176, 4},  {"cmm", replay_tv_manual, 176, 30},
    {"frw", replay_play, 136, 4},          {"cma", replay_tv_director, 124, 30},  {"stp", replay_stop, 96, 4},
    {"cmf", replay_own_camera, 72, 30},    {"bck", replay_backwards, 56, 4},      {"cmb", replay_tv_onboard, 20, 30},
    {"fbc", replay_step_back, 16, 4},
};
constexpr int kPanelWidth = 400, kPanelHeight = 70;

// The panel's commands go to the menus (the replay scene's own default for the rest).
class PanelOwner : public vrMenuOwner {
 public:
  int on_menu_command(int code) override { return replay_panel_command(code); }
};
PanelOwner g_panel_owner;

struct Running {
  ReplayMenu* panel = nullptr;
  bool demonstration = false;
};
Running g_replay;

ReplayAppl* replay_scene_of_game() {
  __CarvSysAppl* app = game_application();
  return app ? app->replayScene : nullptr;
}


std::string vtr_mask(const char* name, int lit) {
  return std::string(mask_set_folder(get_mask_set())) + "\\vtr" + name + std::to_string(lit) + ".msk";
}

ibMask* set_mask(const char* name) {
  return find_menu_mask(std::string(mask_set_folder(get_mask_set())) + "\\" + name);
}

// The camera buttons show the TV picture first (the monitor on) when it is off.
TV_Camera& tv_shown() {
  TV_Camera& tv = tv_camera();
  if (tv.state == tv_off) tv.start(tv_on);
  return tv;
}

// The replay's view is the TV camera's shot while the viewer stands outside the cab (the chase
// view hands out the shot), and the viewer's own camera, the cab, otherwise. The camera buttons
// turn to the shot and V back to the cab, as the change-camera key does, without changing the view
// the player races in.
void view_tv_picture(bool tvPicture) {
  _Viewer* viewer = current_viewer();
  if (!viewer || !viewer->vehicle) return;
  if ((viewer->cameraMode != camera_cab) != tvPicture) viewer->toggle_camera(false);
}

void end_replay() {
  ReplayAppl* replay = replay_scene_of_game();
  sound_set_master_level(0.0f);
  if (!g_replay.demonstration) begin_loading_picture();
  if (replay) {
    replay->stop();
    replay->unload_scene();
    replay->history_close();
    hide_window(replay);
  }
  if (g_replay.panel) {
    hide_window(g_replay.panel);
    if (vrSysAppl* app = sys_appl()) app->post_delete_shell(g_replay.panel);
  }
  g_replay.panel = nullptr;
  tv_camera().stop(2);
  restore_video_setting();
  if (g_replay.demonstration) {
    leave_game_display();
    if (MainMenu* menu = menu_screens().mainMenu) menu->open();
  } else {
    replay_return();
  }
}

// The video setting a replay runs with: the demonstration in the 640x360 picture in software, the
// last race's in the kind of display it was driven in ("lastra").
void choose_replay_video(bool demonstration) {
  GameSettings& s = game_settings();
  keep_video_setting();
  VideoSetting v{0x21, 0};
  if (!demonstration) {
    const auto* options = static_cast<const HardMenu*>(menu_screens().hardMenu);
    v = replay_video_setting(effects_word("lastra", "off") == "on", VideoSetting{s.video, s.hardware},
                             options ? options->hardwareKind : 0);
  }
  s.video = (v.video & ~0xF) | (s.video & 0xF);
  s.hardware = v.hardware;
}

}  // namespace

int replay_play_state(bool viewerOn, double speed, int previous) {
  if (!viewerOn) return 1;
  if (std::fabs(speed) < 0.00001) return 1;
  if (speed < 0) return 0;
  if (std::fabs(speed - 1.0) < 0.00001) return 2;
  if (speed > 0) return 3;
  return previous;
}

void replay_clock_digits(double milliseconds, int out[4]) {
  const long t = milliseconds > 0 && std::isfinite(milliseconds) ? long(milliseconds / 1000.0) : 0;
  const long s = t % 60, m = (t / 60) % 99;
  out[0] = int(m / 10);
  out[1] = int(m % 10);
  out[2] = int(s / 10);
  out[3] = int(s % 10);
}

double replay_panel_scale(int panelWidth, int panelHeight, int windowWidth, int windowHeight) {
  if (panelWidth <= 0 || panelHeight <= 0 || windowWidth <= 0 || windowHeight <= 0) return 1.0;
  return std::min({1.0, double(windowWidth) / panelWidth, double(windowHeight) / panelHeight});
}

itButton* make_vtr_button(const char* name, int id, int x, int y, double scale, ScaledMasks* copies) {
  auto* b = new itButton("", kStyleMask, id);
  const MenuResources& r = menu_resources();
  for (int i = 0; i < 4; ++i) {
    b->looks[i] = r.looks[i];
    b->looks[i].mask = find_menu_mask(vtr_mask(name, i < 2 ? 0 : 1));
    if (copies && b->looks[i].mask)
      if (ibMask* smaller = copies->get(b->looks[i].mask, scale)) b->looks[i].mask = smaller;
  }
  if (!b->looks[0].mask) {
    b->setText(name);
    b->style = kStyleFill | kStyleBevel;
    for (int i = 0; i < 4; ++i) {
      b->looks[i] = r.looks[i & 1 ? 0 : 1];
      b->looks[i].mask = nullptr;
    }
  }
  b->layout();
  b->moveBy(x - b->x0, y - b->y0);
  return b;
}

ReplayMenu::ReplayMenu(vrWindow* parent, itShell* shell) : vrDialogBox(parent, shell) {
  led = set_mask("vtrled1.msk");
  for (int d = 0; d < 10; ++d) digits[d] = set_mask(("big" + std::to_string(d) + ".msk").c_str());
  colon = set_mask("colon.msk");
}

void ReplayMenu::draw() {
  vrDialogBox::draw();
  ibSurface* s = widget_surface();
  ReplayAppl* replay = replay_scene_of_game();
  if (!s || !replay) return;
  shownState = replay_play_state(current_viewer() != nullptr, replay->replaySpeed, shownState);
  // The lamp and the digits stand at their places on the picture, taken at the panel's scale.
  auto at = [this](int offset) { return int(std::lround(offset * scale)); };
  auto sized = [this](ibMask* m) { return scaled->get(m, scale); };
  if (ibMask* m = sized(led)) blit_mask(s, panelX + at(12 + 52 * shownState), panelY + at(31), m, 0);
  int d[4];
  replay_clock_digits(replay->replayPosition, d);
  const int y = panelY + at(53);
  const int xs[4] = {260, 268, 284, 292};
  for (int i = 0; i < 4; ++i)
    if (ibMask* m = sized(digits[d[i]])) blit_mask(s, panelX + at(xs[i]), y, m, 0);
  if (ibMask* m = sized(colon)) blit_mask(s, panelX + at(276), y, m, 0);
}

void ReplayMenu::on_message(KBMOQueueEntry& message) {
  ReplayAppl* replay = replay_scene_of_game();
  middle_button_as_escape(message);
  if (message.message == kbmo_key_down && car_settings.f5f6f7 &&
      (message.key == platform::vk::f1 + 4 || message.key == platform::vk::f1 + 5 || message.key == platform::vk::f1 + 6)) {
    // F5's picture is the whole window, panel included, as on the other screens.
    if (message.key == platform::vk::f1 + 4) take_menu_screenshot();
    else if (replay) replay->vrApplication::on_input(message);
    return;
  }
  if (replay) replay->on_input(message);
  vrDialogBox::on_message(message);
}

ReplayMenu* replay_panel() { return g_replay.panel; }

bool play_recording_with_panel(const char* name, int32_t raceMode, int32_t rain, bool demonstration) {
  __CarvSysAppl* app = game_application();
  ReplayAppl* replay = app ? app->replayScene : nullptr;
  if (!replay || raceMode < race_trial || raceMode > race_mountain) return false;
  create_game_menus();
  replay->recording = name;
  // The demonstration loads over the main menu; a replay of the last race over the town's picture.
  if (demonstration) {
    install_menu_loading(replay);
  } else {
    begin_loading_picture();
    install_race_loading(replay);
  }
  choose_replay_video(demonstration);
  enter_game_display(3);
  std::string refusal;
  const bool started = start_replay(*app, &refusal);
  end_loading_picture();
  if (!started) {
    restore_video_setting();
    if (demonstration) leave_game_display();
    else enter_game_display(1);
    // Over the screen the player goes back to.
    if (!refusal.empty()) tell_recording_refused(name, refusal);
    return false;
  }
  // The recording's weather, which the replay scene took from its header as it started.
  game_settings().weather = rain ? 1 : 0;
  if (MainMenu* menu = menu_screens().mainMenu) menu->close();
  g_replay.demonstration = demonstration;

  if (!replay->sceneMenu.menuFont) {
    if (app) replay->sceneMenu.menuFont = app->display().load_menu_font();
    if (!replay->sceneMenu.menuFont) refuse_menu_font();
  }
  it_state().font = replay->sceneMenu.menuFont;
  const int w = app->rootWindow ? app->rootWindow->width() : 640, h = app->rootWindow ? app->rootWindow->height() : 480;
  auto* shell = new viewShell("", replay->sceneMenu.menuFont, 4, &g_panel_owner);
  auto* panel = new itParent("", kStyleMask);
  ibMask* face = set_mask("vtrpanel.msk");
  // A window narrower than the panel's picture (320 or 400 pixels) takes it smaller: the face,
  // its buttons at their places and the lamp and clock drawn over it, all at one scale, so that
  // each button is hit where it is drawn.
  auto copies = std::make_unique<ScaledMasks>();
  const int faceWidth = face ? face->width : kPanelWidth, faceHeight = face ? face->height : kPanelHeight;
  const double k = replay_panel_scale(faceWidth, faceHeight, w, h);
  ibMask* shownFace = face ? copies->get(face, k) : nullptr;
  if (!shownFace) shownFace = face;
  for (int i = 0; i < 4; ++i) {
    panel->looks[i] = menu_resources().looks[7];
    panel->looks[i].mask = shownFace;
  }
  if (!face) panel->style = kStyleFill | kStyleBevel;
  const int panelWidth = shownFace ? shownFace->width : int(std::lround(faceWidth * k));
  const int panelHeight = shownFace ? shownFace->height : int(std::lround(faceHeight * k));
  panel->x1 = panelWidth - 1;
  panel->y1 = panelHeight - 1;
  for (const VtrButton& b : kButtons)
    panel->add(make_vtr_button(b.name, b.id, int(std::lround(b.x * k)), int(std::lround(b.y * k)), k, copies.get()));
  const int px = std::max(w - panelWidth, 0), py = h - panelHeight;
  panel->moveBy(px, py);
  shell->add(panel);
  shell->x0 = shell->y0 = 0;
  shell->x1 = w;
  shell->y1 = h;
  auto* box = new (std::nothrow) ReplayMenu(app->rootWindow, shell);
  CheckMemory(box);
  box->panelX = px;
  box->panelY = py;
  box->scale = k;
  box->scaled = std::move(copies);
  app->add_shell(box);
  if (g_replay.panel) app->post_delete_shell(g_replay.panel);
  g_replay.panel = box;
  box->show();
  sound_set_master_level(float(std::clamp(game_settings().sfxvol, 0, 100)) / 100.0f);
  return true;
}

int replay_panel_command(int code) {
  ReplayAppl* replay = replay_scene_of_game();
  if (!replay) return 0;
  TV_Camera& tv = tv_camera();
  switch (code) {
    case replay_faster: replay->replaySpeed += 0.1; return 1;
    case replay_slower: replay->replaySpeed -= 0.1; return 1;
    case replay_play: replay->replaySpeed = 1.0; return 1;
    case replay_backwards: replay->replaySpeed = -1.0; return 1;
    case replay_stop: replay->replaySpeed = 0.0; return 1;
    case replay_step_forward:
    case replay_step_back:
      replay->replaySpeed = 0.0;
      replay->stepRequest = code == replay_step_forward ? 1 : -1;
      return 1;
    case replay_tv_manual:
      view_tv_picture(true);
      if (tv_shown().mode == tv_manual) tv.next_shot();
      else tv.set_mode(tv_manual);
      return 1;
    case replay_tv_director:
      view_tv_picture(true);
      if (tv_shown().mode != tv_director) tv.set_mode(tv_director);
      return 1;
    case replay_tv_onboard:
      view_tv_picture(true);
      if (tv_shown().mode != tv_onboard) tv.set_mode(tv_onboard);
      return 1;
    case replay_own_camera: view_tv_picture(false); return 1;
    case replay_next_truck:
      tv_shown().next_vehicle();
      if (_Viewer* viewer = current_viewer(); viewer && tv.vehicle && viewer->vehicle != tv.vehicle) viewer->attach_vehicle(tv.vehicle);
      return 1;
    case replay_restart: replay->restartRequest = 1; return 1;
    case replay_off:
    case replay_escape: end_replay(); return 1;
    default: return 0;
  }
}
