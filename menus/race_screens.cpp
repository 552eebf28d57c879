// The race's screens: the effects, audio and driving-controls screens, the save screens and the
// race-over screen, made before each race over the race's picture.
#include "menus/race_screens.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "display/mask.h"
#include "engine/application.h"
#include "engine/diagnostics.h"
#include "engine/sys_appl.h"
#include "engine/widgets/widget_edit.h"
#include "engine/widgets/widget_paint.h"
#include "engine/widgets/widget_scroll.h"
#include "menus/driver_names.h"
#include "menus/game_display.h"
#include "menus/menu_looks.h"
#include "menus/menu_screen.h"
#include "menus/menu_settings.h"
#include "menus/race_start.h"
#include "menus/settings_screens.h"
#include "race/career/career.h"
#include "race/game_appl.h"
#include "race/game_settings.h"
#include "race/career/profile_file.h"
#include "race/net/race_records.h"
#include "race/race_scene.h"
#include "race/race_hooks.h"
#include "race/career/settlement.h"

namespace {

enum : int { save_id = 108, exit_id = 4, ftl_main = 2, ftl_restart = 3, ftl_depot = 4 };

// A screen over the race: no background of its own, a centred group with look 7.
class RaceScreen : public MenuScreen {
 public:
  RaceScreen() {
    itShell::style = 0;
    for (itVisuals& l : itShell::looks) l = itVisuals{};
  }
  // The group comes laid out (a column or a row); laying it out again here would stack a row as a
  // column and widen a column's gaps, as the layouts move each child by its place.
  void centre(itParent* group) {
    const int w = group->x1 - group->x0, h = group->y1 - group->y0;
    vrSysAppl* app = sys_appl();
    const int W = app ? app->xres : 640, H = app ? app->yres : 480;
    group->moveBy((W - w) / 2 - group->x0, (H - h) / 2 - group->y0);
    add(group);
  }
  // Closed, without the race's picture behind it.
  void dismiss() {
    close();
    frozen.clear();
    freezeWhenDrawn = false;
  }
  void back_to_race() {
    dismiss();
    __CarvSysAppl* app = game_application();
    if (!app || !app->raceScene) return;
    app->raceScene->flags |= window_visible | window_drawn;
    app->set_focus(app->raceScene);
  }
  // The race's last picture stands still behind the widgets; the race scene itself is hidden so
  // that nothing draws over it (without a picture in memory the race goes on showing).
  void freeze_race() {
    frozen.take();
    __CarvSysAppl* app = game_application();
    if (!frozen.empty() && app && app->raceScene) app->raceScene->flags &= ~uint32_t(window_visible | window_drawn);
    if (race_hooks().tv_camera_off) race_hooks().tv_camera_off();
  }
  // The same on the screen's first redraw: the race has then drawn this frame beneath it without
  // the menu that opened the screen (a copy taken at once holds that menu's last picture).
  void freeze_race_when_drawn() { freezeWhenDrawn = true; }
  void redraw(ibSurface* surface) override {
    if (freezeWhenDrawn) {
      freezeWhenDrawn = false;
      freeze_race();
    }
    frozen.draw();
    MenuScreen::redraw(surface);
  }

