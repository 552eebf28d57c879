// The menus' shared resources and widget factories: the two fonts, the nine shared looks, the
// pause pictures, picture names by language and mask set, and the makers of buttons, radio and
// toggle buttons and scroll bars that every screen builds its items with.
#pragma once

#include <cstdint>
#include <string>

#include "engine/widgets/widget_controls.h"
#include "engine/widgets/widget_parent.h"

struct ibFont;
struct ibMask;
struct ibImage;
class itScrollBar;
class ScaledMasks;

struct MenuResources {
  ibFont* menuFont = nullptr;   // "menu.fon"
  ibFont* largeFont = nullptr;  // "large.fon"
  ibMask* frontEndPause = nullptr;
  ibMask* pause = nullptr;
  itVisuals looks[9];
};
MenuResources& menu_resources();

// Loads the two fonts (a missing "large.fon" leaves a null font; a missing or damaged "menu.fon"
// ends the program with its message) and frees them.
void load_menu_fonts();
// Ends the program with what is wrong with "menu.fon": absent, or there but no font.
[[noreturn]] void refuse_menu_font();
void free_menu_fonts();
// The race display draws with a fresh copy of "menu.fon" and gives the front end's back when it
// ends. The font keeps its address, so every screen built with it draws with the copy in force;
// without a readable file the front end's goes on serving.
void use_race_menu_font();
void restore_front_end_menu_font();

// The mask names of an item's four looks (normal, focused, pressed or chosen, both). A picture
// button's: the name with "p", "a", "b", "b" and ".msk"; in English with "e" in front unless the
// name begins with "w".
struct ButtonNames {
  std::string look[4];
};
ButtonNames picture_button_names(const char* name, bool english);
// A radio button's four: "p", "a", "bp", "b"; in English always with "e" in front.
ButtonNames radio_button_names(const char* name, bool english);
// An in-race button's (folder of the language and mask set): "%s\%sp/a/b.msk".
ButtonNames menu_button_names(const char* name, bool english, int maskSet);
// A toggle's four: "%s\%s1/3/2/4.msk".
ButtonNames toggle_button_names(const char* name, bool english, int maskSet);
// The language folder of a mask set: "e_msk", "r_m16", ...
std::string language_mask_folder(bool english, int maskSet);

ibMask* find_menu_mask(const std::string& name);
ibImage* find_menu_texture(const std::string& name);

// A full-window background item's rectangle (window size less half the frame).
void fit_to_screen(itItem& item);

// Text looks 0..3 from the templates 1, 0, 3, 2 (as a text radio button has them).
void set_text_looks(itItem& item);
// A framed button that shows its text in the text looks.
itButton* make_text_button(const char* text, int id);
itButton* make_picture_button(const char* name, int id);
itButton* place_picture_button(const char* name, int id, int x, int y);
itButton* make_menu_button(const char* label, const char* name, int id);
// A row (or column) of picture buttons made no wider than `width` where it is wider: each
// button's pictures taken scaled from `copies`, the buttons laid out again with the gap. The race's
// screens are built for 640 x 480, and their 240-pixel buttons side by side leave a 320- or
// 400-pixel window.
void fit_button_group(itParent* group, int width, bool row, int gap, ScaledMasks& copies);
itRButton* make_radio_button(const char* name, int id, int x, int y, bool chosen);
itRButton* make_text_radio_button(const char* text, int id);
itCButton* make_toggle_button(const char* label, const char* name, int id, bool on);
itScrollBar* make_scroll_bar(const char* text, int16_t* value, int id);
// A list of names at (x, y), width wide and height high, with its scroll bar.
class itListBox;
itListBox* make_list_box(int x, int y, int width, int height);
