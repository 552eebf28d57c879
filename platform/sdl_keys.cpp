// The key table: SDL scancodes to virtual-key codes.
#include "platform/sdl_keys.h"

#include "platform/keys.h"

namespace platform::detail {
namespace {

// Turns an SDL scancode into the engine's virtual-key code in two stages. Letters, digits,
// function keys and keypad digits sit in consecutive scancode runs, so virtual_key_from_scancode
// computes their codes by offset; the remaining keys are looked up in a constant table of pairs.
// No state is kept, so the result depends on the scancode alone.
struct KeyPair {
  SDL_Scancode scancode;
  int vk;
};

// Several scancodes may share one code: both Shift keys give vk::shift, and Return and keypad
// Enter both give vk::return_, so a caller cannot tell them apart from the result.
constexpr KeyPair table[] = {
    {SDL_SCANCODE_BACKSPACE, vk::back},    {SDL_SCANCODE_TAB, vk::tab},
    {SDL_SCANCODE_CLEAR, vk::clear},       {SDL_SCANCODE_RETURN, vk::return_},
    {SDL_SCANCODE_KP_ENTER, vk::return_},  {SDL_SCANCODE_LSHIFT, vk::shift},
    {SDL_SCANCODE_RSHIFT, vk::shift},      {SDL_SCANCODE_LCTRL, vk::control},
    {SDL_SCANCODE_RCTRL, vk::control},     {SDL_SCANCODE_LALT, vk::menu},
    {SDL_SCANCODE_RALT, vk::menu},         {SDL_SCANCODE_PAUSE, vk::pause},
    {SDL_SCANCODE_CAPSLOCK, vk::capital},  {SDL_SCANCODE_ESCAPE, vk::escape},
    {SDL_SCANCODE_SPACE, vk::space},       {SDL_SCANCODE_PAGEUP, vk::prior},
    {SDL_SCANCODE_PAGEDOWN, vk::next},     {SDL_SCANCODE_END, vk::end},
    {SDL_SCANCODE_HOME, vk::home},         {SDL_SCANCODE_LEFT, vk::left},
    {SDL_SCANCODE_UP, vk::up},             {SDL_SCANCODE_RIGHT, vk::right},
    {SDL_SCANCODE_DOWN, vk::down},         {SDL_SCANCODE_PRINTSCREEN, vk::snapshot},
    {SDL_SCANCODE_INSERT, vk::insert},     {SDL_SCANCODE_DELETE, vk::delete_},
    {SDL_SCANCODE_LGUI, vk::lwin},         {SDL_SCANCODE_RGUI, vk::rwin},
    {SDL_SCANCODE_APPLICATION, vk::apps},  {SDL_SCANCODE_KP_MULTIPLY, vk::multiply},
    {SDL_SCANCODE_KP_PLUS, vk::add},       {SDL_SCANCODE_KP_MINUS, vk::subtract},
    {SDL_SCANCODE_KP_PERIOD, vk::decimal}, {SDL_SCANCODE_KP_DIVIDE, vk::divide},
    {SDL_SCANCODE_NUMLOCKCLEAR, vk::numlock}, {SDL_SCANCODE_SCROLLLOCK, vk::scroll},
    {SDL_SCANCODE_SEMICOLON, vk::oem_1},   {SDL_SCANCODE_EQUALS, vk::oem_plus},
    {SDL_SCANCODE_COMMA, vk::oem_comma},   {SDL_SCANCODE_MINUS, vk::oem_minus},
    {SDL_SCANCODE_PERIOD, vk::oem_period}, {SDL_SCANCODE_SLASH, vk::oem_2},
    {SDL_SCANCODE_GRAVE, vk::oem_3},       {SDL_SCANCODE_LEFTBRACKET, vk::oem_4},
    {SDL_SCANCODE_BACKSLASH, vk::oem_5},   {SDL_SCANCODE_RIGHTBRACKET, vk::oem_6},
    {SDL_SCANCODE_APOSTROPHE, vk::oem_7},  {SDL_SCANCODE_NONUSBACKSLASH, vk::oem_102},
};

}  // namespace

int virtual_key_from_scancode(SDL_Scancode code) {
  if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z) return 'A' + (code - SDL_SCANCODE_A);
  // SDL orders the digit row 1 to 9 and then 0, so 0 needs its own test below; SDL_SCANCODE_4 is
  // three past SDL_SCANCODE_1 and gives '4'.
  if (code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_9) return '1' + (code - SDL_SCANCODE_1);
  if (code == SDL_SCANCODE_0) return '0';
  if (code >= SDL_SCANCODE_F1 && code <= SDL_SCANCODE_F12) return vk::f1 + (code - SDL_SCANCODE_F1);
  // F13 to F24 are a separate scancode run from F1 to F12, hence the added 12: F14 gives vk::f1 +
  // 13.
  if (code >= SDL_SCANCODE_F13 && code <= SDL_SCANCODE_F24) return vk::f1 + 12 + (code - SDL_SCANCODE_F13);
  // The run starts at 1, hence the added 1: keypad 5 gives vk::numpad0 + 1 + 4.
  if (code >= SDL_SCANCODE_KP_1 && code <= SDL_SCANCODE_KP_9) return vk::numpad0 + 1 + (code - SDL_SCANCODE_KP_1);
  if (code == SDL_SCANCODE_KP_0) return vk::numpad0;
  for (const KeyPair& k : table)
    if (k.scancode == code) return k.vk;
  return 0;
}

}  // namespace platform::detail