  FrozenPicture frozen;
  bool freezeWhenDrawn = false;
};

itMenu* group_of_looks(itVisuals look) {
  auto* g = new itMenu("MENU", kStyleFillTranslucent);
  for (itVisuals& l : g->looks) l = look;
  return g;
}

// The race-over screen: MAIN MENU, RESTART, TO DEPOT.
class FtlMenu : public RaceScreen {
 public:
  FtlMenu() {
    itMenu* g = group_of_looks(menu_resources().looks[7]);
    g->add(make_menu_button("TO DEPOT", "todep_", ftl_depot));
    g->add(make_menu_button("RESTART", "restar_", ftl_restart));
    g->add(make_menu_button("MAIN MENU", "main_", ftl_main));
    g->layoutColumn(4);
    centre(g);
  }
  void open() override {
    freeze_race();
    MenuScreen::open();
  }
  void on_event(int code) override {
    __CarvSysAppl* app = game_application();
    switch (code) {
      case ftl_main:
        close();
        race_to_main_menu();
        break;
      case ftl_restart:
        if (game_settings().gameKind == game_single && app && app->raceScene) {
          app->raceScene->history_close();
          app->raceScene->restartRequest = 1;
        }
        back_to_race();
        break;
      case ftl_depot:
        // A finished race is settled before the town restores the career from it; a client's
        // by the server, to which its records go.
        if (game_settings().gameKind != game_client)
          settle_current_race();
        else
          send_records_and_wait_for_server();
        close();
        race_to_menu_scene();
        break;
      default:
        break;
    }
  }
};

// The save screen of a mode: ten name entries (slot 9 at the top) and EXIT, SAVE.
class SvMenu : public RaceScreen {
 public:
  explicit SvMenu(int saveMode) : mode(saveMode) {
    row = new itMenu("MENU");
    buttons = group_of_looks(menu_resources().looks[7]);
    buttons->add(make_menu_button("SAVE", "save_", save_id));
    buttons->add(make_menu_button("EXIT", "exit_", exit_id));
    buttons->layoutColumn(4);
    column = group_of_looks(menu_resources().looks[7]);
    ibMask* input = find_menu_mask(std::string(mask_set_folder(get_mask_set())) + "\\input.msk");
    const int cell = it_text_width(menu_resources().menuFont, "W");
    for (int slot = 0; slot < 10; ++slot) {
      auto* e = new itEdText("", input ? kStyleMask : kStyleFill | kStyleBevel);
      e->buffer = names[slot];
      e->capacity = 8;
      for (int i = 0; i < 4; ++i) {
        e->looks[i] = menu_resources().looks[i == 1 || i == 3 ? 0 : 1];
        e->looks[i].mask = input;
      }
      e->x1 = std::max(8 * cell + 8, 80);
      e->y1 = it_font_height(menu_resources().menuFont) + 6;
      e->layout();
      entries[slot] = e;
      column->add(e);  // the last added, slot 9, stands at the top
    }
    column->layoutColumn(4);
    // SAVE and EXIT beside the names are wider than a small window: their pictures are shrunk to
    // what the names leave.
    vrSysAppl* app = sys_appl();
    const int W = app ? app->xres : 640;
    fit_button_group(buttons, W - 16 - (column->x1 - column->x0), false, 4, scaledButtons);
    row->add(column);
    row->add(buttons);
    row->layoutRow(4);
    centre(row);
  }
  void open_for(bool locked, bool resumeWord) {
    escapeLocked = locked;
    resume = resumeWord;
    freeze_race_when_drawn();
    const std::string path = driver_profile_path(current_driver_name().c_str());
    notice.clear();
    confirmed = -1;
    std::vector<bool> damagedSlots(10, false);
    const std::vector<std::string> stored = path.empty() ? std::vector<std::string>(10, "none")
                                                         : profile_slot_names(path, mode ? 10 : 0, 10, &damagedSlots);
    for (int slot = 0; slot < 10; ++slot) {
      damaged[slot] = damagedSlots[size_t(slot)];
      const std::string name =
          shown_slot_name(damaged[slot] ? std::string(kDamagedSlotName) : stored[size_t(slot)].substr(0, 6), is_english());
      std::snprintf(names[slot], sizeof names[slot], "%s", name.c_str());
      entries[slot]->cursor = int32_t(std::strlen(names[slot]));
    }
    open();
    // The top name takes the keys: typing names the game and Enter saves it.
    row->setFocus(column);
    column->setFocus(entries[9]);
  }
  void on_event(int code) override {
    if (code == save_id || code == 13) {
      if (!save_game()) return;
      leave();
    } else if (code == exit_id) {
      settle_current_race();
      leave();
    } else if ((code == 27 || code == 2) && !escapeLocked) {
      back_to_race();
    }
  }

