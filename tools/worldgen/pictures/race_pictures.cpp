// The race's 2D pictures: the cab panel, steering wheel and gauges, the monitor frame, the
// overlay's icons and notices, the replay panel and the effects' sprites, drawn in true colour
// and masked where nothing is drawn.
#include "tools/worldgen/pictures/race_pictures.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "tools/worldgen/formats/geometry.h"
#include "tools/worldgen/formats/mask_file.h"
#include "tools/worldgen/formats/glyphs.h"
#include "tools/worldgen/formats/random.h"
#include "tools/worldgen/textures/texture_painters.h"

namespace worldgen {

using painters::letters;
using painters::rgb;

namespace {

// Single-byte text in our glyphs with its top-left corner at (x, y), each glyph pixel sx by sy.
void text_at(Canvas& c, const std::string& text, int x, int y, int sx, int sy, Colour ink) {
    for (char ch : text) {
        const Glyph& g = glyph(static_cast<uint8_t>(ch));
        for (int row = 0; row < kGlyphRows; ++row)
            for (int col = 0; col < g.width; ++col)
                if (g.pixel(col, row))
                    for (int j = 0; j < sy; ++j)
                        for (int i = 0; i < sx; ++i) c.put(x + col * sx + i, y + row * sy + j, ink);
        x += (g.width + 1) * sx;
    }
}

int text_width(const std::string& text, int sx) {
    int w = 0;
    for (char ch : text) w += (glyph(static_cast<uint8_t>(ch)).width + 1) * sx;
    return w - sx;
}

Colour shade(Colour c, double s) { return scale(c, s); }

// The grain of the cab's plastic, in eight steps (so that the panels share their few colours).
std::vector<float> plastic_grain(uint64_t seed) {
    ValueNoise grain(seed);
    std::vector<float> out(static_cast<size_t>(kPanelWidth * kPanelHeight));
    for (int y = 0; y < kPanelHeight; ++y)
        for (int x = 0; x < kPanelWidth; ++x)
            out[static_cast<size_t>(y * kPanelWidth + x)] =
                static_cast<float>(0.9 + 0.14 * std::round(8 * grain.fractal(x / 9.0, y / 9.0, 3)) / 8);
    return out;
}

// The cab's inside: the headliner and sun visor along the top, the windscreen pillars on both
// sides, and the dashboard across the bottom with the instrument hood (the gauges and the
// steering wheel are drawn over it).
MenuMask cab_panel(const std::string& name, Colour trim, const std::vector<float>& grain) {
    Canvas c(kPanelWidth, kPanelHeight);
    auto plastic = [&](int x, int y, Colour base) { return shade(base, grain[static_cast<size_t>(y * kPanelWidth + x)]); };
    const Colour liner = rgb(70, 68, 64), dash = rgb(44, 44, 46);
    for (int y = 0; y < kPanelHeight; ++y)
        for (int x = 0; x < kPanelWidth; ++x) {
            const double pillar = 120.0 - 0.12 * y;  // the pillars narrow towards the dashboard
            const double bow = (x - 400) / 400.0, dash_top = 318 + 14 * bow * bow;
            if (y < 36) {
                c.put(x, y, plastic(x, y, y > 31 ? shade(liner, 0.6) : liner));
            } else if (y < 52 && x > 130 && x < 330) {
                c.put(x, y, plastic(x, y, rgb(90, 84, 70)));  // the sun visor
            } else if (y >= dash_top) {
                const bool lip = y < dash_top + 5;
                c.put(x, y, plastic(x, y, lip ? mix(dash, trim, 0.5) : (y > 400 ? shade(dash, 0.7) : dash)));
            } else if (x < pillar || (x >= kPanelLayoutWidth - pillar && x < kPanelLayoutWidth)) {
                const double inside = x < pillar ? pillar - x : x - (kPanelLayoutWidth - pillar);
                c.put(x, y, plastic(x, y, inside < 4 ? shade(trim, 0.6) : trim));
            }
            // Past the right pillar the roof and the dashboard go on round the side window.
        }
    // The instrument hood round the gauges, a dark face with a dial for the revs.
    for (int y = 334; y < 398; ++y)
        for (int x = 160; x < 296; ++x) {
            const bool rim = y < 337 || y >= 395 || x < 163 || x >= 293;
            c.put(x, y, rim ? shade(trim, 0.8) : rgb(16, 18, 22));
        }
    for (int y = 340; y < 376; ++y)
        for (int x = 212; x < 262; ++x) {
            const double dx = x - 237, dy = y - 374;
            const double r = std::hypot(dx, dy);
            if (r < 26) c.put(x, y, r > 24 ? rgb(180, 180, 170) : rgb(30, 32, 36));
        }
    // The driver's make plate on the dashboard's right.
    for (int y = 350; y < 362; ++y)
        for (int x = 560; x < 620; ++x) c.put(x, y, shade(trim, 1.2));
    return c.take(name);
}

// The view to a side: the door's top with its handle along the bottom, and the window's frame;
// one step (2) shows the pillar beside the window, two steps (4) the mirror on its arm.
MenuMask side_view(const std::string& name, bool left, bool far) {
    Canvas c(kPanelWidth, kPanelHeight);
    const Colour door = rgb(60, 62, 70), frame = rgb(34, 34, 38);
    for (int y = 0; y < kPanelHeight; ++y)
        for (int x = 0; x < kPanelWidth; ++x) {
            // Measured from the windscreen's side, on the columns a 640 screen sees; past them
            // (wider windows) the frame's top and the door go on round the open window.
            const int mx = left ? x : kPanelLayoutWidth - 1 - x;
            const bool seen = x < kPanelLayoutWidth;
            const double pillar = far ? 60 : 200;
            if (y < 30) c.put(x, y, frame);
            else if (y >= 350) c.put(x, y, shade(door, y < 356 ? 1.3 : 1.0 - 0.002 * (y - 356)));
            else if (seen && (mx > kPanelLayoutWidth - pillar || (far && mx < 24))) c.put(x, y, frame);
            // The 80 columns left of a 640 screen are frame too: seen only when the panel sways
            // right, and the view's left edge with it.
            else if (x < 80) c.put(x, y, frame);
        }
    if (far)  // the mirror on its arm, seen through the side window
        for (int y = 150; y < 260; ++y)
            for (int x = 0; x < 90; ++x) {
                const int px = left ? 300 + x : kPanelLayoutWidth - 390 + x;
                const bool glass = x > 5 && x < 85 && y > 155 && y < 255;
                c.put(px, y, glass ? rgb(120, 140, 160) : rgb(20, 20, 22));
            }
    // The handle.
    for (int y = 380; y < 388; ++y)
        for (int x = 0; x < 70; ++x) c.put(left ? 420 + x : kPanelLayoutWidth - 490 + x, y, rgb(150, 150, 150));
    return c.take(name);
}

// The steering wheel's frame k (0..38; 19 holds it straight): the rim down to the panel's foot
// with its grips, spokes and the marker at its top, turned 12 degrees a frame, the lower frames
// to the left. The picture's corner goes 115 pixels right of and 325 below the panel's.
MenuMask steering_wheel_mask(const std::string& name, int frame) {
    constexpr int w = 240, h = kPanelHeight - 325;
    constexpr double cx = 120, cy = 170, outer = 110, inner = 97;
    Canvas c(w, h);
    const double turn = (frame - 19) * 12.0 * kPi / 180.0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double dx = x - cx, dy = y - cy, r = std::hypot(dx, dy);
            // The angle from straight up, clockwise, in the wheel's own turned frame.
            double a = std::atan2(dx, -dy) - turn;
            a = std::remainder(a, 2 * kPi);
            if (r >= inner && r < outer) {
                const double across = (r - inner) / (outer - inner);
                Colour rim = shade(rgb(38, 36, 34), 0.7 + 0.6 * std::sin(across * kPi));
                if (std::fabs(a) < 0.06) rim = rgb(200, 40, 30);  // the top marker
                else if (std::fabs(std::fabs(a) - 0.9) < 0.25) rim = shade(rgb(90, 60, 40), 0.7 + 0.6 * std::sin(across * kPi));
                c.put(x, y, rim);
            } else if (r < inner) {
                // Three spokes, at the sides and down, 14 pixels wide.
                for (double spoke : {kPi / 2, -kPi / 2, kPi}) {
                    const double off = std::remainder(a - spoke, 2 * kPi);
                    if (std::fabs(off) < kPi / 2 && std::fabs(r * std::sin(off)) < 7) c.put(x, y, rgb(60, 60, 64));
                }
            }
        }
    return c.take(name);
}

// Digits of the speed (big), of the odometer (small, the last two red).
MenuMask digit(const std::string& name, char d, int w, int h, int sy, Colour ink, Colour back) {
    Canvas c(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) c.put(x, y, back);
    const std::string s(1, d);
    text_at(c, s, (w - text_width(s, 1)) / 2, 1, 1, sy, ink);
    return c.take(name);
}

// The rev counter's needle k of 18 over its dial: from lying left (0) to lying right (17).
MenuMask needle_mask(const std::string& name, int k) {
    constexpr int w = 40, h = 24;
    Canvas c(w, h);
    const double a = kPi * (1.0 - k / 17.0);  // from the left, over the top, to the right
    const double cx = 20, cy = 22;
    for (double t = 0; t < 19; t += 0.25) {
        const int x = static_cast<int>(std::lround(cx + std::cos(a) * t)), y = static_cast<int>(std::lround(cy - std::sin(a) * t));
        c.put(x, y, t > 14 ? rgb(255, 120, 40) : rgb(240, 60, 30));
        c.put(x + 1, y, rgb(240, 60, 30));
    }
    for (int y = 20; y < 24; ++y)
        for (int x = 18; x < 22; ++x) c.put(x, y, rgb(200, 200, 200));
    return c.take(name);
}

// A tell-tale lamp with its letter: the automatic gearbox (green "A") or the parking brake (red "P").
MenuMask tell_tale_mask(const std::string& name, const std::string& letter, Colour lamp) {
    Canvas c(16, 12);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 16; ++x) c.put(x, y, shade(lamp, 0.55));
    text_at(c, letter, (16 - text_width(letter, 1)) / 2, 1, 1, 1, rgb(255, 255, 230));
    return c.take(name);
}

