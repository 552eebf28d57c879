// The loading pictures. The menu loading callback: while a scene loads from the front end, the
// window's last picture (the main menu as it was left) with the main menu's progress indicator
// over it, a step further at every call of the module loader. The race loading picture: on the way
// from a race (or a replay) to the town, the race's last picture with a progress bar under it
// that fills a tenth at every step, each step held for half a second.
#pragma once

class vrSceneAppl;

// Installs the callback in a scene (none with hardware rendering) and starts its count again.
void install_menu_loading(vrSceneAppl* scene);
// One call of the loader: the first takes the picture, every call draws it and the indicator.
void menu_loading_progress();
// The indicator shown at a call (0 the first): 1, 2, ... 10, then 10 for every later call.
int menu_loading_indicator(int call);

// The progress frame of a window w x h (x from a quarter to three quarters of the width, y from
// 20 to 10 pixels above the foot) and the bar drawn inside it at a step (0 the first call): the
// frame shrunk by 2 pixels, filled from its left over tenths 1, 2, ... 10, then 10 for good.
struct LoadingBarRects {
  int frameX0, frameY0, frameX1, frameY1;
  int barX0, barY0, barX1, barY1;  // barX1 < barX0: nothing filled
};
LoadingBarRects race_loading_bar(int w, int h, int step);
// Before a scene loads: the frame drawn over the window's picture, which is kept, and the steps
// counted from 0. The bar moves only between this and end_loading_picture.
void begin_loading_picture();
void end_loading_picture();
// Installs the race loading callback in a scene.
void install_race_loading(vrSceneAppl* scene);
// One call of the loader: the kept picture, half a second's wait, the bar a step further.
void race_loading_progress();
