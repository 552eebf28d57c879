// Networked animated objects between two scenes without a transport: the owner's object takes a
// slot, announces itself and sends its placement and the node that holds it; the other scene's
// copy follows both and goes with the owner's removal; a scene that shares nothing registers nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/le_bytes.h"
#include "engine/name_registry.h"
#include "world/animated/mp_object.h"
#include "race/net/announcement.h"
#include "race/net/net_bases.h"
#include "race/net/remote_objects.h"
#include "scene/names.h"
#include "scene/node.h"
#include "scene/node_group.h"
#include "tests/picture/scene_fixture.h"

namespace {

// A scene that keeps the packets it sends and makes copies of announced objects in the named node.
class ObjectScene : public MPAppl {
 public:
  ObjectScene() : MPAppl(ibRect{0, 0, 0, 0}) {}
  void send(const uint8_t* data, size_t length) override { sent.insert(sent.end(), data, data + length); }
  Task* make_remote_object(const Announcement& a) override {
    announced = a;
    T_Matrix m = a.placement;
    vrNode* root = scene_find_node(a.nodeName);
    return new _MPObject(this, root, &shape, 100, 1.0f, 0, m, _AnmObject::kByNode, a.baseId);
  }
  // What it sent since the last call, and the tables' packets of a tick.
  std::vector<uint8_t> take_sent() { return std::exchange(sent, {}); }
  std::vector<uint8_t> tick_packets() {
    std::vector<uint8_t> out;
    sendTable.send_all([&](const packet& p) { out.insert(out.end(), p.data(), p.data() + p.byteCount()); });
    return out;
  }

  std::vector<uint8_t> sent;
  Announcement announced;
  vrNodeStGroup shape{"mp_shape"};
};

class MPObjects : public SceneFixture {
 protected:
  void SetUp() override {
    SceneFixture::SetUp();
    start_display();
    scene_register_node("mp_room_a", &roomA);
    scene_register_node("mp_room_b", &roomB);
    scene_register("mp_horn", horn);
    scene_register("mp_sky_image", sky);
  }
  void TearDown() override {
    scene_purge();
    SceneFixture::TearDown();
  }
  static T_Vector where(const _MPObject& o) {
    T_Matrix m;
    const_cast<_MPObject&>(o).vrNodeCall::space->getWorldMatrix(m);
    return m.row[3];
  }
  vrNodeStGroup roomA{"mp_room_a"}, roomB{"mp_room_b"};
  // Named things of other kinds, as a loaded module registers its sounds and images.
  char horn[16] = "RIFF....WAVE";
  uint8_t sky[64] = {};
};

}  // namespace

