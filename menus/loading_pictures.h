// The menu loading callback: while a scene loads from the front end, the window's last picture
// (the main menu as it was left) with the main menu's progress indicator over it, a step further
// at every call of the module loader.
#pragma once

class vrSceneAppl;

// Installs the callback in a scene (none with hardware rendering) and starts its count again.
void install_menu_loading(vrSceneAppl* scene);
// One call of the loader: the first takes the picture, every call draws it and the indicator.
void menu_loading_progress();
// The indicator shown at a call (0 the first): 1, 2, ... 10, then 10 for every later call.
int menu_loading_indicator(int call);
