// Truck messages in the race scene speak only for the sender's own trucks: another station's copy
// takes them from the player that announced it, this station's own trucks from no player; a
// recording's (no sender) reach every truck.
#include <gtest/gtest.h>

#include <cstring>

#include "collision/moving_item.h"
#include "net/packet.h"
#include "physics/tech_data.h"
#include "race/net/announcement.h"
#include "race/game_settings.h"
#include "race/race_scene.h"
#include "race/net/received_truck.h"
#include "race/recording.h"
#include "race/net/remote_objects.h"
#include "race/cockpit/viewer.h"
#include "race_fixture.h"
#include "vehicle/truck_messages.h"
#include "vehicle/vehicle.h"

namespace {

class NetTruckOwner : public RaceFixture {
 protected:
  // The race records (as the game's does), so its trucks and copies take identifiers.
  void start() {
    install_recording();
    game_settings().recording = 1;  // the record switch on
    RaceFixture::start();
  }
  // Truck message bytes as a station's packet: the moving-item word, the truck's pose.
  static std::vector<uint8_t> pose_packet(const _Vehicle& truck, float x) {
    T_Matrix m = truck.matrix;
    m.row[3].x = x;
    const std::vector<uint8_t> body = truck_message::write_pose(truck.netID, truck.mass, truck.inertia, m);
    packet p;
    p.putBytes(_MovingItem::net_id_next(), body.data(), int(body.size()));
    return std::vector<uint8_t>(p.data(), p.data() + p.byteCount());
  }
};

}  // namespace

TEST_F(NetTruckOwner, APoseMovesOnlyATruckItsSenderRuns) {
  start();
  _ViewAppl* scene = app->raceScene;
  ASSERT_NE(scene, nullptr);
  ASSERT_TRUE(scene->shares_objects()) << "the race records, so its trucks take identifiers";
  auto* own = dynamic_cast<_Vehicle*>(current_viewer()->vehicle->task());
  ASSERT_NE(own, nullptr);

  // Station 1's truck, announced by player 77.
  Announcement a;
  std::strncpy(a.className, truck_class_name(0), sizeof a.className - 1);
  if (own->item_space) std::strncpy(a.nodeName, own->item_space->name(), sizeof a.nodeName - 1);
  a.placement = own->matrix;
  a.placement.row[3].y += 8.0f;
  a.parameters[0] = 1;
  a.baseId = 3000;
  auto* copy = dynamic_cast<_Vehicle*>(make_remote_object(RemoteScene{scene, true, false}, a));
  ASSERT_NE(copy, nullptr);
  ASSERT_TRUE(copy->received);
  ASSERT_EQ(copy->net_base, 3000);
  const uint32_t owner = 77, stranger = 78;
  scene->recvTable.set_announcer(3000, 3019, owner);

  struct Case {
    _Vehicle* truck;
    uint32_t from;  // 0: a recording's record
    float x;
    bool moved;
  };
  const float ownX = own->matrix.row[3].x, copyX = copy->matrix.row[3].x;
  for (const Case& c : {Case{copy, stranger, copyX + 5, false}, Case{copy, owner, copyX + 6, true},
                        Case{own, owner, ownX + 7, false}, Case{own, stranger, ownX + 8, false},
                        Case{copy, 0, copyX + 9, true}}) {
    const float before = c.truck->matrix.row[3].x;
    const std::vector<uint8_t> bytes = pose_packet(*c.truck, c.x);
    if (c.from) scene->process_from(c.from, bytes.data(), bytes.size());
    else scene->process_bytes(bytes.data(), bytes.size());
    EXPECT_FLOAT_EQ(c.truck->matrix.row[3].x, c.moved ? c.x : before)
        << (c.truck == own ? "own truck" : "copy") << " from " << c.from;
  }
}

// What a network tick brings a copy takes effect in the frame that draws it: a box's received
// velocities become its speed (which its collisions answer to), and a copy that was touched finds
// its room again.
TEST_F(NetTruckOwner, CopiesTakeTheTicksVelocitiesAndRoomsInTheFrame) {
  start();
  _ViewAppl* scene = app->raceScene;
  auto* own = dynamic_cast<_Vehicle*>(current_viewer()->vehicle->task());
  ASSERT_NE(own, nullptr);
  // Another station's copy of one of the route's boxes, made from the node this station's stands on.
  const _MovingBox* owned = nullptr;
  for (const _MovingBox* b = _MovingBox::first_box(); b && !owned; b = b->next_box())
    if (!b->received && !dynamic_cast<const _Vehicle*>(b) && b->name()) owned = b;
  ASSERT_NE(owned, nullptr);
  Announcement a;
  std::strncpy(a.ownName, owned->name(), sizeof a.ownName - 1);
  if (own->item_space) std::strncpy(a.nodeName, own->item_space->name(), sizeof a.nodeName - 1);
  a.placement = own->matrix;
  a.placement.row[3].y += 30.0f;
  a.baseId = 3000;
  auto* box = dynamic_cast<_MovingBox*>(make_remote_trash(RemoteScene{scene, true, false}, a));
  ASSERT_NE(box, nullptr);
  ASSERT_TRUE(box->net_slave);
  scene->recvTable.set_announcer(3000, 3019, 77);
  frame();

  // The owner's velocity block: the box slides at 5 m/s and turns.
  T_Vector sent[2] = {T_Vector(3, 4, 0), T_Vector(0, 0, 1)};
  NetSendTable from;
  from.add_block(box->net_base + 2, sent, int32_t(sizeof sent));
  std::vector<uint8_t> bytes;
  from.send_all([&](const packet& p) { bytes.insert(bytes.end(), p.data(), p.data() + p.byteCount()); });
  scene->process_from(77, bytes.data(), bytes.size());
  frame();
  EXPECT_FLOAT_EQ(box->state_speed, 5.0f);
  EXPECT_FLOAT_EQ(box->ms.velocity.x, 3.0f);
  EXPECT_FLOAT_EQ(box->ms.angular_velocity.z, 1.0f);

  // A truck copy touched in this frame: its contact word is taken and cleared with its room found.
  Announcement t;
  std::strncpy(t.className, truck_class_name(0), sizeof t.className - 1);
  std::strncpy(t.nodeName, a.nodeName, sizeof t.nodeName - 1);
  t.placement = own->matrix;
  t.placement.row[3].y += 12.0f;
  t.parameters[0] = 1;
  t.baseId = 3020;
  auto* copy = dynamic_cast<_Vehicle*>(make_remote_object(RemoteScene{scene, true, false}, t));
  ASSERT_NE(copy, nullptr);
  frame();
  copy->contact_flags |= 1;
  scene->render_foreground();
  EXPECT_EQ(copy->contact_flags & 1, 0);
  EXPECT_EQ(copy->net_placed, 0);
}
