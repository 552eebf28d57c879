// Conversion of typed text to the game's single-byte code page 1251.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// The code page 1251 byte of a Unicode code point, or -1 when the code page has none.
int unicode_to_cp1251(uint32_t code_point);

// Decodes one UTF-8 sequence at `pos`, advancing it; malformed bytes give U+FFFD.
uint32_t next_utf8(std::string_view text, size_t& pos);

// UTF-8 text to code page 1251; characters outside the code page are left out.
std::string utf8_to_cp1251(std::string_view text);

// Code page 1251 text to UTF-8 (0x98, which the code page lacks, becomes U+FFFD).
std::string cp1251_to_utf8(std::string_view text);

// True when the bytes are well-formed UTF-8.
bool valid_utf8(std::string_view text);

}  // namespace platform
