// The closing screen and the key card.
#include "menus/exit_menu.h"

#include <algorithm>

#include "engine/sys_appl.h"
#include "engine/widgets/widget_paint.h"
#include "menus/main_menu.h"
#include "menus/menu_looks.h"
#include "menus/options_menu.h"
#include "race/game_text.h"
#include "race/cockpit/key_state.h"
#include "race/game_settings.h"

namespace {

// The closing screen and the two key screens build their widgets once in the constructor, then
// react to the codes these send. The closing screen and the help screen paint their text in
// redraw, after the base class has drawn, while the key card holds its text as label widgets.
// Leaving the game only raises a flag on the system application; the other exits switch back to
// the main menu.
constexpr const char* kVersionLine = "        v 1.0";

const char* const kCreditsEnglish[] = {
    "Haulway: trucks, cargo and five routes",
    "Built on its own engine and its own generated world",
    "Thanks for driving",
};
// In code page 1251.
const char* const kCreditsRussian[] = {
    "Haulway: \343\360\363\347\356\342\350\352\350, \343\360\363\347\373 \350 \357\377\362\374 \362\360\340\361\361",
    "\315\340 \361\342\356\345\354 \344\342\350\346\352\345 \350 \361\342\356\345\354 \354\350\360\345",
    "\321\357\340\361\350\341\356 \347\340 \350\343\360\363",
};

struct KeyRow {
  const char* action;
  const char* key;
};
const KeyRow kKeyCard[] = {
    {"Accelerate            ", "<Up>                   - "},
    {"Brake                 ", "<Down>                 - "},
    {"Turn                  ", "<Left>,<Right>         - "},
    {"Change Gear Up        ", "<A>                    - "},
    {"Change Gear Down      ", "<Z>                    - "},
    {"Switch   Camera On/Off", "<M>                    - "},
    {"Choose   Camera       ", "<C>                    - "},
    {"Rear Camera           ", "<N>                    - "},
    {"TV Director           ", "<U>                    - "},
    {"Recover and Continue  ", "<0>                    - "},
    {"Horn                  ", "<H>                    - "},
    {"Wipers                ", "<W>                    - "},
    {"Cockpit Toggle        ", "<V>                    - "},
    {"Left  View            ", " <                     - "},
    {"Right View            ", " >                     - "},
    {"Chase Camera Control  ", "<Home><End><Del><PgDn> - "},
};

// The looks are copied into the label, so the new text colour stays out of the shared menu looks.
itStText* card_label(const char* text) {
  auto* t = new itStText(text, kStyleTextLeft);
  t->looks[0] = t->looks[1] = t->looks[2] = t->looks[3] = menu_resources().looks[5];
  for (itVisuals& l : t->looks) l.textColour = 4;  // the light text of the closing screen, readable on the picture
  t->layout();
  return t;
}

}  // namespace

// Fills the first four entries and returns 4; the rest of the array stays unset, so callers must
// stop at the returned count.
int exit_menu_lines(bool english, const char* lines[12]) {
  int n = 0;
  lines[n++] = kVersionLine;
  for (const char* line : english ? kCreditsEnglish : kCreditsRussian) lines[n++] = line;
  return n;
}

ExitMenu::ExitMenu() {
  set_cursor();
  set_background("l\\backlast.txr");
  auto* outer = new itMenu("MENU");
  auto* inner = new itMenu("MENU");
  inner->add(place_picture_button("l\\cancel_", 2, 28, 384));
  inner->add(place_picture_button("l\\exit_", 1, 495, 384));
  outer->add(inner);
  fit_to_screen(*outer);
  add(outer);
}

void ExitMenu::redraw(ibSurface* surface) {
  MenuScreen::redraw(surface);
  const char* lines[12];
  const int n = exit_menu_lines(is_english(), lines);
  ibFont* font = menu_resources().menuFont;
  for (int i = 0; i < n; ++i) {
    // Lines climb from the bottom: the version line is at 233, the last credit at 179.
    const int y = 233 - 18 * i;
    const int w = it_text_width(font, lines[i]);
    // Centres the line between 38 and 590: a width of 200 gives x = 214. A line wider than 552
    // would start left of the margin, so it is held at 38 and limited to the space up to 590.
    const int x = 38 + std::max(0, (590 - 38 - w) / 2);
    it_paint().draw_text_limited(surface, x, y, 590 - x, font, lines[i], 4);
  }
}

