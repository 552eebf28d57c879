// The front end's pictures, packed into load.res under the names the menus look them up by:
// the main menu's backgrounds and buttons in both languages, the pause picture, the loading
// indicator and the cursor.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/worldgen/picture.h"
#include "tools/worldgen/textures.h"

namespace worldgen {

struct MenuMask {
    std::string name;  // "m\\game_p.msk"
    Picture picture;
    std::vector<bool> covered;
};

// The main menu's buttons, by mask prefix: each has a normal ("p"), a focused ("a") and a
// pressed ("b") picture, the English ones under the prefix with "e" in front.
struct MenuButton {
    const char* prefix;  // "m\\game_"
    const char* english;
    const char* russian;  // UTF-8
};
const std::vector<MenuButton>& main_menu_buttons();

std::vector<MenuMask> paint_front_end_masks(uint64_t seed);
// The screens' backgrounds (640 x 480 textures), both languages.
std::vector<NamedPicture> paint_front_end_backgrounds(uint64_t seed);

}  // namespace worldgen
