// The race scene's in-scene menu and its commands.
#include "menus/race_menu.h"

#include <iterator>

#include "engine/diagnostics.h"
#include "engine/input.h"
#include "menus/menu_screen.h"
#include "physics/tech_data.h"
#include "platform/keys.h"
#include "engine/name_registry.h"
#include "engine/sys_appl.h"
#include "menus/menu_looks.h"
#include "menus/race_screens.h"
#include "menus/race_start.h"
#include "race/career/career.h"
#include "race/game_settings.h"
#include "race/cockpit/mess.h"
#include "race/net/race_records.h"
#include "race/race_scene.h"
#include "race/cockpit/viewer.h"
#include "sound/sound_interface.h"

namespace {

// Builds a scene's in-scene menu from a table of entries and carries out the race's menu commands.
// build_scene_menu puts the buttons in a shell owned by g_owner, which passes each chosen code to
// the scene it was last given. race_menu_command then acts on the code: it hides the menu before
// another screen opens, or closes it and returns the focus to the scene. Recovery takes its price
// before the truck is moved and gives it back when the move is refused.
constexpr SceneMenuEntry kRaceMenu[] = {
    {"effect_", "EFFECTS", race_menu_effects}, {"audio_", "AUDIO", race_menu_audio},
    {"contrl_", "CONTROLS", race_menu_controls}, {"restar_", "RESTART", race_menu_restart},
    {"main_", "MAIN MENU", race_menu_main},      {"todep_", "TO DEPOT", race_menu_depot},
    {"recov_", "RECOVER TRUCK", race_menu_recover},
};

// The scene's menu reports to the scene's menu-command operation.
class SceneMenuOwner : public vrMenuOwner {
 public:
  int on_menu_command(int code) override { return scene ? scene->on_menu_command(code) : 0; }
  vrApplication* scene = nullptr;
};
SceneMenuOwner g_owner;

// The menu's window: F5 takes a picture when the race's debugging keys are on.
class SceneMenuBox : public vrDialogBox {
 public:
  using vrDialogBox::vrDialogBox;
  // F5 (f1 + 4) stops here whether or not the debugging keys are on, so the widgets do not see its
  // key-down; other messages go on to the dialog box.
  void on_message(KBMOQueueEntry& message) override {
    middle_button_as_escape(message);
    if (message.message == kbmo_key_down && message.key == platform::vk::f1 + 4) {
      if (car_settings.f5f6f7) take_menu_screenshot();
      return;
    }
    vrDialogBox::on_message(message);
  }
};

ibFont* load_scene_font() {
  ibFont* font = nullptr;
  if (vrSysAppl* app = sys_appl()) font = app->display().load_menu_font();
  if (!font) refuse_menu_font();
  return font;
}

}  // namespace

void recover_truck(vrApplication* scene) {
  CareerPlayer* own = own_career_player();
  Mess* mess = race_messages();
  if (own && pay_recovery(own->money)) {
    _Viewer* viewer = current_viewer();
    if (viewer && viewer->recover_vehicle() != 0) {
      // A nonzero result from recover_vehicle counts as a refusal, so the price already taken is
      // returned: 700 becomes 200, then 700 again.
      own->money += kRecoveryPrice;
      if (mess) mess->post(17);
    } else {
      // The price goes with the post: a lower-numbered message already showing keeps its own values.
      if (mess) mess->post(10, kRecoveryPrice);
      if (auto* voice = static_cast<SoundVoice*>(findSound("liftSound"))) sound_play_once(voice, 0.2f, 0.2f);
    }
  } else if (mess) {
    mess->post(12);
  }
  close_scene_menu(scene);
}


// Changes the caller's money in place, and the price itself is enough: 500 pays and leaves 0,
// while 499 is refused untouched.
bool pay_recovery(int32_t& money) {
  if (money < kRecoveryPrice) return false;
  money -= kRecoveryPrice;
  return true;
}

void open_race_menu(_ViewAppl* scene) { build_scene_menu(scene, kRaceMenu, int(std::size(kRaceMenu))); }