 private:
  // False keeps the screen open: the game could not be written.
  bool save_game() {
    CareerPlayer* own = own_career_player();
    CareerGame* game = current_game().get();
    if (!own || !game || !(own->flags & player_finished)) return true;
    settle_current_race();
    int slot = -1;
    for (int s = 0; s < 10; ++s)
      if (column->focus == entries[s]) slot = s;
    if (slot < 0 || !*names[slot]) return false;
    // A damaged game is not saved over unasked: the first SAVE asks, the second saves.
    if (damaged[slot] && confirmed != slot) {
      confirmed = slot;
      // In code page 1251: "Эта запись повреждена: СОХРАНИТЬ ещё раз запишет поверх неё."
      notice = is_english() ? "This slot holds a damaged game. SAVE again to save over it."
                            : "\335\362\340 \347\340\357\350\361\374 \357\356\342\360\345\346\344\345\355\340: "
                              "\321\316\325\320\300\315\310\322\334 \345\371\270 \360\340\347 "
                              "\347\340\357\350\370\345\362 \357\356\342\345\360\365 \355\345\270.";
      return false;
    }
    if (!damaged[slot] && slot_text_names_no_game(names[slot])) return false;
    std::memset(game->name, 0, sizeof game->name);
    std::strncpy(game->name, names[slot], sizeof game->name - 1);
    const std::string path = driver_profile_path(current_driver_name().c_str());
    std::string error;
    if (path.empty() || !save_profile_slot(path, slot + (mode ? 10 : 0), *game, error)) {
      warn_log_count(("The game could not be saved: " + (error.empty() ? path : error)).c_str(), slot);
      // In code page 1251: "Игра не сохранена; прежние записи остались как были."
      notice = is_english() ? "The game could not be saved; the saved games are as they were."
                            : "\310\343\360\340 \355\345 \361\356\365\360\340\355\345\355\340; "
                              "\357\360\345\346\355\350\345 \347\340\357\350\361\350 "
                              "\356\361\362\340\353\350\361\374 \352\340\352 \341\373\353\350.";
      return false;
    }
    return true;
  }

 public:
  void redraw(ibSurface* surface) override {
    RaceScreen::redraw(surface);
    ibFont* font = menu_resources().menuFont;
    itRect box;
    const std::vector<std::string> lines = notice_lines(box);
    if (lines.empty() || !font) return;
    const int h = it_font_height(font) + 2;
    for (size_t i = 0; i < lines.size(); ++i) {
      const int x = box.x0 + (box.x1 - box.x0 - it_text_width(font, lines[i].c_str())) / 2;
      it_paint().draw_text(surface, std::max(x, box.x0), box.y0 + int(i) * h, font, lines[i].c_str(), 4);
    }
  }
  // The notice's lines and the box they stand in (in the screen's coordinates): above the entries,
  // as wide as the window, where the window leaves room; otherwise under SAVE and EXIT, as wide as
  // they are beside the names (a 320-pixel window has no row free above its ten names, and the
  // sentence is wider than the window).
  std::vector<std::string> notice_lines(itRect& box) const {
    ibFont* font = menu_resources().menuFont;
    if (notice.empty() || !font || !row) return {};
    vrSysAppl* app = sys_appl();
    const int W = app ? app->xres : 640, H = app ? app->yres : 480;
    const int h = it_font_height(font) + 2;
    // The row's place in the screen's coordinates is its own; the window's edges are the screen's
    // less its place in the window.
    const int left = -x0, right = W - x0, top = -y0, bottom = H - y0;
    std::vector<std::string> lines = wrapped(notice, right - left - 8, font);
    if (row->y0 - 4 - int(lines.size()) * h >= top) {
      box = {left + 4, row->y0 - 4 - int(lines.size()) * h, right - 4, row->y0 - 4};
      return lines;
    }
    const int bx0 = row->x0 + buttons->x0, bx1 = row->x0 + buttons->x1, by1 = row->y0 + buttons->y1;
    lines = wrapped(notice, bx1 - bx0, font);
    const int y = std::min(by1 + 6, bottom - int(lines.size()) * h);
    box = {bx0, y, bx1, y + int(lines.size()) * h};
    return lines;
  }
  // What the screen says above its entries: a damaged slot's question, a save that failed.
  std::string notice;

 private:
  void leave() {
    close();
    if (resume)
      race_to_main_menu();
    else
      race_to_menu_scene();
  }

  int mode = 0;
  bool escapeLocked = false, resume = false;
  char names[10][8] = {};
  bool damaged[10] = {};
  int confirmed = -1;  // the damaged slot whose overwriting was asked for
  itEdText* entries[10] = {};
  itMenu* column = nullptr;
  itMenu* row = nullptr;
  itMenu* buttons = nullptr;
  ScaledMasks scaledButtons;

