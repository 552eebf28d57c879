// The front end's pictures: plates with our glyphs for words, drawn in true colour and masked
// where nothing is drawn.
#include "tools/worldgen/pictures/menu_pictures.h"

#include <algorithm>

#include "tools/worldgen/formats/glyphs.h"
#include "tools/worldgen/textures/texture_painters.h"

namespace worldgen {

using painters::letters;
using painters::rgb;

namespace {

enum class ButtonState { kNormal, kFocused, kPressed, kChosen };

// A rounded plate with its word centred: dark blue normally, lit when focused, pushed in when
// pressed.
// A plate's size by its screen: the main menu's nine fit one column under its title band, the
// new-game screen's computer-truck count is a row of digits 30 pixels apart, and the buttons
// placed near the right edge stay inside 640 pixels.
void button_size(const std::string& prefix, int& w, int& h) {
    const std::string plain = prefix[0] == 'e' ? prefix.substr(1) : prefix;
    w = 220;
    h = 32;
    if (plain.rfind("m\\", 0) == 0) h = 24;
    if (plain.rfind("n\\but", 0) == 0) w = h = 28;
    if (plain.rfind("l\\", 0) == 0) w = 130;  // the closing screen's EXIT stands at x 495
    if (plain.rfind("r\\", 0) == 0) w = 200;  // the reels' column stands at x 426
    if (plain.rfind("s\\", 0) == 0) w = 140;  // the session screens' buttons stand at x 489
}

MenuMask button(const std::string& name, const std::string& word, ButtonState state, int w, int h) {
    constexpr int corner = 6;
    Canvas c(w, h);
    const bool pushed = state == ButtonState::kPressed || state == ButtonState::kChosen;
    const Colour face = state == ButtonState::kFocused   ? rgb(60, 110, 200)
                        : state == ButtonState::kPressed ? rgb(24, 44, 90)
                        : state == ButtonState::kChosen  ? rgb(30, 90, 60)
                                                         : rgb(36, 64, 130);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int dx = std::max({corner - x, x - (w - 1 - corner), 0}), dy = std::max({corner - y, y - (h - 1 - corner), 0});
            if (dx * dx + dy * dy > corner * corner) continue;
            const bool rim = x < 2 || y < 2 || x >= w - 2 || y >= h - 2 || dx * dx + dy * dy > (corner - 2) * (corner - 2);
            const bool lit_rim = pushed ? (x >= w / 2 || y >= h / 2) : (x < w / 2 || y < h / 2);
            c.picture.at(x, y) = rim ? (lit_rim ? rgb(170, 190, 230) : rgb(10, 16, 40)) : mix(face, rgb(0, 0, 0), 0.25 * y / h);
        }
    const Colour ink = state == ButtonState::kFocused ? rgb(255, 230, 90) : rgb(235, 235, 228);
    letters(c.picture, word, 2, (h - 18) / 2 + (pushed ? 1 : 0), ink, true);
    return c.take(name);
}

}  // namespace

MenuMask paint_menu_plate(const std::string& name, const std::string& word, int state, int w, int h) {
    static const ButtonState kStates[4] = {ButtonState::kNormal, ButtonState::kFocused, ButtonState::kPressed,
                                           ButtonState::kChosen};
    return button(name, word, kStates[state & 3], w, h);
}

namespace {

MenuMask word_picture(const std::string& name, const std::string& word) {
    Canvas c(160, 40);
    letters(c.picture, word, 4, 2, rgb(250, 210, 60), true);
    return c.take(name);
}

// The title strip across the top of a screen that draws its picture over its widgets: the rest
// stays clear so that the widgets show. The screen's name carries no language: both words.
MenuMask title_strip(const std::string& name, const char* english, const char* russian) {
    Canvas c(640, 44);
    for (int y = 0; y < 44; ++y)
        for (int x = 0; x < 640; ++x) c.picture.at(x, y) = mix(rgb(10, 14, 30), rgb(30, 40, 70), y / 44.0);
    letters(c.picture, to_cp1251(russian) + " / " + english, 3, 11, rgb(250, 210, 60), true);
    return c.take(name);
}

// The loading indicator's picture k of 10: a frame filled k tenths.
MenuMask indicator(int k) {
    constexpr int w = 204, h = 14;
    Canvas c(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool frame = x < 2 || y < 2 || x >= w - 2 || y >= h - 2;
            if (frame) c.picture.at(x, y) = rgb(220, 220, 220);
            else if (x - 2 < k * (w - 4) / 10) c.picture.at(x, y) = mix(rgb(250, 200, 40), rgb(200, 90, 20), double(y) / h);
        }
    return c.take("i\\ind" + std::string(k < 10 ? "0" : "") + std::to_string(k) + ".msk");
}

// An arrow pointing up and left, white with a black edge, its tip at (0, 0).
MenuMask cursor() {
    constexpr int side = 16;
    Canvas c(side, side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x <= y * 2 / 3 && x < side; ++x) {
            const bool edge = x == 0 || x == y * 2 / 3 || y == side - 1;
            c.picture.at(x, y) = edge ? rgb(0, 0, 0) : rgb(250, 250, 250);
        }
    return c.take("cursor.msk");
}

}  // namespace