TEST_F(MPObjects, TheOwnersObjectIsAnnouncedPlacedAndAttachedOnTheOtherStation) {
  ObjectScene owner, other;
  ASSERT_TRUE(owner.history_open_record("tr.tr", 402));  // a recording shares the objects
  T_Matrix m;
  m.row[3] = T_Vector(5, 0, 0);
  const int32_t parameters[3] = {7, 8, 9};
  auto* own = new _MPObject(&owner, &roomA, &owner.shape, 100, 1.0f, 0, m, _AnmObject::kByNode, parameters,
                            {"dirt", "mp_room_a", "further"}, 0);
  EXPECT_EQ(own->base, 1000);
  EXPECT_EQ(own->nextId, 1003);
  EXPECT_EQ(owner.sendTable.size(), 2u);
  EXPECT_EQ(owner.slots[0], 1);

  std::vector<uint8_t> bytes = owner.take_sent();
  other.process_bytes(bytes.data(), bytes.size());
  EXPECT_STREQ(other.announced.className, "dirt");
  EXPECT_STREQ(other.announced.ownName, "further");
  EXPECT_EQ(other.announced.parameters[0], 7);
  EXPECT_EQ(other.announced.parameters[2], 9);
  auto* copy = dynamic_cast<_MPObject*>(static_cast<Task*>(other.recvTable.find_pointer(1000)));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->remote, 1);
  EXPECT_EQ(copy->_MotionObject::flags & (_MotionObject::kStopAtContact | _MotionObject::kQuietSelf), 5u);
  EXPECT_EQ(copy->vrNodeCall::parent, &roomA);
  EXPECT_FLOAT_EQ(where(*copy).x, 5.0f);

  // The owner moves it and puts it into another node: the copy follows at the next tick.
  T_Matrix moved;
  moved.row[3] = T_Vector(9, 2, 1);
  own->vrNodeCall::space->setMatrix(moved, 0);
  own->vrNodeCall::detach();
  roomB.insertChild(0, static_cast<vrNodeCall*>(own));
  bytes = owner.tick_packets();
  other.process_bytes(bytes.data(), bytes.size());
  EXPECT_NEAR(where(*copy).x, 9.0f, 1e-4);
  EXPECT_NEAR(where(*copy).z, 1.0f, 1e-4);
  EXPECT_EQ(copy->vrNodeCall::parent, &roomB);
  // A holder's name that names nothing here leaves the copy where it is.
  uint8_t nowhere[_MPObject::kAttachmentBytes] = "no_such_room";
  packet p;
  p.putBytes(1002, nowhere, int(sizeof nowhere));
  other.process_bytes(p.data(), size_t(p.byteCount()));
  EXPECT_EQ(copy->vrNodeCall::parent, &roomB);
  // Nor does the name of something that is not a node (a sound's, an image's): the registry holds
  // those beside the nodes, and taking one for a node would write into it.
  for (const char* forged : {"mp_horn", "mp_sky_image"}) {
    uint8_t name[_MPObject::kAttachmentBytes] = {};
    std::strncpy(reinterpret_cast<char*>(name), forged, sizeof name - 1);
    packet f;
    f.putBytes(1002, name, int(sizeof name));
    other.process_bytes(f.data(), size_t(f.byteCount()));
    EXPECT_EQ(copy->vrNodeCall::parent, &roomB) << forged;
  }
  EXPECT_EQ(std::memcmp(horn, "RIFF....WAVE", 12), 0);

  // Its end: the removal now and 904 at the next tick; the slot is free again; the copy goes.
  delete own;
  EXPECT_EQ(owner.slots[0], 0);
  EXPECT_EQ(owner.sendTable.size(), 0u);
  owner.net_tick();
  bytes = owner.take_sent();
  ASSERT_GE(bytes.size(), 10u);
  other.process_bytes(bytes.data(), bytes.size());
  EXPECT_EQ(other.recvTable.find(1000)->state, nullptr);
  owner.history_close();
}

TEST_F(MPObjects, WithNothingSharedTheObjectRegistersAndSendsNothing) {
  ObjectScene owner;
  T_Matrix m;
  auto* own = new _MPObject(&owner, &roomA, &owner.shape, 100, 1.0f, 0, m, _AnmObject::kByNode, nullptr,
                            {"dirt", "mp_room_a", nullptr}, 1);
  EXPECT_EQ(own->base, -1);
  EXPECT_EQ(owner.sendTable.size(), 0u);
  delete own;
  EXPECT_TRUE(owner.sent.empty());
  EXPECT_EQ(owner.slots[0], 0);
}

TEST_F(MPObjects, AnAnnouncedRoomIsANodeOrNothing) {
  Announcement a;
  std::strcpy(a.nodeName, "mp_room_a");
  EXPECT_EQ(announced_room(nullptr, a), &roomA);
  for (const char* forged : {"mp_horn", "mp_sky_image"}) {
    std::strcpy(a.nodeName, forged);
    EXPECT_EQ(announced_room(nullptr, a), nullptr) << forged;
    std::strcpy(a.ownName, forged);  // a trash box's node
    EXPECT_EQ(make_remote_trash(RemoteScene{}, a), nullptr) << forged;
  }
}
