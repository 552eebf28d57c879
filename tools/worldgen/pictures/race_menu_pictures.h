// The pictures of the menus inside a race and the small front-end pieces that go with them: the
// in-scene menus' buttons and switches in both languages and every picture set, the sliders'
// pieces, the save screen's name field and the notice box's background. They go into load.res, and
// those of a scene's depth into its resources (the town and the races after it show them when the
// front end's pictures are gone).
#pragma once

#include <string>
#include <vector>

#include "tools/worldgen/formats/mask_canvas.h"

namespace worldgen {

// Those of one picture set ("msk", "m15" or "m16"), both languages.
std::vector<MenuMask> paint_race_menu_masks(const std::string& set);
// The notice box's background, which belongs to no set.
MenuMask paint_notice_box();

}  // namespace worldgen
