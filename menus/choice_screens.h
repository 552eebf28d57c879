// The summary screen (QUIT, SAVE GAME & QUIT) and the race- and truck-choice screens: the last two
// show their picture; the truck choice takes a truck (500..507), starts the race on the chosen
// route (102), goes back to the race choice (105) or to the main menu (109).
#pragma once

#include "menus/menu_screen.h"

struct ibMask;

enum ChoiceId : int {
  finish_quit = 1,
  finish_save_and_quit = 108,
  choice_start = 102,
  choice_races = 105,
  choice_main_menu = 109,
  choice_first_truck = 500,
};

class FinishMenu : public MenuScreen {
 public:
  FinishMenu();
  void on_event(int code) override;
  // The summary draws nothing of its own.
  void redraw(ibSurface*) override {}

  ibMask* picture = nullptr;  // "summary.msk"
};

// A screen of one picture at its top-left corner, drawn over its widgets.
class PictureScreen : public MenuScreen {
 public:
  explicit PictureScreen(const char* pictureName);
  void redraw(ibSurface* surface) override;

  ibMask* picture = nullptr;
};

class ChtMenu : public PictureScreen {
 public:
  ChtMenu() : PictureScreen("ch_race.msk") {}
  void on_event(int) override {}
};

class ChcMenu : public PictureScreen {
 public:
  ChcMenu() : PictureScreen("ch_trck.msk") {}
  void on_event(int code) override;
};