// The TV monitor: a grey casing 172 x 133 round the 160 x 120 picture, which stays open.
MenuMask monitor(const std::string& name) {
    constexpr int w = 172, h = 133;
    Canvas c(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (x >= 12 && y >= 13) continue;  // the picture's place
            const bool bevel = x < 2 || y < 2 || x >= w - 2 || y >= h - 2;
            c.put(x, y, bevel ? rgb(150, 150, 156) : rgb(70, 72, 78));
        }
    // The power lamp.
    for (int y = 4; y < 8; ++y)
        for (int x = 4; x < 8; ++x) c.put(x, y, rgb(60, 220, 60));
    return c.take(name);
}

// The map's icons: a flag (white at the start, red at the finish) and a truck (own yellow,
// others white), each 9 x 9 with a dark edge.
MenuMask flag_icon(const std::string& name, Colour cloth) {
    Canvas c(9, 9);
    for (int y = 0; y < 9; ++y) c.put(1, y, rgb(20, 20, 20));
    for (int y = 0; y < 5; ++y)
        for (int x = 2; x < 9; ++x) c.put(x, y, (x == 8 || y == 0 || y == 4) ? rgb(20, 20, 20) : cloth);
    return c.take(name);
}

MenuMask truck_icon(const std::string& name, Colour paint) {
    Canvas c(9, 9);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x) {
            const double r = std::hypot(x - 4, y - 4);
            if (r <= 4.2) c.put(x, y, r > 3.2 ? rgb(10, 10, 10) : paint);
        }
    return c.take(name);
}