void build_scene_menu(vrApplication* scene, const SceneMenuEntry* entries, int count) {
  vrSceneMenu& m = scene->sceneMenu;
  if (m.menuShell) {
    // The old shell is only queued for deletion, as one of its handlers may still be running; the
    // pointers are cleared at once so that nothing reaches it through the scene.
    if (vrSysAppl* app = sys_appl()) app->post_delete_shell(m.menuShell);
    m.menuShell = nullptr;
    m.menuViewShell = nullptr;
  }
  if (!m.menuFont) m.menuFont = load_scene_font();
  // One owner serves all scenes, so commands go to the scene whose menu was built last.
  g_owner.scene = scene;
  it_state().font = m.menuFont;
  auto* shell = new viewShell("", m.menuFont, 4, &g_owner);
  auto* group = new itMenu("MENU", 0x101);
  for (int i = 0; i < 4; ++i) group->looks[i] = menu_resources().looks[7];
  for (int i = 0; i < count; ++i) {
    const SceneMenuEntry& e = entries[i];
    if (e.toggle)
      group->add(make_toggle_button(e.label, e.picture, e.id, e.toggle == 2));
    else
      group->add(make_menu_button(e.label, e.picture, e.id));
  }
  group->layout();
  const int w = group->x1 - group->x0, h = group->y1 - group->y0;
  // moveBy takes a distance, hence the subtraction of the present corner. The group is centred
  // across, with a third of the spare height above it: 200 by 180 in a 640 by 480 scene lands at
  // 220, 100.
  group->moveBy((scene->width() - w) / 2 - group->x0, (scene->height() - h) / 3 - group->y0);
  shell->add(group);
  shell->x0 = shell->y0 = 0;
  shell->x1 = scene->width();
  shell->y1 = scene->height();
  m.menuViewShell = shell;
  vrSysAppl* app = sys_appl();
  auto* box = new SceneMenuBox(app ? app->rootWindow : nullptr, shell);
  if (app) app->add_shell(box);
  box->flags &= ~uint32_t(window_visible | window_drawn);
  m.menuShell = box;
}

void close_scene_menu(vrApplication* scene) {
  hide_window(scene->sceneMenu.menuShell);
  if (vrSysAppl* app = sys_appl()) app->set_focus(scene);
}

int race_menu_command(_ViewAppl* scene, int code) {
  GameSettings& s = game_settings();
  switch (code) {
    case race_menu_effects:
    case race_menu_audio:
    case race_menu_controls:
      // Only hidden, without handing the focus to the scene, because another screen opens next.
      hide_window(scene->sceneMenu.menuShell);
      open_race_screen(code, scene);
      return 1;
    case race_menu_restart:
      // Other kinds of game cannot restart from here; the command just closes their menu.
      if (s.gameKind == game_single) {
        scene->history_close();
        scene->restartRequest = 1;
      }
      close_scene_menu(scene);
      return 1;
    case race_menu_main:
      hide_window(scene->sceneMenu.menuShell);
      if (own_driver_finished() && s.gameKind != game_client)
        open_save_screen(s.gameKind == game_single ? 0 : 1, false, true);
      else
        race_to_main_menu();
      return 1;
    case race_menu_depot:
      // An unfinished race, or a client's finished one (settled by its server), goes to the town
      // at once; a finished race settled here goes through its save screen.
      if (send_records_and_wait_for_server() || !own_driver_finished())
        race_to_menu_scene();
      else {
        hide_window(scene->sceneMenu.menuShell);
        // The first argument picks the single-race or the other set of ten slots; the last, false
        // here, makes the save screen lead to the town instead of the main menu.
        open_save_screen(s.gameKind == game_single ? 0 : 1, false, false);
      }
      return 1;
    case race_menu_recover:
      recover_truck(scene);
      return 1;
    case race_menu_escape:
      close_scene_menu(scene);
      return 1;
    default:
      return 0;
  }
}
