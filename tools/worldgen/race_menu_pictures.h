// The pictures of the menus inside a race and the small front-end pieces that go with them: the
// in-scene menus' buttons and switches in both languages and every picture set, the sliders'
// pieces, the save screen's name field and the notice box's background. They go into load.res.
#pragma once

#include <vector>

#include "tools/worldgen/mask_canvas.h"

namespace worldgen {

std::vector<MenuMask> paint_race_menu_masks();

}  // namespace worldgen
