// The front-end screen base and the screen pointers.
#include "menus/menu_screen.h"

#include <memory>

#include "engine/input.h"
#include "engine/sys_appl.h"
#include "platform/keys.h"
#include "race/game_appl.h"
#include "race/race_scene.h"
#include "menus/menu_looks.h"
#include "menus/race_screens.h"
#include "race/game_settings.h"

namespace {

// Gives the front-end screens their common behaviour: a shell on the root window that is shown,
// hidden and given its background and cursor here. A screen is built, put in the application's
// shell list hidden, and later shown through switch_screen. The single table of screen pointers
// lets screens reach one another without owning each other.
vrWindow* root() {
  vrSysAppl* app = sys_appl();
  return app ? app->rootWindow : nullptr;
}

}  // namespace

MenuScreen::MenuScreen() : vrShell(root(), itRect{}, 0, menu_resources().menuFont) {
  for (int i = 0; i < 4; ++i) itShell::looks[i] = menu_resources().looks[4];
  itShell::style = kStyleTile;
}

MenuScreen::~MenuScreen() { forget_race_screen(this); }

void MenuScreen::open() { vrWindow::show(); }

void MenuScreen::close() {
  vrWindow::flags &= ~uint32_t(window_visible | window_drawn);
  vrSysAppl* app = sys_appl();
  // Focus is given up only if this screen holds it, so closing one screen never takes the keyboard
  // from another.
  if (app && app->focusShell == this) app->focusShell = nullptr;
}

bool MenuScreen::shown() const { return (vrWindow::flags & window_visible) != 0; }

void MenuScreen::set_background(const char* name) {
  ibImage* picture = find_menu_texture((is_english() ? "e" : "") + std::string(name));
  for (int i = 0; i < 4; ++i) itShell::looks[i].image = picture;
  itShell::style = kStyleTile;
}

void MenuScreen::set_cursor() {
  attachment = std::make_unique<vrCursorRecord>();
  attachment->picture = find_menu_mask("cursor.msk");
}

void MenuScreen::on_message(KBMOQueueEntry& message) {
  // F1 plus 4 is F5. The key is used up here and does not reach the widgets.
  if (message.message == kbmo_key_down && message.key == platform::vk::f1 + 4) {
    take_menu_screenshot();
    return;
  }
  vrShell::on_message(message);
}

void take_menu_screenshot() {
  // The race scene writes the whole window, whatever is shown in it.
  __CarvSysAppl* app = game_application();
  if (app && app->raceScene) app->raceScene->take_screenshot(".\\F5DIR");
}

void add_screen_window(vrWindow* window) {
  if (vrSysAppl* app = sys_appl()) app->add_shell_ret(window);
  window->flags &= ~uint32_t(window_visible | window_drawn);
}

MenuScreens& menu_screens() {
  static MenuScreens screens;
  return screens;
}

// Closing comes before opening, so a screen passed on both sides ends up shown.
void switch_screen(MenuScreen* from, MenuScreen* to) {
  if (from) from->close();
  if (to) to->open();
}
