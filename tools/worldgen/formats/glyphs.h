// Our own bitmap glyph table: printable ASCII, the Cyrillic letters of code page 1251 and the
// game's glyphs 0x80-0x87 (arrows and key pictures).
#pragma once
#include <array>
#include <cstdint>
#include <string>

namespace worldgen {

inline constexpr int kGlyphRows = 9;  // 7 rows above the baseline, 2 below for descenders
inline constexpr int kGlyphMaxWidth = 7;

struct Glyph {
    bool present = false;
    int width = 0;  // advance without the one-pixel gap
    // rows[r] bit (kGlyphMaxWidth - 1 - x) set = pixel x of row r drawn.
    std::array<uint8_t, kGlyphRows> rows{};
    bool pixel(int x, int r) const { return (rows[static_cast<size_t>(r)] >> (kGlyphMaxWidth - 1 - x)) & 1; }
};

// The glyph of a single-byte character code (code page 1251); absent codes are not present.
const Glyph& glyph(uint8_t code);

// Text given in UTF-8 turned into the game's single-byte code page (Cyrillic to 1251); other
// characters become '?'.
std::string to_cp1251(const std::string& utf8);

}  // namespace worldgen