// A notice of the race's messages: a framed plate with its words, in the picture sets' folders
// of each language.
MenuMask notice(const std::string& name, const std::vector<std::string>& lines, Colour plate, uint64_t seed) {
    constexpr int w = 400, h = 150;
    Canvas c(w, h);
    Random random(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool border = x < 4 || y < 4 || x >= w - 4 || y >= h - 4;
            c.put(x, y, border ? rgb(240, 200, 60) : mix(plate, rgb(0, 0, 0), 0.5 * y / h));
        }
    // Stars round the words.
    for (int i = 0; i < 40; ++i) {
        const int x = 8 + static_cast<int>(random.range(0, w - 16)), y = 8 + static_cast<int>(random.range(0, h - 16));
        c.put(x, y, rgb(255, 255, 200));
        c.put(x + 1, y, rgb(255, 230, 120));
    }
    const int px = 3, top = (h - static_cast<int>(lines.size()) * (kGlyphRows + 3) * px) / 2;
    for (size_t i = 0; i < lines.size(); ++i)
        letters(c.picture, lines[i], px, top + static_cast<int>(i) * (kGlyphRows + 3) * px, rgb(255, 240, 160), true);
    return c.take(name);
}

MenuMask pause_word(const std::string& name, const std::string& word) {
    Canvas c(160, 40);
    letters(c.picture, word, 4, 2, rgb(250, 210, 60), true);
    return c.take(name);
}

