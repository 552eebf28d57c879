// The reels screen.
#include "menus/reels_menu.h"

#include "menus/main_menu.h"
#include "menus/menu_looks.h"
#include "menus/movie_task.h"

// Lays out four picture buttons whose ids on_event later tells apart: 132 to 134 start a movie,
// 109 returns to the main menu.
FlcMenu::FlcMenu() {
  set_cursor();
  set_background("r\\back_ree.txr");
  auto* outer = new itMenu("MENU");
  auto* inner = new itMenu("MENU");
  inner->add(place_picture_button("r\\main_", 109, 426, 370));
  inner->add(place_picture_button("r\\trial_", 134, 426, 253));
  inner->add(place_picture_button("r\\truck_", 133, 426, 188));
  inner->add(place_picture_button("r\\circ_", 132, 426, 123));
  outer->add(inner);
  fit_to_screen(*outer);
  add(outer);
}

void FlcMenu::on_event(int code) {
  MenuScreens& screens = menu_screens();
  if (code >= 132 && code <= 134) {
    close();
    // Ids 132 to 134 become movies 1 to 3, so circ_ (132) starts 1 and trial_ (134) starts 3;
    // renumbering a button changes its movie.
    if (screens.carFlc) screens.carFlc->start(code - 131);
  } else if (code == 109 || code == 27) {
    // Escape (27) leaves the same way as the main_ button.
    switch_screen(this, screens.mainMenu);
  }
}
