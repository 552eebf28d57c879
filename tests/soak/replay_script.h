// The keys a new player presses to watch a replay from a fresh program: the first run's driver,
// the main menu's DEMO, the town's REPLAY, and the replay panel's buttons.
#pragma once

#include "input_script.h"

struct ReplayScript : InputScript<ReplayScript> {
  ReplayScript() : InputScript(2) {}
  // The first run's driver, at the main menu.
  ReplayScript& driver() { return skip_intro().type("TOM").key("13"); }
  // Main-menu buttons stand in one column from y 109, 24 high and 15 apart.
  ReplayScript& main_menu(int button) { return click(100, 107 + 39 * button + 12); }
  ReplayScript& demo() { return main_menu(5).wait(30); }
  // NEW GAME, its NEW: the town.
  ReplayScript& town() { return key("13").wait(4).click(350, 125).wait(90); }
  // The town's menu opens on MAIN MENU, at its top; REPLAY stands two below it.
  ReplayScript& town_replay() { return key("27").key("40", 2).key("13").wait(30); }
  ReplayScript& town_to_main_menu() { return key("27").key("13").wait(4); }
  ReplayScript& quick_race() { return main_menu(2).wait(300); }
  // The in-race menu's MAIN MENU.
  ReplayScript& race_to_main_menu() { return key("27").key("40", 2).key("13").wait(4); }
  // The replay panel's "+" (a tenth faster a click), at the bottom right of a 640 by 360 picture.
  ReplayScript& faster(int clicks) {
    for (int i = 0; i < clicks; ++i) click(493, 306);
    return *this;
  }
  // F5 every `every` frames for `frames` frames: the pictures go to F5DIR.
  ReplayScript& pictures(int every, int frames) {
    for (int f = every; f <= frames; f += every) wait(every - 2).key("F5");
    return *this;
  }
};