// Exhaust cloud picture k of a layer: a soft round puff that grows with k, grey smoke or white
// vapour, its edge ragged by the layer.
MenuMask puff(const std::string& name, int k, int layer, bool vapour, uint64_t seed) {
    const int side = 4 + 2 * k;
    Canvas c(side, side);
    ValueNoise n(seed + static_cast<uint64_t>(layer) * 31 + (vapour ? 7 : 0));
    const double half = side / 2.0;
    // The clouds are drawn see-through, and an 8-bit palette blends only its five base colours (black,
    // three greys, white): the puffs are painted in them, darker in the core.
    const Colour smoke[2] = {rgb(64, 64, 64), rgb(128, 128, 128)}, steam[2] = {rgb(255, 255, 255), rgb(172, 172, 172)};
    const Colour* body = vapour ? steam : smoke;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const double r = std::hypot(x + 0.5 - half, y + 0.5 - half) / half;
            const double edge = 0.75 + 0.25 * n.fractal(x * 4.0 / side, y * 4.0 / side, 2);
            if (r < edge) c.put(x, y, body[r < 0.55 * edge ? 0 : 1]);
        }
    return c.take(name);
}

// Rain: streaks falling slantwise over the view (the monitor's own, smaller), and the drops on
// the glass (a splash, then a runner).
MenuMask rain(const std::string& name, int w, int h, int streaks, uint64_t seed, Colour colour) {
    Canvas c(w, h);
    Random random(seed);
    for (int i = 0; i < streaks; ++i) {
        const double x0 = random.range(0, w), y0 = random.range(0, h), len = random.range(6, 14);
        for (double t = 0; t < len; t += 1) {
            const int x = static_cast<int>(x0 + t * 0.25) % w, y = static_cast<int>(y0 + t) % h;
            c.put(x, y, colour);
        }
    }
    return c.take(name);
}

// A drop's pixels are not colours: the glass they are drawn on bends the view behind it sideways
// by each pixel's value (0 leaves it clear), so they are painted in the palette's first entries,
// most in the middle of the drop, and kept as they are at every screen depth.
MenuMask drop(const std::string& name, bool runner, const Palette& palette) {
    const int w = runner ? 6 : 10, h = runner ? 14 : 10;
    Canvas c(w, h);
    auto bend = [&](int k) { const Rgb e = palette[k]; return rgb(e.r, e.g, e.b); };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double r = runner ? std::hypot((x - 2.5) / 2.5, (y - 10.0) / 4.0) : std::hypot(x - 4.5, y - 4.5) / 4.5;
            const bool trail = runner && y < 10 && std::fabs(x - 2.5) < 1.0;
            if (r < 1.0) c.put(x, y, bend(r < 0.4 ? 7 : r < 0.7 ? 5 : 3));
            else if (trail) c.put(x, y, bend(2));
        }
    return c.take(name);
}

// The drops drawn into the 3D cab's windscreen texture: pale water, brightest where the light
// catches its upper side; the runner a drop with the trail it leaves. The texture is stretched
// over the whole windscreen (a texel some four screen pixels wide), so a drop is two texels
// across.
MenuMask glass_drop(const std::string& name, bool runner) {
    const int w = 2, h = runner ? 4 : 2;
    Canvas c(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double cx = (w - 1) / 2.0, cy = runner ? h - 2.0 : (h - 1) / 2.0, r = runner ? 1.2 : 1.0;
            const double d = std::hypot(x - cx, y - cy) / r;
            if (d < 1.0) c.put(x, y, x < cx && y < cy ? rgb(250, 252, 255) : rgb(196, 204, 214));
            else if (runner && y < cy && std::fabs(x - cx) < 0.6) c.put(x, y, rgb(212, 218, 226));
        }
    return c.take(name);
}

