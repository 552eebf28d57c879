// The front end's pictures, packed into load.res under the names the menus look them up by:
// the screens' backgrounds and buttons in both languages, the pause picture, the loading
// indicator and the cursor.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/worldgen/formats/mask_canvas.h"
#include "tools/worldgen/textures/textures.h"

namespace worldgen {

// The front end's buttons, by mask prefix: each has a normal ("p"), a focused ("a") and a
// pressed ("b") picture, a radio button also a chosen one ("bp"); the English ones are under the
// prefix with "e" in front, except a picture button whose prefix begins with "w" (one set).
struct MenuButton {
    const char* prefix;  // "m\\game_"
    const char* english;
    const char* russian;  // UTF-8
    bool radio = false;
};
const std::vector<MenuButton>& front_end_buttons();
// The front-end screens' backgrounds besides the main menu's, with the title each shows.
struct MenuBackground {
    const char* name;  // "o\\back_opt.txr"; the English one has "e" in front
    const char* english;
    const char* russian;
};
const std::vector<MenuBackground>& front_end_backgrounds();

std::vector<MenuMask> paint_front_end_masks(uint64_t seed);
// One button plate with its word: state 0 normal, 1 focused, 2 pressed, 3 chosen.
MenuMask paint_menu_plate(const std::string& name, const std::string& word, int state, int w, int h);
// Every screen's background (640 x 480 textures), both languages.
std::vector<NamedPicture> paint_front_end_backgrounds(uint64_t seed);

}  // namespace worldgen
