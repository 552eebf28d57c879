// The shop information board.
#include "race/cockpit/shop_board.h"

#include <cstdio>
#include <string>

#include "display/text.h"
#include "race/career/catalogue.h"
#include "race/game_text.h"
#include "race/cockpit/panel_look.h"

namespace {

constexpr int32_t kTruckBoard = 777, kUpgradeBoard = 888, kGoodsBoard = 999;

// A value with its unit as the language's text writes it ("%.2f" and the unit around it).
void unit_value(char* out, size_t size, int text, double value) {
  // The text is searched as plain characters and is not used as a format, so other percent signs
  // in it stay as they are.
  const std::string pattern = game_text(text);
  const size_t at = pattern.find("%.2f");
  char number[32];
  std::snprintf(number, sizeof number, "%.2f", value);
  // The four characters of the mark are replaced by the number: 12.5 in "%.2f t" gives "12.50 t".
  // A text without the mark follows the number directly.
  const std::string shown =
      at == std::string::npos ? std::string(number) + pattern : pattern.substr(0, at) + number + pattern.substr(at + 4);
  std::snprintf(out, size, "%s", shown.c_str());
}

}  // namespace

ShopBoard*& shop_board() {
  static ShopBoard* board = nullptr;
  return board;
}

// Picks the catalogue record by the board's code and fills rows from the top; rows past the
// returned count stay unset, so callers must stop there. The name is emptied first and filled by
// the upgrade branch alone. An unknown code or a missing record gives 0.
int shop_board_rows(const ShopBoard& b, BoardRow rows[5], char name[48]) {
  const Catalogue* c = shop_catalogue();
  name[0] = 0;
  if (!c) return 0;
  if (b.boardCode == kTruckBoard) {
    const TruckRecord* t = c->truck(b.boardIndex);
    if (!t) return 0;
    rows[0] = {84, {}};
    std::snprintf(rows[0].value, sizeof rows[0].value, "%s", t->code.c_str());
    rows[1] = {85, {}};
    std::snprintf(rows[1].value, sizeof rows[1].value, "$%d", t->price);
    rows[2] = {86, {}};
    unit_value(rows[2].value, sizeof rows[2].value, 87, t->power);
    rows[3] = {88, {}};
    unit_value(rows[3].value, sizeof rows[3].value, 89, t->capacity);
    rows[4] = {90, {}};
    std::snprintf(rows[4].value, sizeof rows[4].value, "%s", t->make.c_str());
    return 5;
  }
  if (b.boardCode == kUpgradeBoard) {
    const UpgradeRecord* u = c->upgrade(b.boardIndex);
    if (!u) return 0;
    rows[0] = {91, {}};
    std::snprintf(rows[0].value, sizeof rows[0].value, "%s", u->code.c_str());
    rows[1] = {92, {}};
    std::snprintf(rows[1].value, sizeof rows[1].value, "$%d", u->price);
    std::snprintf(name, 48, "%s", u->name.c_str());
    return 2;
  }
  if (b.boardCode == kGoodsBoard) {
    if (b.boardIndex < 0 || b.boardIndex > 6) return 0;
    const int chosen = b.chosenGood[b.boardIndex];
    // Each category holds four consecutive goods, so category 2 with choice 3 reads good 11. The
    // range check keeps a bad choice from reaching a neighbouring category's goods.
    const GoodsRecord* g = chosen >= 0 && chosen < 4 ? c->good(4 * b.boardIndex + chosen) : nullptr;
    if (!g) return 0;
    rows[0] = {93, {}};
    std::snprintf(rows[0].value, sizeof rows[0].value, "%s", g->name.c_str());
    rows[1] = {94, {}};
    std::snprintf(rows[1].value, sizeof rows[1].value, "$%d", g->price);
    rows[2] = {95, {}};
    unit_value(rows[2].value, sizeof rows[2].value, 96, g->weight);
    rows[3] = {97, {}};
    unit_value(rows[3].value, sizeof rows[3].value, 98, g->volume);
    rows[4] = {99, {}};
    // Shows the share not resisted, cut to a whole number: a resistance of 0.25 gives 75%.
    std::snprintf(rows[4].value, sizeof rows[4].value, "%d%%", int((1.0 - g->damageResistance) * 100));
    return 5;
  }
  return 0;
}

namespace {

itRect board_box(int32_t code) {
  return itRect{10, 25, code == kGoodsBoard ? 260 : 210, code == kUpgradeBoard ? 90 : 125};
}

}  // namespace

// Reads the board without clearing it, so it must be asked before draw_shop_board in a frame;
// afterwards the code is -1 and the answer is false.
bool shop_board_box(itRect& box) {
  const ShopBoard* board = shop_board();
  if (!board) return false;
  BoardRow rows[5];
  char name[48];
  if (!shop_board_rows(*board, rows, name)) return false;
  box = board_box(board->boardCode);
  return true;
}

void draw_shop_board(ibSurface* surface, const ibFont* font) {
  ShopBoard* board = shop_board();
  if (!board) return;
  BoardRow rows[5];
  char name[48];
  const int n = shop_board_rows(*board, rows, name);
  // Rows and code are taken before the reset below, since the box and the value column still
  // depend on the code.
  const int32_t code = board->boardCode;
  board->boardCode = -1;  // shown for the frames the zones set it in only
  if (!n || !surface) return;
  const itRect box = board_box(code);
  draw_panel_box(surface, box, 0);
  draw_panel_box(surface, itRect{box.x0 + 5, box.y0 + 5, box.x1 - 5, box.y1 - 5}, 1);
  if (!font) return;
  const int valueX = code == kTruckBoard ? 135 : 140;
  for (int i = 0; i < n; ++i) {
    draw_text(surface, 30, 50 + 15 * i, font, game_text(rows[i].label), colour_label);
    draw_text(surface, valueX, 50 + 15 * i, font, rows[i].value, colour_value);
  }
  // Only an upgrade has a name; its two rows stand at 50 and 65, so the name takes the free third
  // place at 80.
  if (name[0]) draw_text(surface, 30, 80, font, name, colour_title);
}