// The glare of a light source on the glass, picture k of a run: the sun's disc with its halo
// and rays, then three flare spots growing from picture to picture; the moon's pale disc, then
// its glimmer growing and fading.
MenuMask glare(const std::string& name, bool moon, int k) {
    constexpr int side = 48;
    Canvas c(side, side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const double dx = x + 0.5 - side / 2.0, dy = y + 0.5 - side / 2.0, r = std::hypot(dx, dy);
            if (moon) {
                const double glimmer = k == 0 ? 0.0 : 3.0 * std::sin(kPi * k / 7.0);
                if (r < 12) c.put(x, y, shade(rgb(230, 232, 210), 1.0 - 0.15 * std::fabs(std::sin(x * 0.7) * std::cos(y * 0.5))));
                else if (r < 12 + glimmer) c.put(x, y, rgb(170, 180, 200));
            } else if (k > 0) {
                // A flare spot of the row across the view, drawn see-through: in the palette's
                // blended base colours, white with a grey rim.
                const double radius = 3.0 + 3.0 * k;
                if (r < radius) c.put(x, y, r < radius - 2 ? rgb(255, 255, 255) : rgb(172, 172, 172));
            } else {
                const double ray = std::fabs(std::sin(4 * std::atan2(dy, dx) + 0.2 * k));
                if (r < 9) c.put(x, y, rgb(255, 255, 235));
                else if (r < 13) c.put(x, y, rgb(255, 240, 170));
                else if (r < 17 + 2 * k && ray > 0.92) c.put(x, y, rgb(255, 220, 120));
            }
        }
    return c.take(name);
}

// The exhaust flame's picture: size k of 12, layer j of 4, frame f of 8; a tongue of fire whose
// yellow core shrinks into orange and red towards its ragged edge, flickering from frame to frame.
MenuMask flame(const std::string& name, int k, int j, int f) {
    const int side = 4 + 2 * k;
    Canvas c(side, side);
    const double half = side / 2.0;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const double dx = (x + 0.5 - half) / half, dy = (y + 0.5 - half) / half;
            // Taller than wide, the edge rippled by layer and frame.
            const double r = std::hypot(dx * 1.3, dy * (dy < 0 ? 0.8 : 1.2));
            const double edge = 0.85 + 0.12 * std::sin(5 * std::atan2(dy, dx) + 1.7 * j + 0.9 * f);
            if (r >= edge) continue;
            const double t = r / edge;
            c.put(x, y, t < 0.4 ? rgb(255, 245, 170) : t < 0.75 ? rgb(250, 160, 40) : rgb(200, 60, 20));
        }
    return c.take(name);
}

// The replay panel: a dark console 400 x 70 with two grooves for its buttons, and a button's
// picture, up (0) or pressed and lit (1), showing its symbol.
MenuMask replay_panel(const std::string& name) {
    constexpr int w = 400, h = 70;
    Canvas c(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool rim = x < 2 || y < 2 || x >= w - 2 || y >= h - 2;
            const bool groove = (y == 28 || y == 29) && x > 8 && x < w - 8;
            c.put(x, y, rim ? rgb(150, 150, 160) : groove ? rgb(20, 20, 24) : mix(rgb(60, 62, 70), rgb(30, 30, 36), double(y) / h));
        }
    return c.take(name);
}

MenuMask replay_button(const std::string& name, const std::string& symbol, bool lit) {
    constexpr int w = 20, h = 22;
    Canvas c(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool rim = x == 0 || y == 0 || x == w - 1 || y == h - 1;
            const bool light_edge = lit ? (x == w - 1 || y == h - 1) : (x == 0 || y == 0);
            c.put(x, y, rim ? (light_edge ? rgb(200, 200, 210) : rgb(10, 10, 14)) : (lit ? rgb(70, 110, 70) : rgb(80, 82, 92)));
        }
    text_at(c, symbol, (w - text_width(symbol, 1)) / 2, 6, 1, 1, lit ? rgb(160, 255, 160) : rgb(230, 230, 230));
    return c.take(name);
}