const std::vector<MenuButton>& front_end_buttons() {
    static const std::vector<MenuButton> buttons = {
        // The main menu.
        {"m\\game_", "NEW GAME", "НОВАЯ ИГРА"}, {"m\\connec_", "NETWORK", "СЕТЬ"},
        {"m\\quick_", "QUICK RACE", "БЫСТРАЯ ГОНКА"}, {"m\\driver_", "DRIVERS", "ВОДИТЕЛИ"},
        {"m\\option_", "OPTIONS", "НАСТРОЙКИ"}, {"m\\demo_", "DEMO", "ДЕМО"},
        {"m\\reels_", "MOVIES", "РОЛИКИ"}, {"m\\help_", "HELP", "ПОМОЩЬ"},
        {"m\\exit_", "EXIT", "ВЫХОД"},
        // The notice box, the driver profiles, the new game, the closing screen and the reels.
        {"w\\ok1_", "OK", "OK"}, {"d\\ok_", "OK", "OK"}, {"d\\cancel_", "CANCEL", "ОТМЕНА"},
        {"n\\load_", "LOAD GAME", "ЗАГРУЗИТЬ"}, {"n\\new_", "NEW GAME", "НОВАЯ ИГРА"},
        {"n\\cancel_", "CANCEL", "ОТМЕНА"}, {"l\\exit_", "EXIT", "ВЫХОД"}, {"l\\cancel_", "CANCEL", "ОТМЕНА"},
        {"r\\circ_", "CIRCUIT", "КОЛЬЦО"}, {"r\\truck_", "TRUCKS", "ГРУЗОВИКИ"}, {"r\\trial_", "TRIAL", "ТРИАЛ"},
        {"r\\main_", "MAIN MENU", "ГЛАВНОЕ МЕНЮ"},
        // The options and the network screens.
        {"o\\ok_", "OK", "OK"}, {"o\\defaul_", "DEFAULTS", "ПО УМОЛЧАНИЮ"},
        {"c\\change_", "DRIVER", "ВОДИТЕЛЬ"}, {"c\\2main_", "MAIN MENU", "ГЛАВНОЕ МЕНЮ"},
        {"c\\client_", "JOIN", "ПОДКЛЮЧИТЬСЯ"}, {"c\\server_", "HOST", "СОЗДАТЬ"},
        {"s\\start_", "START", "СТАРТ"}, {"s\\cancel_", "CANCEL", "ОТМЕНА"},
        // Radio buttons also have a chosen-and-unfocused picture ("bp").
        {"n\\but0_", "0", "0", true}, {"n\\but1_", "1", "1", true}, {"n\\but2_", "2", "2", true},
        {"n\\but3_", "3", "3", true}, {"n\\but4_", "4", "4", true}, {"n\\but5_", "5", "5", true},
        {"n\\but6_", "6", "6", true}, {"n\\but7_", "7", "7", true},
        {"n\\arcad_", "ARCADE", "АРКАДА", true}, {"n\\simul_", "SIMULATION", "СИМУЛЯТОР", true},
        {"o\\small_", "SMALL", "МАЛЫЙ", true}, {"o\\med_", "MEDIUM", "СРЕДНИЙ", true},
        {"o\\big_", "LARGE", "БОЛЬШОЙ", true}, {"o\\rs320_", "WIDE PICTURE", "ШИРОКИЙ КАДР", true},
        {"o\\rs640_", "FULL FRAME", "ПОЛНЫЙ КАДР", true}, {"o\\rs800_", "ACCELERATED", "УСКОРИТЕЛЬ", true},
        {"o\\keyb_", "KEYBOARD", "КЛАВИАТУРА", true}, {"o\\mouse_", "MOUSE", "МЫШЬ", true},
        {"o\\joyst_", "JOYSTICK", "ДЖОЙСТИК", true},
    };
    return buttons;
}

