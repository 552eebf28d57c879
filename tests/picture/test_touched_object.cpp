// The viewer motion's touched object: its subtree is walked with one copy of the query record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene/collision_record.h"
#include "scene/module.h"
#include "scene/node_room.h"
#include "scene/record_visit.h"
#include "scene/scene_appl.h"
#include "tests/picture/scene_fixture.h"

namespace {

// A post in the viewer's room that every query touches; `result` is what it answers.
class Post : public vrNodeParent {
 public:
  explicit Post(uint32_t answer) : vrNodeParent("post", NT_GROUP, 1), result(answer) {
    insertChild(0, new vrNode("cap", NT_SEGMENT));
  }
  uint32_t query(uint32_t, vrCollision& record) override {
    record.hit = this;
    return result;
  }
  uint32_t result;
};

struct Touch {
  std::string node;
  uint32_t user;  // the record's user word as the node saw it
  vrNode* hit;
};

class TouchingScene : public vrSceneAppl {
 public:
  void touched(vrNode* node, vrCollision& record) override {
    touches.push_back({node->name(), record.user, record.hit});
    record.user += 1;  // what one node writes the next one reads
  }
  void collision_hook(void* query) override { hookUser = static_cast<vrCollision*>(query)->user; }
  std::vector<Touch> touches;
  uint32_t hookUser = 1000;
};

class TouchedObject : public SceneFixture {};

TEST(RecordVisit, EveryNodeSeesOneCopyAndTheCallersRecordStays) {
  Post post(0);
  vrCollision record;
  record.user = 5;
  std::string seen;
  visit_with_record(&post, record, [&](vrNode* n, vrCollision& r) {
    seen += std::string(n->name()) + std::to_string(r.user) + " ";
    r.user *= 2;
  });
  EXPECT_EQ(seen, "post5 cap10 ");
  EXPECT_EQ(record.user, 5u);
  visit_with_record(nullptr, record, [&](vrNode*, vrCollision&) { seen += "?"; });
  EXPECT_EQ(seen, "post5 cap10 ");
}

TEST_F(TouchedObject, TheMotionHandsTheTouchedSubtreeACopyUnlessEveryAttemptHit) {
  write_file("truck.ini", "[ENV]\ndebugtime=40\n");
  struct Case {
    uint32_t answer;   // the post's query result
    size_t touches;    // nodes that saw the record
  };
  // A post that only touches lets the move through: its subtree sees the record. One that
  // stops all ten attempts has its query result dropped, and nothing is touched.
  for (Case c : {Case{0, 2}, Case{1, 0}}) {
    start_display();
    auto* scene = new TouchingScene();
    app->set_application(scene);
    scene->make_code_scene(0, 0, 0, 0);
    vrModule* module = scene->module;
    auto* room = new vrNodeRoom("hall");
    room->owner = module;
    auto* post = new Post(c.answer);
    room->insertChild(0, post);
    module->addRoot(room);
    module->viewer()->room = room;  // the code module's viewer, in the room
    scene->create_viewer();
    scene->move_viewer();
    ASSERT_EQ(scene->touches.size(), c.touches) << c.answer;
    if (c.touches) {
      EXPECT_EQ(scene->touches[0].node, "post");
      EXPECT_EQ(scene->touches[1].node, "cap");
      EXPECT_EQ(scene->touches[0].hit, post);
      EXPECT_EQ(scene->touches[1].user, scene->touches[0].user + 1);
      EXPECT_EQ(scene->hookUser, scene->touches[0].user) << "the hook gets the motion's own record";
    }
    app.reset();
  }
}

}  // namespace