MenuMask led(const std::string& name) {
    Canvas c(8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            if (std::hypot(x - 3.5, y - 3.5) < 3.8) c.put(x, y, std::hypot(x - 2.5, y - 2.5) < 1.5 ? rgb(255, 200, 180) : rgb(230, 30, 20));
    return c.take(name);
}

std::string in(const std::string& folder, const std::string& file) { return folder + "\\" + file; }

std::string two_digits(int k) { return (k < 10 ? "0" : "") + std::to_string(k); }

// The replay panel's buttons by the names the panel forms, with the symbol each shows.
constexpr std::pair<const char*, const char*> kReplayButtons[] = {
    {"off", "X"}, {"res", "R"}, {"jsr", "+"}, {"jsl", "-"}, {"ffr", ">|"}, {"cmm", "TV"}, {"frw", ">"},
    {"cma", "C1"}, {"stp", "||"}, {"cmf", "V"}, {"bck", "<"}, {"cmb", "C0"}, {"fbc", "|<"}};

}  // namespace

std::vector<ResourceItem> race_mask_files(uint64_t seed, const Palette& palette, const std::vector<MakePanel>& makes) {
    // Each picture is written as soon as it is painted, by its name within a picture set; the
    // sets share the pictures, written once under each set's folder.
    std::vector<ResourceItem> cab, gauges, notices[2];
    auto add = [&](std::vector<ResourceItem>& to, MenuMask m) { to.push_back({m.name, mask_file(m.picture, m.covered, palette)}); };
    const Colour trim = rgb(80, 82, 88);
    const std::vector<float> grain = plastic_grain(seed);
    // The cab: the construction panel, the side views and the steering wheel.
    add(cab, cab_panel("m_panel.msk", trim, grain));
    add(cab, side_view("lfase_2.msk", true, false));
    add(cab, side_view("lfase_4.msk", true, true));
    add(cab, side_view("fase_2.msk", false, false));
    add(cab, side_view("fase_4.msk", false, true));
    for (int k = 0; k < kWheelFrames; ++k) add(cab, steering_wheel_mask("m_rul_" + two_digits(k + 1) + ".msk", k));
    // The gauges, the monitor, the map icons and the effects.
    for (int d = 0; d <= 9; ++d) {
        const char ch = static_cast<char>('0' + d);
        add(gauges, digit("big" + std::to_string(d) + ".msk", ch, 10, 20, 2, rgb(250, 250, 240), rgb(16, 18, 22)));
        add(gauges, digit("small" + std::to_string(d) + ".msk", ch, 8, 11, 1, rgb(230, 230, 220), rgb(10, 10, 10)));
        add(gauges, digit("smallr" + std::to_string(d) + ".msk", ch, 8, 11, 1, rgb(250, 70, 50), rgb(10, 10, 10)));
    }
    add(gauges, digit("gear_r.msk", 'R', 14, 14, 1, rgb(250, 80, 60), rgb(16, 18, 22)));
    for (int g = 0; g <= 9; ++g)
        add(gauges, digit("gear" + two_digits(g) + ".msk", g == 0 ? 'N' : static_cast<char>('0' + g), 14, 14, 1,
                          rgb(120, 240, 120), rgb(16, 18, 22)));
    for (int k = 0; k < kNeedleFrames; ++k) add(gauges, needle_mask("rpm" + two_digits(k) + ".msk", k));
    add(gauges, tell_tale_mask("autogear.msk", "A", rgb(40, 200, 60)));
    add(gauges, tell_tale_mask("park.msk", "P", rgb(230, 40, 30)));
    add(gauges, monitor("monitor0.msk"));
    add(gauges, flag_icon("ic_flagw.msk", rgb(250, 250, 250)));
    add(gauges, flag_icon("ic_flagr.msk", rgb(230, 30, 30)));
    add(gauges, truck_icon("ic_trucy.msk", rgb(250, 220, 40)));
    add(gauges, truck_icon("ic_trucw.msk", rgb(240, 240, 240)));
    // The exhaust clouds: 16 growing puffs in each of 4 layers, one after another in the mask
    // table from the named first one.
    for (bool vapour : {false, true})
        for (int i = 0; i < kCloudPictures; ++i)
            add(gauges, puff(std::string(vapour ? "vapor" : "smoke") + std::to_string(154 + i) + ".msk", i % 16, i / 16, vapour, seed));
    // The drops on the glass: a splash, then the runner after it in the mask table.
    for (const MenuMask& m : {drop("drop7.msk", false, palette), drop("drop8.msk", true, palette)})
        gauges.push_back({m.name, mask_file(m.picture, m.covered, palette, true)});
    // The glare: the sun's four pictures, the moon's seven, each run from its named first one.
    for (int k = 0; k < kSunPictures; ++k) add(gauges, glare("sun_" + two_digits(k + 1) + ".msk", false, k));
    for (int k = 0; k < kMoonPictures; ++k) add(gauges, glare("moon_" + two_digits(k + 1) + ".msk", true, k));
    // The exhaust flame: 12 sizes in 4 layers over 8 frames, run from "f0114.msk".
    for (int i = 0; i < kFlamePictures; ++i) add(gauges, flame("f" + std::string(i + 114 < 1000 ? "0" : "") + std::to_string(i + 114) + ".msk", i % 12, (i / 12) % 4, i / 48));
    // The replay panel: its console, its buttons up and lit, the lamp of the button in use and
    // the clock's colon beside the big digits.
    add(gauges, replay_panel("vtrpanel.msk"));
    for (const auto& [button, symbol] : kReplayButtons)
        for (int lit = 0; lit < 2; ++lit) add(gauges, replay_button("vtr" + std::string(button) + std::to_string(lit) + ".msk", symbol, lit));
    add(gauges, led("vtrled1.msk"));
    add(gauges, digit("colon.msk", ':', 10, 20, 2, rgb(250, 250, 240), rgb(16, 18, 22)));
    // The overlay's notices in each language.
    for (int english = 0; english < 2; ++english) {
        add(notices[english], notice("congrat.msk",
                                     english ? std::vector<std::string>{"CONGRATULATIONS!", "$300000 EARNED"}
                                             : std::vector<std::string>{to_cp1251("ПОЗДРАВЛЯЕМ!"), to_cp1251("ЗАРАБОТАНО $300000")},
                                     rgb(30, 60, 140), seed + 21));
        add(notices[english], notice("end_car1.msk",
                                     english ? std::vector<std::string>{"A MILLIONAIRE!", "THE ROAD IS YOURS"}
                                             : std::vector<std::string>{to_cp1251("МИЛЛИОНЕР!"), to_cp1251("ДОРОГА ВАША")},
                                     rgb(120, 30, 30), seed + 22));
    }

    std::vector<ResourceItem> out;
    auto put_set = [&](const std::string& folder, const std::vector<ResourceItem>& items) {
        for (const ResourceItem& item : items) out.push_back({in(folder, item.line), item.data});
    };
    // The cockpit has no 15-bit cab pictures.
    for (const char* set : {"msk", "m16"}) put_set(set, cab);
    for (const MakePanel& make : makes) {
        const Rgb p = palette[make.paint];
        add(out, cab_panel(make.name, mix(trim, rgb(p.r, p.g, p.b), 0.6), grain));
    }
    for (const char* set : kPictureSets) {
        put_set(set, gauges);
        put_set(std::string("e_") + set, notices[1]);
        put_set(std::string("r_") + set, notices[0]);
    }
    // The falling rain is only ever drawn see-through: white, one of the palette's blended base
    // colours, and kept as palette entries, which is what see-through drawing reads at every depth.
    for (const MenuMask& m : {rain("msk\\rain.msk", 1024, 256, 1700, seed + 11, rgb(255, 255, 255)),
                              rain("msk\\rainm.msk", 160, 120, 150, seed + 12, rgb(255, 255, 255))})
        out.push_back({m.name, mask_file(m.picture, m.covered, palette, true)});
    add(out, glass_drop("txr\\glass_1.msk", false));
    add(out, glass_drop("txr\\glass_2.msk", true));
    add(out, pause_word("e_msk\\pause.msk", "PAUSE"));
    add(out, pause_word("r_msk\\pause.msk", to_cp1251("ПАУЗА")));
    return out;
}

}  // namespace worldgen