  // The text cut at spaces into lines no wider than `width` (a word wider than it stands alone).
  static std::vector<std::string> wrapped(const std::string& text, int width, ibFont* font) {
    std::vector<std::string> lines;
    std::string line, word;
    std::istringstream words(text);
    while (words >> word) {
      const std::string longer = line.empty() ? word : line + " " + word;
      if (!line.empty() && it_text_width(font, longer.c_str()) > width) {
        lines.push_back(line);
        line = word;
      } else {
        line = longer;
      }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
  }
};

struct RaceScreens {
  OptMenu* effects = nullptr;
  SvMenu* save = nullptr;
  FtlMenu* raceOver = nullptr;
  SvMenu* load = nullptr;
  SoundMenu* audio = nullptr;
  ControlsMenu* controls = nullptr;
  static constexpr int count = 6;
  vrWindow* all(int i) const {
    vrWindow* w[count] = {effects, save, raceOver, load, audio, controls};
    return w[i];
  }
  void forget(const vrWindow* w) {
    if (w == effects) effects = nullptr;
    if (w == save) save = nullptr;
    if (w == raceOver) raceOver = nullptr;
    if (w == load) load = nullptr;
    if (w == audio) audio = nullptr;
    if (w == controls) controls = nullptr;
  }
};
RaceScreens& race_screens() {
  static RaceScreens s;
  return s;
}

}  // namespace

void forget_race_screen(const vrWindow* screen) { race_screens().forget(screen); }

void create_game_menus() {
  vrSysAppl* app = sys_appl();
  RaceScreens& r = race_screens();
  for (int i = 0; i < RaceScreens::count; ++i)
    if (vrWindow* w = r.all(i); w && app) app->post_delete_shell(w);  // a handler of one may be running
  r = RaceScreens{};
  r.effects = add_screen(new OptMenu());
  r.save = add_screen(new SvMenu(0));
  r.raceOver = add_screen(new FtlMenu());
  r.load = add_screen(new SvMenu(1));
  r.audio = add_screen(new SoundMenu());
  r.controls = add_screen(new ControlsMenu());
  MenuResources& res = menu_resources();
  res.pause = find_menu_mask(is_english() ? "e_msk\\pause.msk" : "r_msk\\pause.msk");
}

void close_race_screens() {
  RaceScreens& r = race_screens();
  for (int i = 0; i < RaceScreens::count; ++i)
    if (auto* screen = dynamic_cast<MenuScreen*>(r.all(i)); screen && screen->shown()) {
      if (auto* race = dynamic_cast<RaceScreen*>(screen)) race->dismiss();
      else screen->close();
    }
}

void race_over_to_main_menu() {
  // A screen left open would stand, with the focus, over the main menu.
  close_race_screens();
  race_to_main_menu();
}

void destroy_race_screens_after_frame() {
  RaceScreens& r = race_screens();
  if (r.controls)
    if (vrSysAppl* app = sys_appl()) app->post_delete_shell(r.controls);
  r.controls = nullptr;
  MenuResources& res = menu_resources();
  res.pause = res.frontEndPause;
}

void open_race_screen(int code, vrApplication* scene) {
  RaceScreens& r = race_screens();
  if (code == 118 && r.effects) r.effects->show_for(scene);
  if (code == 119 && r.audio) r.audio->show_for(scene);
  if (code == 120 && r.controls) r.controls->show_for(scene);
}

void open_save_screen(int mode, bool escapeLocked, bool resume) {
  SvMenu* screen = mode ? race_screens().load : race_screens().save;
  if (screen)
    screen->open_for(escapeLocked, resume);
  else if (resume)
    race_to_main_menu();
  else
    race_to_menu_scene();
}

std::vector<std::string> save_notice_lines(itRect& box) {
  for (SvMenu* screen : {race_screens().save, race_screens().load}) {
    if (!screen || !screen->shown()) continue;
    std::vector<std::string> lines = screen->notice_lines(box);
    box.x0 += screen->x0;
    box.x1 += screen->x0;
    box.y0 += screen->y0;
    box.y1 += screen->y0;
    return lines;
  }
  return {};
}

void show_race_over() {
  if (FtlMenu* screen = race_screens().raceOver) screen->open();
}
