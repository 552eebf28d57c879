// The start grid, which hands out starting poses one after another from an origin pose, and the
// walk over the scene's animated-object nodes ("anmobj" and a seven-digit id).
#pragma once

#include <cstdint>

#include "engine/math.h"

class vrNode;

constexpr int kGridStaggered = 4;

struct StartGrid {
  T_Matrix origin;  // pose of slot 0
  int32_t next = 0;
  int32_t layout = 0;
  float rowSpacing = 15.0f;
  float sideOffset = 10.0f;

  void init(int layout_, const T_Matrix& origin_, float rowSpacing_, float sideOffset_);
  // The pose of slot `next`, then the next slot.
  T_Matrix& next_pose(T_Matrix& out);
  T_Matrix& place(T_Matrix& out, int slot);
};

// The one start grid of the program.
StartGrid& start_grid();

// An animated object's id split into its parts.
struct AnmobjId {
  int32_t id = 0;
  int32_t cls = 0;      // 2: trash box
  int32_t subtype = 0;  // kind - 1 of the id's digits
  int32_t index = 0;
};
AnmobjId split_anmobj_id(int32_t id);
// The id of a name "anmobj" + seven digits; false when the seven characters are not all digits.
bool parse_anmobj_name(const char* name, int32_t& id);

// The next animated-object node of the name registry: a negative cursor starts a new walk; on
// return the cursor holds the node's id. Null at the end. A node of another type or a name
// without its seven digits is an internal error.
vrNode* next_anmobj(int32_t& cursor);
