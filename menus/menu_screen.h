// A front-end menu screen: a full-window shell in the application's shell list, hidden until
// shown, with its background picture and cursor; and the one set of screen pointers by which the
// screens show one another.
#pragma once

#include "engine/widgets/dialog.h"

class MenuScreen : public vrShell {
 public:
  MenuScreen();
  // A race screen that goes (with its application's shells, or after the frame) leaves the
  // race's table of screens.
  ~MenuScreen() override;
  // Shows the screen with the keyboard focus; screens that act when shown add to it.
  virtual void open();
  void close();
  bool shown() const;
  // The background texture by its Russian name ("o\\back_opt.txr"; English with "e" in front).
  void set_background(const char* name);
  // The menus' arrow cursor over this screen.
  void set_cursor();
  // F5 takes a picture of the screen; the rest goes to the widgets.
  void on_message(KBMOQueueEntry& message) override;
};

// A picture of the whole window into the F5 folder.
void take_menu_screenshot();

// Appends a built screen to the shell list, hidden.
template <class T>
T* add_screen(T* screen);
void add_screen_window(vrWindow* window);

template <class T>
T* add_screen(T* screen) {
  add_screen_window(screen);
  return screen;
}

class MainMenu;
class PlayerMenu;
class CarFlc;
class NetMenu;
class ServMenu;
class ClntMenu;

// Screens whose own fields other screens use are kept by their class.
struct MenuScreens {
  MainMenu* mainMenu = nullptr;
  MenuScreen* hardMenu = nullptr;
  MenuScreen* chtMenu = nullptr;
  MenuScreen* chcMenu = nullptr;
  MenuScreen* helpMenu = nullptr;
  MenuScreen* helpFileMenu = nullptr;
  MenuScreen* exitMenu = nullptr;
  MenuScreen* flcMenu = nullptr;
  ServMenu* servMenu = nullptr;
  ClntMenu* clntMenu = nullptr;
  NetMenu* netMenu = nullptr;
  PlayerMenu* playerMenu = nullptr;
  MenuScreen* finishMenu = nullptr;
  MenuScreen* ldMenu[2] = {};
  CarFlc* carFlc = nullptr;
  MenuScreen* messMenu = nullptr;
};
MenuScreens& menu_screens();

// Hides one screen and shows another (either may be null).
void switch_screen(MenuScreen* from, MenuScreen* to);