void ExitMenu::on_event(int code) {
  if (code == 1) {
    if (vrSysAppl* app = sys_appl()) app->exitRequested = 1;
  } else if (code == 2 || code == 27) {
    switch_screen(this, menu_screens().mainMenu);
  }
}

HelpMenu::HelpMenu() {
  auto* outer = new itMenu("MENU");
  auto* row = new itMenu("MENU");
  auto* keys = new itMenu("MENU");
  auto* actions = new itMenu("MENU");
  // One loop feeds both columns, and both get the same gap below, so each action stays level with
  // its key.
  for (const KeyRow& r : kKeyCard) {
    keys->add(card_label(r.key));
    actions->add(card_label(r.action));
  }
  // The rows overlap by 5 pixels in a tall font; the menu font is short, so they only touch.
  const int gap = it_font_height(menu_resources().menuFont) >= 16 ? -5 : 1;
  keys->layoutColumn(gap);
  actions->layoutColumn(gap);
  row->add(actions);
  row->add(keys);
  row->layoutRow(4);
  outer->add(make_text_button("OK", 1));
  outer->add(row);
  outer->layoutColumn(30);
  // The height is known only after the column is laid out. The card is then centred vertically:
  // 400 high on a 480 screen puts its top at 40.
  const int h = outer->y1 - outer->y0;
  vrSysAppl* app = sys_appl();
  const int screenH = app ? app->yres : 480;
  outer->moveBy(150 - outer->x0, (screenH - h) / 2 - outer->y0);
  add(outer);
  setFocus(outer);
}

void HelpMenu::on_event(int code) {
  if (code == 1 || code == 27) switch_screen(this, menu_screens().mainMenu);
}

std::vector<HelpRow> help_rows(const MenuBindings& b) {
  // Keeps the index within the three code tables: -1 reads the keyboard's, 7 the joystick's.
  const int device = std::clamp(int(b.device), 0, 2);
  std::vector<HelpRow> rows;
  // The row's action picks the binding, so the display order need not follow the action numbers.
  for (const BindingRow& r : kBindingRows) rows.push_back({game_text(r.text), input_code_name(b.codes[r.action].code[device])});
  return rows;
}

HelpFileMenu::HelpFileMenu() {
  set_cursor();
  // The main menu's picture carries no words of a language.
  set_background("m\\back_mai.txr");
  auto* outer = new itMenu("MENU");
  outer->add(make_text_button("OK", 1));
  outer->layout();
  outer->moveBy(290 - outer->x0, 440 - outer->y0);
  add(outer);
  setFocus(outer);
}

void HelpFileMenu::redraw(ibSurface* surface) {
  MenuScreen::redraw(surface);
  ibFont* font = menu_resources().menuFont;
  if (!font) return;
  // Built anew at each redraw, so a changed binding or device shows without making the screen
  // again.
  const std::vector<HelpRow> rows = help_rows(menu_bindings());
  // A font 10 high gives a step of 14; a very small one still gets 12.
  const int line = std::max(12, it_font_height(font) + 4);
  for (size_t i = 0; i < rows.size(); ++i) {
    // Seventeen rows fill a column, then the next starts 195 to the right. Row 20 lands in column
    // 1 at x = 445, three steps below the top.
    const int column = int(i) / 17, x = 250 + 195 * column, y = 110 + line * (int(i) % 17);
    it_paint().draw_text(surface, x, y, font, rows[i].action, 4);
    it_paint().draw_text(surface, x + 130, y, font, rows[i].key.c_str(), 5);
  }
}

void HelpFileMenu::on_event(int code) {
  if (code == 1 || code == 27) switch_screen(this, menu_screens().mainMenu);
}
