// Scene services of the application: node access by type, point walks, paths, poses; checked
// node access and the directional sound levels; the channel's value ring; the stop-watches.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/app_fixture.h"
#include "engine/channel.h"
#include "engine/render_stats.h"
#include "platform/backend.h"
#include "platform/clock.h"
#include "scene/node_access.h"
#include "scene/node_group.h"
#include "scene/node_test.h"
#include "engine/application.h"
#include "scene/scene_services.h"
#include "picture/stage_recorder.h"

namespace {

// Runs the scene services on small hand-built scenes and compares them with numbers worked out by
// hand. Plain node access ignores a wrong node or index, while the checked calls end the program
// with a message, so the two are tested apart. The scene switch and the sound callbacks outlive a
// single test, and the tests that change them put them back before they end. Sounds and ring
// values are observed through callbacks and an override that only record what reaches them.
class CaseNode : public vrNodeCase {
 public:
  explicit CaseNode(int lists) : vrNodeCase("switch") { setListCount(lists); }
};

TEST(ScenePose, MatrixToPoseInvertsThePoseMatrix) {
  // The same rotation can be written with more than one set of three angles, so a round trip can
  // only be compared with the set that the inverse picks. The fifth number stays within a quarter
  // turn of zero (1.4 at most), while the fourth and sixth come close to half a turn.
  const double poses[][6] = {
      {0, 0, 0, 0, 0, 0},          {1, -2, 3, 0.5, 0.2, -0.1},    {10, 20, 5, -2.5, -1.2, 0.7},
      {-4, 8, 1, 3.0, 1.4, -1.5},  {0.5, 0.5, 0.5, -0.01, 0.01, 3.0},
  };
  for (const auto& p : poses) {
    T_Matrix m;
    pose_matrix(m, p[0], p[1], p[2], p[3], p[4], p[5]);
    double q[6];
    matrix_to_pose(m, q[0], q[1], q[2], q[3], q[4], q[5]);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(q[i], p[i], 1e-4);
    // Angles are equal when they differ by whole turns: remainder folds the difference into -pi to
    // pi, so 3.1 against -3.1832 counts as about 0, not 6.2832.
    for (int i = 3; i < 6; ++i) EXPECT_NEAR(std::remainder(q[i] - p[i], 2 * M_PI), 0.0, 1e-4) << i;
  }
}

class PoseFollow : public PictureFixture {};

TEST_F(PoseFollow, PoseFollowsTheMatrixWithADeadBandAcrossTheWrap) {
  start();
  RecordingAppl a;
  struct Case {
    double current, target, expected;
  };
  // The angle stops 0.001 short of its target, on the side it came from: from 0 towards 0.5 it
  // ends at 0.499, from 1.0 towards 0.2 at 0.201. In the first row -3.1 - 0.0832 + 0.001 =
  // -3.1822, which is 3.101 after adding a full turn.
  const Case cases[] = {
      {-3.1, 3.1, 3.101},  // a difference of about -0.083 the short way round
      {0.0, 0.5, 0.499},
      {0.0, 0.0005, 0.0},  // inside the dead band
      {1.0, 0.2, 0.201},
  };
  for (const Case& c : cases) {
    a.pose[3] = c.current;
    T_Matrix m;
    pose_matrix(m, 7, 8, 9, c.target, 0, 0);
    sync_pose(a, m);
    EXPECT_NEAR(a.pose[3], c.expected, 1e-5) << c.current << " -> " << c.target;
    // The position has no such lag: the tolerance of 1e-5 is far below the 0.001 by which the
    // angle trails. moveEnd has to follow too.
    EXPECT_NEAR(a.pose[0], 7, 1e-5);
    EXPECT_NEAR(a.moveEnd.z, 9, 1e-5);
  }
}

TEST(SceneNodes, CaseChildIsSetOnlyInRangeAndReadOnlyFromCaseNodes) {
  CaseNode node(3);
  vrNodeSpace space("space");
  set_case_child(&node, 2);
  EXPECT_EQ(get_case_child(&node), 2);
  // With three lists the valid indices are 0 to 2. One past the end and a negative index both
  // leave the earlier choice of 2 standing.
  for (int bad : {3, -1}) {
    set_case_child(&node, bad);
    EXPECT_EQ(get_case_child(&node), 2);
  }
  set_case_child(nullptr, 1);
  set_case_child(&space, 1);
  // -1 can't be mistaken for a child, as child indices start at 0.
  EXPECT_EQ(get_case_child(&space), -1);
  EXPECT_EQ(get_case_child(nullptr), -1);
}

TEST(SceneNodes, RootNodeIsNullWithoutAParent) {
  vrNodeSpace parent("parent");
  auto* child = new vrNodeSpace("child");
  parent.insertChild(0, child);
  EXPECT_EQ(get_root_node(child), &parent);
  // The topmost node answers null and not itself, so a caller has to handle null even for a valid
  // node.
  EXPECT_EQ(get_root_node(&parent), nullptr);
}

// The user pointer is cast back without a check, so it must be the address of a vector of
// uint32_t. Values are kept in the order of the walk.
void count_hit(const vrEventRecord* record, void* user) {
  static_cast<std::vector<uint32_t>*>(user)->push_back(record->word0);
}

TEST(SceneNodes, PointWalkCarriesThePointIntoGroupsAndRestoresIt) {
  // room -> group placed 10 units along x -> event ball of radius 1 at the group's origin.
  vrNodeParent room("room", NT_ROOM, 1);
  auto* space = new vrNodeSpace("place");
  T_Matrix at;
  T_Matrix::translation(at, T_Vector(10, 0, 0));
  space->setMatrix(at, 0);
  room.insertChild(0, space);
  auto* group = new vrNodeGroup("group");
  // The group takes its placement from this pointer, not from its position among the room's
  // children.
  group->space = space;
  auto* ball = new vrNodeEvent(SHAPE_BALL, "ball");
  ball->surface.radius = 1.0f;
  ball->parameters.word0 = 7;
  group->insertChild(0, ball);
  room.insertChild(0, group);
  auto* everywhere = new vrNodeEvent(SHAPE_ALL, "all");
  everywhere->parameters.word0 = 9;
  // Inserted last at position 0, this zone is walked before the group, which is why 9 comes ahead
  // of 7 below.
  room.insertChild(0, everywhere);

  std::vector<uint32_t> hits;
  // Inside the group the point is 10.5 - 10 = 0.5 from the ball's centre, within its radius of 1.
  visit_tests_at_point(&room, T_Vector(10.5f, 0, 0), count_hit, &hits);
  EXPECT_EQ(hits, (std::vector<uint32_t>{9, 7}));
  hits.clear();
  // Measured in the room, 0.5 would lie inside a ball of radius 1. In the group's own frame it is
  // -9.5, so a hit here would mean that the point was not transformed.
  visit_tests_at_point(&room, T_Vector(0.5f, 0, 0), count_hit, &hits);
  EXPECT_EQ(hits, (std::vector<uint32_t>{9}));
  // With the scene switch off (F9) nothing is hit, not even the zone that covers everything.
  hits.clear();
  debug_capture.sceneSwitch = false;
  visit_tests_at_point(&room, T_Vector(10.5f, 0, 0), count_hit, &hits);
  debug_capture.sceneSwitch = true;
  EXPECT_TRUE(hits.empty());
}

TEST(ScenePaths, BaseAndDataPaths) {
  struct Case {
    const char* base;
    const char* sub;
    const char* file;
    const char* basePath;
    const char* dataPath;
  };
  // A base or sub-directory of ".\\" adds nothing to the result. The base path leaves out the
  // sub-directory; the data path is base, sub-directory and file in that order.
  const Case cases[] = {
      {".\\", ".\\", "circ.b3d", "circ.b3d", "circ.b3d"},
      {".\\", "circuit\\", "circ.b3d", "circ.b3d", "circuit\\circ.b3d"},
      {"d:\\game\\", "circuit\\", "circ.b3d", "d:\\game\\circ.b3d", "d:\\game\\circuit\\circ.b3d"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(base_path(c.base, c.file), c.basePath);
    EXPECT_EQ(data_path(c.base, c.sub, c.file), c.dataPath);
  }
}

class CheckedAccess : public CoreFixture {};

TEST_F(CheckedAccess, WrongNodesEndTheProgramNamingNodeTypeAndOperation) {
  CaseNode node(2);
  vrNodeSpace space("camera");
  T_Matrix m;
  struct Case {
    // The call is stored and made later, inside EXPECT_THROW, so that one loop can run different
    // operations.
    std::function<void()> call;
    const char* message;
  };
  const Case cases[] = {
      {[&] { SetCaseSwitch(&node, 2); }, "\n switch (type==18) SetCaseSwitch. i==2.(i<0||i>=2)\n"},
      {[&] { SetCaseSwitch(&node, -1); }, "\n switch (type==18) SetCaseSwitch. i==-1.(i<0||i>=2)\n"},
      {[&] { SetCaseSwitch(nullptr, 0); }, "\n node==NULL/SetCaseSwitch\n"},
      {[&] { SetCaseSwitch(&space, 0); }, "\n camera (type==6) SetCaseSwitch (n->getType()!=ntCase)\n"},
      {[&] { GetCaseSwitch(&space); }, "\n camera (type==6) GetCaseSwitch (n->getType()!=ntCase)\n"},
      {[&] { ReplaceSpace(&node, m, 0); }, "\n switch (type==18) ReplaceSpace(n->getType()!=ntSpace)\n"},
      {[&] { GetAbsSpace(nullptr, m); }, "\n node==NULL/GetAbsSpace\n"},
      {[&] { GetRelSpace(&node, m); }, "\n switch (type==18) GetRelSpace(n->getType()!=ntSpace)\n"},
      {[&] { SetHideNode(nullptr, 1); }, "\n node==NULL/SetHideNode\n"},
  };
  for (const Case& c : cases) {
    // Emptied for each case, so that the last box can only come from the call under test. The
    // assertion below keeps back() from being used on an empty list.
    boxes.clear();
    EXPECT_THROW(c.call(), platform::ProcessExit) << c.message;
    ASSERT_FALSE(boxes.empty());
    EXPECT_NE(boxes.back().find(c.message), std::string::npos) << boxes.back();
  }
}

TEST_F(CheckedAccess, GoodNodesAreSwitchedPlacedAndHidden) {
  CaseNode node(2);
  SetCaseSwitch(&node, 1);
  EXPECT_EQ(GetCaseSwitch(&node), 1);
  // The unchecked setter drops an index out of range and a null node without ending the program,
  // so the choice stays 1.
  SetCaseSwitchUnchecked(&node, 5);
  SetCaseSwitchUnchecked(nullptr, 0);
  EXPECT_EQ(GetCaseSwitch(&node), 1);
  vrNodeSpace space("camera");
  T_Matrix m, out;
  T_Matrix::translation(m, T_Vector(1, 2, 3));
  ReplaceSpace(&space, m, 0);
  GetRelSpace(&space, out);
  // Row 3 of the matrix holds the translation.
  EXPECT_EQ(out.row[3].y, 2.0f);
  SetHideNode(&space, 1);
  EXPECT_TRUE(space.hidden());
  SetHideNode(&space, 0);
  EXPECT_FALSE(space.hidden());
}

TEST(DirectionalSound, LevelsSplitByTheAngleOffTheYAxis) {
  struct Case {
    T_Vector direction;
    float first, second;
  };
  // In each row the two levels add up to 1. From ahead to the right, the first level fits (1 -
  // t/2)^2 / 2, with t the angle in quarter turns: t = 0.5 gives 0.5625 / 2 = 0.28125 and t = 1
  // gives 0.25 / 2 = 0.125.
  const Case cases[] = {
      {T_Vector(0, 1, 0), 0.5f, 0.5f},       // ahead
      {T_Vector(1, 0, 0), 0.125f, 0.875f},   // to the side: never all on one channel
      {T_Vector(1, 1, 0), 0.28125f, 0.71875f},
      {T_Vector(1, -1, 0), 0.28125f, 0.71875f},  // behind folds onto its mirror in front
      {T_Vector(-1, 0, 0), 0.85355339f, 0.14644661f},  // the curve is not symmetric about ahead
  };
  for (const Case& c : cases) {
    float first, second;
    directional_levels(1.0f, c.direction, first, second);
    EXPECT_NEAR(first, c.first, 1e-6) << c.direction.x << "," << c.direction.y;
    EXPECT_NEAR(second, c.second, 1e-6);
  }
  float first, second;
  // Half of 4.0 would be 2.0 on each channel, above the limit of 1.
  directional_levels(4.0f, T_Vector(0, 1, 0), first, second);
  EXPECT_EQ(first, 1.0f);  // clamped
}

// The callbacks capture nothing and count in this one object. It is not reset, so the expected
// counts hold for a single run of one test.
struct Played {
  int calls = 0, onceCalls = 0, mode = 0;
} played;

TEST(DirectionalSound, GuardedCallsSkipMissingSoundsAndChooseOnceByMode) {
  set_sound_play({[](SoundVoice*, float, float, int mode) { ++played.calls, played.mode = mode; },
                  [](SoundVoice*, float, float) { ++played.onceCalls; }});
  // Any address that isn't null gets past the guard; the callbacks installed above never read it.
  auto* sound = reinterpret_cast<SoundVoice*>(&played);
  PlayDirectionalSound(nullptr, 1.0f, T_Vector(0, 1, 0), 3);
  PlaySoundSafe(nullptr, 1, 1, 0);
  EXPECT_EQ(played.calls + played.onceCalls, 0);
  PlayDirectionalSound(sound, 1.0f, T_Vector(0, 1, 0), 3);
  // A negative mode goes to the play-once callback, which takes no mode. That is why calls stays
  // at 1 and mode at 3.
  PlayDirectionalSound(sound, 1.0f, T_Vector(0, 1, 0), -1);
  EXPECT_EQ(played.calls, 1);
  EXPECT_EQ(played.mode, 3);
  EXPECT_EQ(played.onceCalls, 1);
  // Takes the callbacks out again, so that later tests don't count here.
  set_sound_play({});
}

class Ring : public vrChannel {
 public:
  void on_posted_value(uintptr_t v) override { delivered.push_back(v); }
  std::vector<uintptr_t> delivered;
};

TEST(ChannelRing, HoldsNinetyNineValuesAndStopsAtAZero) {
  Ring ring;
  for (uintptr_t v = 1; v <= 100; ++v) ring.post_value(v);
  ring.drain_posted_values();
  ASSERT_EQ(ring.delivered.size(), 99u);  // the 100th found the ring full
  EXPECT_EQ(ring.delivered.back(), 99u);
  ring.delivered.clear();
  // The ring can be used again after a drain. The zero is consumed as it ends the drain, so the
  // next pop gives 6 and not 0.
  ring.post_value(5);
  ring.post_value(0);
  ring.post_value(6);
  ring.drain_posted_values();
  EXPECT_EQ(ring.delivered, (std::vector<uintptr_t>{5}));  // a posted 0 ends the drain
  EXPECT_EQ(ring.pop_value(), 6u);
}

TEST(RenderStats, StopWatchAddsElapsedMicrosecondsButNothingWhenTheClockWentBack) {
  platform::set_backend(platform::Backend::headless);
  platform::set_virtual_clock(1000.0);
  double stamp, total = 0.0;
  stat_timer_start(stamp);
  platform::set_virtual_clock(1002.5);
  // The virtual clock counts milliseconds: 1002.5 - 1000.0 = 2.5 ms, or 2500 microseconds. The
  // stop also overwrites the stamp with the elapsed time, so a new start is needed before the next
  // stop.
  stat_timer_stop(stamp, total);
  EXPECT_EQ(total, 2500.0);
  EXPECT_EQ(stamp, 2500.0);
  stat_timer_start(stamp);
  // The clock now reads less than at the start; a negative span must not be taken off the total.
  platform::set_virtual_clock(500.0);
  stat_timer_stop(stamp, total);
  EXPECT_EQ(total, 2500.0);
}

}  // namespace