std::vector<MenuMask> paint_front_end_masks(uint64_t) {
    std::vector<MenuMask> out;
    for (const MenuButton& b : front_end_buttons())
        for (bool english : {false, true}) {
            // A picture button whose name begins with "w" has one set for both languages.
            if (english && !b.radio && b.prefix[0] == 'w') continue;
            const std::string prefix = (english ? "e" : "") + std::string(b.prefix);
            const std::string word = english ? b.english : to_cp1251(b.russian);
            int w = 0, h = 0;
            button_size(b.prefix, w, h);
            out.push_back(button(prefix + "p.msk", word, ButtonState::kNormal, w, h));
            out.push_back(button(prefix + "a.msk", word, ButtonState::kFocused, w, h));
            out.push_back(button(prefix + "b.msk", word, ButtonState::kPressed, w, h));
            if (b.radio) out.push_back(button(prefix + "bp.msk", word, ButtonState::kChosen, w, h));
        }
    out.push_back(word_picture("m\\pause.msk", to_cp1251("ПАУЗА")));
    out.push_back(word_picture("em\\pause.msk", "PAUSE"));
    for (int k = 0; k <= 10; ++k) out.push_back(indicator(k));
    // The summary after a game and the choices of race and truck.
    out.push_back(title_strip("summary.msk", "SUMMARY", "ИТОГИ"));
    out.push_back(title_strip("ch_race.msk", "CHOOSE A RACE", "ВЫБОР ГОНКИ"));
    out.push_back(title_strip("ch_trck.msk", "CHOOSE A TRUCK", "ВЫБОР ГРУЗОВИКА"));
    out.push_back(cursor());
    return out;
}

std::vector<NamedPicture> paint_front_end_backgrounds(uint64_t seed) {
    Picture base(640, 480);
    const Picture view = paint_road_scene(seed + 5, 1);
    // The road view at twice its size below a dark band that carries the screen's title.
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            base.at(x, y) = y < 80 ? mix(rgb(10, 14, 30), rgb(30, 40, 70), y / 80.0) : view.at(x / 2, std::min(199, (y - 80) / 2));
    // The main menu's buttons stand on the left: darkened so that the plates stand out.
    Picture main = base;
    for (int y = 100; y < 480; ++y)
        for (int x = 0; x < 240; ++x) main.at(x, y) = mix(main.at(x, y), rgb(0, 0, 0), 0.45);
    letters(main, "HAULWAY", 6, 10, rgb(250, 210, 60), true);
    // The main menu's background carries no words of a language: both show the same picture.
    std::vector<NamedPicture> out{{"m\\back_mai.txr", main}, {"em\\back_mai.txr", main}};
    // The other screens: the picture darkened, their title in the band.
    for (int y = 80; y < 480; ++y)
        for (int x = 0; x < 640; ++x) base.at(x, y) = mix(base.at(x, y), rgb(0, 0, 0), 0.35);
    for (const MenuBackground& b : front_end_backgrounds())
        for (bool english : {false, true}) {
            Picture p = base;
            letters(p, english ? b.english : to_cp1251(b.russian), 5, 14, rgb(250, 210, 60), true);
            // The drivers' screen asks for the name above its entry (at x 160, y 170).
            if (std::string(b.name) == "d\\back_dri.txr") {
                constexpr int left = 150, top = 146, width = 170, height = 22;
                Picture prompt(width, height);
                for (int y = 0; y < height; ++y)
                    for (int x = 0; x < width; ++x) prompt.at(x, y) = p.at(left + x, top + y);
                letters(prompt, english ? "YOUR NAME:" : to_cp1251("ВАШЕ ИМЯ:"), 2, 2, rgb(250, 210, 60), true);
                for (int y = 0; y < height; ++y)
                    for (int x = 0; x < width; ++x) p.at(left + x, top + y) = prompt.at(x, y);
            }
            out.push_back({(english ? "e" : "") + std::string(b.name), std::move(p)});
        }
    return out;
}

const std::vector<MenuBackground>& front_end_backgrounds() {
    static const std::vector<MenuBackground> backgrounds = {
        {"c\\back_con.txr", "NETWORK", "СЕТЬ"},      {"d\\back_dri.txr", "DRIVERS", "ВОДИТЕЛИ"},
        {"l\\backlast.txr", "GOODBYE", "ДО ВСТРЕЧИ"}, {"n\\back_new.txr", "NEW GAME", "НОВАЯ ИГРА"},
        {"o\\back_opt.txr", "OPTIONS", "НАСТРОЙКИ"}, {"r\\back_ree.txr", "MOVIES", "РОЛИКИ"},
        {"s\\back_net.txr", "SESSION", "ИГРА"},  // short: the buttons stand right of the title
    };
    return backgrounds;
}

}  // namespace worldgen
