// Painters of the truck: paint, the cab with its windscreen, the cargo box, wheels and tread.
#include <cmath>

#include "tools/worldgen/formats/geometry.h"
#include "tools/worldgen/textures/texture_painters.h"

namespace worldgen::painters {

Picture paint(uint64_t seed, Colour base) {
    Picture p(kSize, kSize);
    ValueNoise n(seed);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            // Smooth paint with a soft highlight band and faint dirt at the bottom.
            const double v = (y + 0.5) / kSize;
            const double shine = 1.0 + 0.25 * std::exp(-std::pow((v - 0.3) / 0.12, 2));
            const double grime = 1.0 - 0.25 * smoothstep(0.7, 1.0, v) * tnoise(n, x, y, kSize, 8, 3);
            p.at(x, y) = scale(base, shine * grime);
        }
    return p;
}

Picture cab(uint64_t seed) {
    Picture p = paint(seed, rgb(200, 44, 30));
    // Windscreen in the upper half with a reflection streak, a stripe below it.
    for (int y = 6; y < 58; ++y)
        for (int x = 6; x < kSize - 6; ++x) {
            const double t = clamp01((x - y + 40) / 120.0);
            p.at(x, y) = mix(rgb(36, 52, 72), rgb(150, 176, 204), t * t);
        }
    p.fill_rect(0, 70, kSize, 78, rgb(240, 220, 60));
    return p;
}

Picture cargo_box(uint64_t seed) {
    Picture p = paint(seed, rgb(232, 232, 226));
    // Ribs every 16 texels and a bold stripe with the company band.
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; x += 16) p.at(x, y) = scale(p.at(x, y), 0.75);
    p.fill_rect(0, 52, kSize, 76, rgb(30, 70, 170));
    p.fill_rect(0, 48, kSize, 52, rgb(240, 200, 40));
    p.fill_rect(0, 76, kSize, 80, rgb(240, 200, 40));
    return p;
}

Picture tyre(uint64_t) {
    Picture p(kSize, kSize);
    const double c = kSize / 2.0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const double dx = x + 0.5 - c, dy = y + 0.5 - c;
            const double r = std::sqrt(dx * dx + dy * dy) / c;
            const double a = std::atan2(dy, dx);
            Colour col = rgb(24, 24, 26);
            if (r < 0.62) {
                // Steel rim with five holes.
                col = rgb(190, 194, 200);
                const double hole = std::cos(5 * a);
                if (r > 0.22 && r < 0.45 && hole > 0.6) col = rgb(40, 40, 44);
                if (r < 0.12) col = rgb(120, 124, 130);
            } else if (r < 0.66) {
                col = rgb(60, 60, 64);
            } else if (r <= 1.0) {
                col = scale(rgb(34, 34, 36), 0.85 + 0.15 * std::cos(a * 40));
            }
            p.at(x, y) = col;
        }
    return p;
}

Picture tread(uint64_t) {
    Picture p(kSize, kSize);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const bool groove = ((y + (x < kSize / 2 ? 0 : 8)) % 16) < 4 || (x % 32) < 2;
            p.at(x, y) = groove ? rgb(14, 14, 15) : rgb(44, 44, 46);
        }
    return p;
}

Picture instrument_board(Colour trim) {
    Picture p(kSize, kSize);
    p.fill_rect(0, 0, kSize, kSize, rgb(30, 32, 36));
    // The make's paint round the board, two dials with their scales and a row of tell-tales.
    p.fill_rect(0, 0, kSize, 6, trim);
    p.fill_rect(0, kSize - 6, kSize, kSize, trim);
    const double r = 26.0;
    for (double cx : {34.0, 94.0}) {
        const double cy = 56.0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                const double dx = x + 0.5 - cx, dy = y + 0.5 - cy, d = std::sqrt(dx * dx + dy * dy);
                if (d < r) p.at(x, y) = rgb(226, 228, 220);
                if (d >= r && d < r + 2) p.at(x, y) = rgb(160, 164, 170);
                // A tick every 30 degrees over the lower three quarters of the face.
                const double a = std::atan2(dy, dx) * 180.0 / kPi;
                if (d > r - 6 && d < r - 1 && std::fmod(a + 360.0, 30.0) < 4.0 && !(a < -45 && a > -135))
                    p.at(x, y) = rgb(20, 20, 24);
            }
    }
    const Colour lamps[4] = {rgb(40, 200, 60), rgb(230, 190, 40), rgb(220, 40, 30), rgb(40, 110, 230)};
    for (int i = 0; i < 4; ++i) p.fill_rect(36 + i * 16, 96, 44 + i * 16, 104, lamps[i]);
    return p;
}

}  // namespace worldgen::painters
