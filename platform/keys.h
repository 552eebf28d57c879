// The engine's virtual-key codes: one number for each key, which its input messages, key bindings
// and input scripts carry.
#pragma once

#include <string_view>

namespace platform {

namespace vk {
constexpr int back = 0x08, tab = 0x09, clear = 0x0C, return_ = 0x0D, shift = 0x10, control = 0x11,
              menu = 0x12, pause = 0x13, capital = 0x14, escape = 0x1B, space = 0x20,
              prior = 0x21, next = 0x22, end = 0x23, home = 0x24, left = 0x25, up = 0x26,
              right = 0x27, down = 0x28, snapshot = 0x2C, insert = 0x2D, delete_ = 0x2E,
              lwin = 0x5B, rwin = 0x5C, apps = 0x5D, numpad0 = 0x60, multiply = 0x6A,
              add = 0x6B, separator = 0x6C, subtract = 0x6D, decimal = 0x6E, divide = 0x6F,
              f1 = 0x70, f4 = 0x73, f10 = 0x79, f24 = 0x87, numlock = 0x90, scroll = 0x91,
              oem_1 = 0xBA, oem_plus = 0xBB, oem_comma = 0xBC, oem_minus = 0xBD,
              oem_period = 0xBE, oem_2 = 0xBF, oem_3 = 0xC0, oem_4 = 0xDB, oem_5 = 0xDC,
              oem_6 = 0xDD, oem_7 = 0xDE, oem_102 = 0xE2;
}  // namespace vk

// A key code from its name as the input scripts write it ("F7", "UP", "RETURN", "PAUSE", "A",
// "5", "NUMPAD3"; any letter case); -1 for an unknown name.
int virtual_key_from_name(std::string_view name);

}  // namespace platform
