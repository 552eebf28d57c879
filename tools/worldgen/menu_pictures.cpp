// The front end's pictures: plates with our glyphs for words, drawn in true colour and masked
// where nothing is drawn.
#include "tools/worldgen/menu_pictures.h"

#include <algorithm>

#include "tools/worldgen/glyphs.h"
#include "tools/worldgen/texture_painters.h"

namespace worldgen {

using painters::letters;
using painters::rgb;

namespace {

// A picture that starts out uncovered; whatever is drawn on it becomes covered.
struct Canvas {
    Picture picture;
    explicit Canvas(int w, int h) : picture(w, h) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) picture.at(x, y) = kClear;
    }
    MenuMask take(std::string name) {
        std::vector<bool> covered(static_cast<size_t>(picture.width() * picture.height()));
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const Colour& c = picture.at(x, y);
                covered[static_cast<size_t>(y * picture.width() + x)] = c.r != kClear.r || c.g != kClear.g || c.b != kClear.b;
            }
        return {std::move(name), std::move(picture), std::move(covered)};
    }
    static constexpr Colour kClear{-1, -1, -1};
};

enum class ButtonState { kNormal, kFocused, kPressed };

// A rounded plate with its word centred: dark blue normally, lit when focused, pushed in when
// pressed.
MenuMask button(const std::string& name, const std::string& word, ButtonState state) {
    constexpr int w = 220, h = 32, corner = 6;
    Canvas c(w, h);
    const Colour face = state == ButtonState::kFocused   ? rgb(60, 110, 200)
                        : state == ButtonState::kPressed ? rgb(24, 44, 90)
                                                         : rgb(36, 64, 130);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int dx = std::max({corner - x, x - (w - 1 - corner), 0}), dy = std::max({corner - y, y - (h - 1 - corner), 0});
            if (dx * dx + dy * dy > corner * corner) continue;
            const bool rim = x < 2 || y < 2 || x >= w - 2 || y >= h - 2 || dx * dx + dy * dy > (corner - 2) * (corner - 2);
            const bool lit_rim = (state == ButtonState::kPressed) ? (x >= w / 2 || y >= h / 2) : (x < w / 2 || y < h / 2);
            c.picture.at(x, y) = rim ? (lit_rim ? rgb(170, 190, 230) : rgb(10, 16, 40)) : mix(face, rgb(0, 0, 0), 0.25 * y / h);
        }
    const Colour ink = state == ButtonState::kFocused ? rgb(255, 230, 90) : rgb(235, 235, 228);
    letters(c.picture, word, 2, state == ButtonState::kPressed ? 8 : 7, ink, true);
    return c.take(name);
}

MenuMask word_picture(const std::string& name, const std::string& word) {
    Canvas c(160, 40);
    letters(c.picture, word, 4, 2, rgb(250, 210, 60), true);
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

const std::vector<MenuButton>& main_menu_buttons() {
    static const std::vector<MenuButton> buttons = {
        {"m\\game_", "NEW GAME", "НОВАЯ ИГРА"},   {"m\\connec_", "NETWORK", "СЕТЬ"},
        {"m\\quick_", "QUICK RACE", "БЫСТРАЯ ГОНКА"}, {"m\\driver_", "DRIVERS", "ВОДИТЕЛИ"},
        {"m\\option_", "OPTIONS", "НАСТРОЙКИ"},   {"m\\demo_", "DEMO", "ДЕМО"},
        {"m\\reels_", "MOVIES", "РОЛИКИ"},        {"m\\help_", "HELP", "ПОМОЩЬ"},
        {"m\\exit_", "EXIT", "ВЫХОД"},
    };
    return buttons;
}

std::vector<MenuMask> paint_front_end_masks(uint64_t) {
    std::vector<MenuMask> out;
    for (const MenuButton& b : main_menu_buttons())
        for (bool english : {false, true}) {
            const std::string prefix = (english ? "e" : "") + std::string(b.prefix);
            const std::string word = english ? b.english : to_cp1251(b.russian);
            out.push_back(button(prefix + "p.msk", word, ButtonState::kNormal));
            out.push_back(button(prefix + "a.msk", word, ButtonState::kFocused));
            out.push_back(button(prefix + "b.msk", word, ButtonState::kPressed));
        }
    out.push_back(word_picture("m\\pause.msk", to_cp1251("ПАУЗА")));
    out.push_back(word_picture("em\\pause.msk", "PAUSE"));
    for (int k = 0; k <= 10; ++k) out.push_back(indicator(k));
    out.push_back(cursor());
    return out;
}

std::vector<NamedPicture> paint_front_end_backgrounds(uint64_t seed) {
    Picture p(640, 480);
    const Picture view = paint_road_scene(seed + 5, 1);
    // The road view at twice its size below a dark band that carries the game's name.
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            p.at(x, y) = y < 80 ? mix(rgb(10, 14, 30), rgb(30, 40, 70), y / 80.0) : view.at(x / 2, std::min(199, (y - 80) / 2));
    letters(p, "HAULWAY", 6, 10, rgb(250, 210, 60), true);
    // The buttons' column stands on the left: darkened so that the plates stand out.
    for (int y = 100; y < 480; ++y)
        for (int x = 0; x < 240; ++x) p.at(x, y) = mix(p.at(x, y), rgb(0, 0, 0), 0.45);
    // The main menu's background carries no words, so both languages show the same picture.
    return {{"m\\back_mai.txr", p}, {"em\\back_mai.txr", p}};
}

}  // namespace worldgen
