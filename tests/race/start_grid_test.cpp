// The start grid's staggered file and the animated-object ids.
#include <gtest/gtest.h>

#include <vector>

#include "engine/name_registry.h"
#include "race/participants.h"
#include "scene/names.h"
#include "scene/node_call.h"
#include "race/start_grid.h"

namespace {

TEST(StartGrid, StaggeredSlotsInTheOriginsFrame) {
  StartGrid grid;
  grid.init(kGridStaggered, T_Matrix(), 24.0f, 6.0f);
  T_Matrix pose;
  grid.place(pose, 3);
  EXPECT_FLOAT_EQ(pose.row[3].x, 6.0f);
  EXPECT_FLOAT_EQ(pose.row[3].y, -72.0f);
  EXPECT_FLOAT_EQ(pose.row[3].z, 0.0f);
  EXPECT_EQ(grid.next, 4);
  grid.next_pose(pose);  // slot 4: in line, 96 behind
  EXPECT_FLOAT_EQ(pose.row[3].x, 0.0f);
  EXPECT_FLOAT_EQ(pose.row[3].y, -96.0f);

  // An origin facing west at (50, 0, 2): behind is east, the side is north.
  T_Matrix west;
  west.row[0] = T_Vector(0, 1, 0);
  west.row[1] = T_Vector(-1, 0, 0);
  west.row[2] = T_Vector(0, 0, 1);
  west.row[3] = T_Vector(50, 0, 2);
  grid.init(kGridStaggered, west, 24.0f, 6.0f);
  grid.place(pose, 1);
  EXPECT_FLOAT_EQ(pose.row[3].x, 74.0f);
  EXPECT_FLOAT_EQ(pose.row[3].y, 6.0f);
  EXPECT_FLOAT_EQ(pose.row[3].z, 2.0f);
  EXPECT_FLOAT_EQ(pose.row[1].x, -1.0f);  // the rotation is the origin's
}

TEST(StartGrid, RacersTakeTheSlotsAroundThePlayers) {
  struct Case {
    int player;
    std::vector<int> slots;
  };
  for (const Case& c : {Case{0, {1, 2, 3, 4}}, Case{2, {0, 1, 3, 4}}, Case{5, {0, 1, 2, 3}}}) {
    int g = 0;
    std::vector<int> got;
    for (int i = 0; i < 4; ++i) got.push_back(next_racer_slot(g, c.player));
    EXPECT_EQ(got, c.slots) << c.player;
  }
}

TEST(StartGrid, AnimatedObjectIds) {
  int32_t id = 0;
  ASSERT_TRUE(parse_anmobj_name("anmobj0203017", id));
  EXPECT_EQ(id, 203017);
  const AnmobjId parts = split_anmobj_id(id);
  EXPECT_EQ(parts.cls, 2);
  EXPECT_EQ(parts.subtype, 2);
  EXPECT_EQ(parts.index, 17);
  EXPECT_EQ(split_anmobj_id(200005).subtype, -1);  // kind digits "00"
  for (const char* bad : {"anmobj020301", "anmobj02030x7", "anmob0203017", ""}) EXPECT_FALSE(parse_anmobj_name(bad, id)) << bad;
}

// The walk takes the animated-object nodes of the registry and passes over pictures and sounds that
// carry the same prefix.
TEST(StartGrid, TheAnimatedObjectWalkTakesNodesOnly) {
  int owner = 0;
  void* previous = name_registry().owner();
  name_registry().set_owner(&owner);
  int picture = 0;
  vrNodeCall box("anmobj0201003");
  name_registry().add("anmobj0201001", &picture);
  scene_register_node(box.name(), &box);
  std::vector<vrNode*> found;
  for (int32_t cursor = -1; vrNode* node = next_anmobj(cursor);) found.push_back(node);
  name_registry().remove_owner(&owner);
  name_registry().set_owner(previous);
  EXPECT_EQ(found, std::vector<vrNode*>{&box});
}

}  // namespace
