// A replay of thrown dirt and sparks: their owner frees its slot as each goes and the next takes
// it again, so a replay meets a new object's announcement where an old copy still stands (hidden
// after its removal, for a replay that goes back): it makes the new object in its place, and shows
// the same object again.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "engine/le_bytes.h"
#include "net/packet.h"
#include "world/effects/thrown_objects.h"
#include "race/net/announcement.h"
#include "race/net/net_bases.h"
#include "race/recording.h"
#include "race/net/remote_objects.h"
#include "scene/names.h"
#include "scene/node_group.h"
#include "tests/picture/scene_fixture.h"

namespace {

class ReplayScene : public MPAppl {
 public:
  ReplayScene() : MPAppl(ibRect{0, 0, 0, 0}) {}
  Task* make_remote_object(const Announcement& a) override {
    return make_thrown_copy(RemoteScene{this, false, true}, a);
  }
};

std::vector<uint8_t> announcement(const char* kind, const char* shown, int32_t base) {
  const float identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  std::vector<uint8_t> a = object_announcement(kind, "tr_room", identity, 0, base);
  std::strncpy(reinterpret_cast<char*>(&a[48]), shown, 24);
  packet p;
  p.putBytes(900, a.data(), int(a.size()));
  return std::vector<uint8_t>(p.data(), p.data() + p.byteCount());
}

std::vector<uint8_t> removal(int32_t base) {
  packet p;
  p.putLong(base, 0);
  return std::vector<uint8_t>(p.data(), p.data() + p.byteCount());
}

class ThrownReplay : public SceneFixture {
 protected:
  void SetUp() override {
    SceneFixture::SetUp();
    start_display();
    for (vrNode* n : {static_cast<vrNode*>(&room), static_cast<vrNode*>(&throw6), static_cast<vrNode*>(&explosion)})
      scene_register_node(n->name(), n);
  }
  void TearDown() override {
    scene_purge();
    SceneFixture::TearDown();
  }
  vrNodeStGroup room{"tr_room"}, throw6{"Throw6"}, explosion{"explosion"};
};

}  // namespace

TEST_F(ThrownReplay, ASlotTakenAgainByAnotherKindIsMadeAnewAndTheSameObjectShownAgain) {
  ReplayScene scene;
  // A recording of nothing: enough to put the scene into its replay.
  ASSERT_TRUE(scene.history_open_record("thrown.tr", 402));
  scene.history_mark_frame();
  scene.history_close();
  std::ifstream in("thrown.tr", std::ios::binary);
  std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(file.size(), 4u);
  ASSERT_TRUE(scene.history_open_replay(std::vector<uint8_t>(file.begin() + 4, file.end())));
  ASSERT_TRUE(scene.replaying());
  const auto play = [&](const std::vector<uint8_t>& bytes) { scene.process_bytes(bytes.data(), bytes.size()); };
  const auto at = [&] { return static_cast<Task*>(scene.recvTable.find_pointer(1400)); };

  play(announcement("SlipDirt", "Throw6", 1400));
  auto* dirt = dynamic_cast<_SlipDirt*>(at());
  ASSERT_NE(dirt, nullptr);
  play(removal(1400));
  EXPECT_TRUE(dirt->hidden());
  ASSERT_EQ(at(), dirt) << "a removal in a replay keeps the copy";
  // The same object again (the replay went back): shown, not made again.
  play(announcement("SlipDirt", "Throw6", 1400));
  EXPECT_EQ(at(), dirt);
  EXPECT_FALSE(dirt->hidden());
  // The slot taken again by a flash: the flash is made in the dirt's place.
  play(removal(1400));
  play(announcement("Sparks", "explosion", 1400));
  auto* flash = dynamic_cast<_Sparks*>(at());
  ASSERT_NE(flash, nullptr);
  EXPECT_EQ(flash->remote, 1);
  EXPECT_EQ(flash->called, &explosion);
  int thrown = 0;
  for (Element* e = scene.tasks.tasks; e; e = e->next) thrown += dynamic_cast<_MPObject*>(e) != nullptr;
  EXPECT_EQ(thrown, 1) << "the old copy went";
}

// A flash still running when its scene goes is deleted in the scene's end, when the scene's slots
// and kept announcements are gone already: it sends nothing through it (a removal written into
// them is what the sanitizer stage sees; the game program ended with a double free).
TEST_F(ThrownReplay, AnObjectThatGoesWithItsSceneSendsNothingThroughIt) {
  auto scene = std::make_unique<ReplayScene>();
  ASSERT_TRUE(scene->history_open_record("gone.tr", 402));
  T_Matrix at;
  auto* flash = new _Sparks(scene.get(), &explosion, &room, at);
  ASSERT_GE(flash->base, 0);
  ASSERT_EQ(flash->manager, &scene->tasks);
  scene.reset();
}
