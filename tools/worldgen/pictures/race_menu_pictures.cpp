// The in-race menus' pictures.
#include "tools/worldgen/pictures/race_menu_pictures.h"

#include <string>

#include "tools/worldgen/formats/glyphs.h"
#include "tools/worldgen/pictures/menu_pictures.h"
#include "tools/worldgen/textures/texture_painters.h"

namespace worldgen {

using painters::rgb;

namespace {

struct Word {
    const char* name;
    const char* english;
    const char* russian;  // UTF-8
    int width = 0;        // 0: the plates' common width
};

constexpr int kWidth = 240, kHeight = 22, kShortWidth = kWidth / 2;

// Buttons: "p" normal, "a" focused, "b" pressed.
const Word kButtons[] = {
    {"effect_", "EFFECTS", "ЭФФЕКТЫ"},        {"audio_", "AUDIO", "ЗВУК"},
    {"contrl_", "CONTROLS", "УПРАВЛЕНИЕ"},    {"restar_", "RESTART", "ЗАНОВО"},
    {"main_", "MAIN MENU", "ГЛАВНОЕ МЕНЮ"},   {"todep_", "TO DEPOT", "В ДЕПО"},
    {"recov_", "RECOVER TRUCK", "ЭВАКУАТОР"}, {"exit_", "EXIT", "ВЫХОД"},
    {"save_", "SAVE", "СОХРАНИТЬ"},           {"replay_", "REPLAY", "ПОВТОР"},
    {"ok_", "OK", "ОК"},                      {"cancel_", "CANCEL", "ОТМЕНА"},
    // The small options size's own CANCEL: half as wide, so that it and OK fit a narrow window.
    {"canc_", "CANCEL", "ОТМЕНА", kShortWidth},
};
// Switches: "1" off, "3" off and focused, "2" on, "4" on and focused.
const Word kSwitches[] = {
    {"ligh", "LIGHTNING", "МОЛНИИ"},   {"shad", "SHADOWS", "ТЕНИ"},     {"drop", "DROPS", "КАПЛИ"},
    {"trac", "TYRE MARKS", "СЛЕДЫ"},   {"blin", "SUN GLARE", "БЛИКИ"},  {"exha", "EXHAUST", "ВЫХЛОП"},
    {"auto", "AUTO GEARBOX", "АВТОМАТ"}, {"vrec", "RECORD", "ЗАПИСЬ"},
};

// A slider piece: a bevelled block, lit when active.
MenuMask block(const std::string& name, int w, int h, bool active) {
    Canvas c(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool rim = x == 0 || y == 0 || x == w - 1 || y == h - 1;
            c.picture.at(x, y) = rim ? rgb(170, 190, 230) : active ? rgb(60, 110, 200) : rgb(36, 64, 130);
        }
    return c.take(name);
}

// A slider's track: a plate for its label (one line of the menu font, 11 rows with the gap the
// bar leaves under it) over the groove its arrows and thumb run in. The bar puts the near arrow at
// x 21 and the far one at x 241 of the label's line, both 20 wide: the groove reaches past them.
// The menus write the label in pure blue at rest and pure green with the focus: the resting plate
// is light and the active one dark, so that each shows its text.
MenuMask slider_track(const std::string& name, bool active) {
    constexpr int label = kGlyphRows + 2, groove = 20, w = 262, h = label + 1 + groove;
    Canvas c(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool inGroove = y > label;
            const int top = inGroove ? label + 1 : 0, bottom = inGroove ? h - 1 : label;
            const bool rim = x == 0 || x == w - 1 || y == top || y == bottom;
            c.picture.at(x, y) = rim ? rgb(170, 190, 230) : inGroove ? rgb(20, 36, 80) : active ? rgb(24, 40, 84) : rgb(206, 214, 232);
        }
    return c.take(name);
}

}  // namespace

std::vector<MenuMask> paint_race_menu_masks(const std::string& set) {
    std::vector<MenuMask> out;
    for (bool english : {true, false}) {
        const std::string folder = std::string(english ? "e_" : "r_") + set + "\\";
        for (const Word& b : kButtons) {
            const std::string word = english ? b.english : to_cp1251(b.russian);
            const char* suffix[3] = {"p", "a", "b"};
            for (int s = 0; s < 3; ++s)
                out.push_back(paint_menu_plate(folder + b.name + suffix[s] + ".msk", word, s, b.width ? b.width : kWidth,
                                               kHeight));
        }
        for (const Word& t : kSwitches) {
            const std::string word = english ? t.english : to_cp1251(t.russian);
            const std::string off = word + (english ? ": OFF" : to_cp1251(": ВЫКЛ"));
            const std::string on = word + (english ? ": ON" : to_cp1251(": ВКЛ"));
            out.push_back(paint_menu_plate(folder + t.name + "1.msk", off, 0, kWidth, kHeight));
            out.push_back(paint_menu_plate(folder + t.name + "3.msk", off, 1, kWidth, kHeight));
            out.push_back(paint_menu_plate(folder + t.name + "2.msk", on, 3, kWidth, kHeight));
            out.push_back(paint_menu_plate(folder + t.name + "4.msk", on, 1, kWidth, kHeight));
        }
    }
    const std::string plain = set + "\\";
    for (int active = 0; active < 2; ++active) {
        const std::string n = std::to_string(active);
        out.push_back(slider_track(plain + "scrb" + n + ".msk", active));
        out.push_back(block(plain + "scrl" + n + ".msk", 20, 20, active));
        out.push_back(block(plain + "scrc" + n + ".msk", 20, 20, active));
        out.push_back(block(plain + "scrr" + n + ".msk", 20, 20, active));
    }
    out.push_back(block(plain + "input.msk", 90, 16, false));
    return out;
}

MenuMask paint_notice_box() { return block("w\\fon_1.msk", 440, 110, false); }

}  // namespace worldgen
