// The driver's control bindings as the menus keep them: three tables of 35 codes (keyboard,
// mouse, joystick), their defaults, the profile's binding block, and their use in the game's
// input state.
#pragma once

#include <cstdint>

#include "race/career/profile_file.h"

constexpr int kInputCodes = 276;  // key-state entries and the mouse and joystick pseudo-keys
constexpr int kFirstAxisCode = 264;

struct MenuBindings {
  BindingCodes codes[kBindingWords];  // code[0] keyboard, code[1] mouse, code[2] joystick
  int32_t device = 0;                 // the control device: 0 keyboard, 1 mouse, 2 joystick
};
MenuBindings& menu_bindings();

// The defaults: the keyboard table from the game's key table, the mouse and joystick tables copies
// of it but for their first four actions.
void init_default_bindings(MenuBindings& b);
// The chosen device's table into the game's input state.
void apply_bindings(const MenuBindings& b);
// The current driver's block into the tables (kept when the profile has none), then applied.
void load_key_bindings();
// The tables into the current driver's block (only a profile that holds one), then applied.
void save_key_bindings();
