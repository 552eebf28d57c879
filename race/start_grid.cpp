// The start grid's staggered file of poses and the walk over the animated-object nodes.
#include "race/start_grid.h"

#include <cstring>

#include "engine/diagnostics.h"
#include "engine/name_registry.h"
#include "scene/node.h"

namespace {
constexpr char kAnmobj[] = "anmobj";
constexpr int kAnmobjLength = 6;
}  // namespace

StartGrid& start_grid() {
  static StartGrid grid;
  return grid;
}

void StartGrid::init(int layout_, const T_Matrix& origin_, float rowSpacing_, float sideOffset_) {
  layout = layout_;
  origin = origin_;
  rowSpacing = rowSpacing_;
  sideOffset = sideOffset_;
  next = 0;
}

T_Matrix& StartGrid::next_pose(T_Matrix& out) {
  const int k = next;
  // Slot k stands k rows behind the origin along its own Y axis, every odd slot to the side.
  const T_Vector offset(float(k % 2) * sideOffset, -float(k) * rowSpacing, 0.0f);
  const T_Vector placed = origin.row[0] * offset.x + origin.row[1] * offset.y + origin.row[2] * offset.z +
                          origin.row[3];
  out = origin;
  out.row[3] = placed;
  ++next;
  return out;
}

T_Matrix& StartGrid::place(T_Matrix& out, int slot) {
  next = slot;
  return next_pose(out);
}

AnmobjId split_anmobj_id(int32_t id) {
  AnmobjId a;
  a.id = id;
  a.cls = id / 100000;
  a.subtype = (id % 100000) / 1000 - 1;
  a.index = id % 1000;
  return a;
}

bool parse_anmobj_name(const char* name, int32_t& id) {
  if (!name || std::strncmp(name, kAnmobj, kAnmobjLength) != 0) return false;
  int32_t value = 0;
  for (int i = 0; i < 7; ++i) {
    const char c = name[kAnmobjLength + i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  id = value;
  return true;
}

vrNode* next_anmobj(int32_t& cursor) {
  // Nodes only: a picture or sound that carries the prefix is no animated object.
  void* found = cursor < 0 ? registryFirst(kAnmobj, kAnmobjLength, NameKind::node) : registryNext(kAnmobj);
  if (!found) return nullptr;
  auto* node = static_cast<vrNode*>(found);
  if (node->nodeType() != NT_CALL) internal_error("incorrect anmobject type");
  int32_t id = 0;
  if (!parse_anmobj_name(node->name(), id)) internal_error("incorrect anmobject name");
  cursor = id;
  return node;
}
