// The town's shop information board: while the truck stands at a truck, upgrade or goods stand,
// the town's zones set the board and it shows that item's catalogue data in the top-left corner
// for that one frame.
#pragma once

#include <cstdint>

struct ibSurface;
struct ibFont;
struct itRect;

struct ShopBoard {
  int32_t boardCode = -1;  // 777 truck, 888 upgrade, 999 goods, else nothing
  int32_t boardIndex = 0;
  int32_t chosenGood[7] = {};  // per goods category, the good on offer (0..3)
};

// The town's board while the town exists, null otherwise.
ShopBoard*& shop_board();

// The rows a board shows (label text, value); the count (0 for nothing to show).
struct BoardRow {
  int label;
  char value[48];
};
int shop_board_rows(const ShopBoard& board, BoardRow rows[5], char name[48]);
// The outer box of the board the town set for this frame; false when it shows nothing.
bool shop_board_box(itRect& box);
// Draws the board when one is set and clears its code.
void draw_shop_board(ibSurface* surface, const ibFont* font);
