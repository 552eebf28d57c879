// The truck's network block and messages: packing byte for byte, the wire forms of the five types,
// and received messages that do not fit, each dropped without touching the truck.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <vector>

#include "collision/moving_box.h"
#include "engine/diagnostics.h"
#include "truck_world.h"
#include "vehicle/net_vars.h"
#include "vehicle/truck_messages.h"

using namespace truck_test;

namespace {

// These tests pin the byte layout of the truck's network block and of its messages, then feed
// damaged input to the receiving side. The block tests fill a _NetVehIn, call put(), copy only the
// bytes into a second object and call get(), so what arrives can come from nowhere but the block.
// The message tests build bytes with the truck_message writers, patch them at fixed offsets and
// hand them to receive() on a truck standing on the circuit. The sending tests swap the shared
// net's send hook for a recorder and put the old one back at the end.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Reads a byte as signed, since normals, angles and wheel figures are stored as -127..127 in
// unsigned bytes.
int8_t s8(const _NetVehIn& v, int at) { return int8_t(v.block[at]); }

TEST(NetVehIn, PacksFiguresAndAnglesIntoBytes) {
  _NetVehIn v;
  v.groundNormal = T_Vector(1.0f, -1.0f, 1.5f);
  v.groundAngles = T_Vector(4.0f, 0.0f, -3.14159f);
  v.speed = 100.0f;
  v.engineLoad = -10.0f;
  v.pedal = 0.5f;
  // Four set flags share byte 39 as one bit each, hence 0x0F. get() leaves each bit in its place,
  // so wheelFlag[3] comes back as 8, not 1: test these flags for nonzero, not for equality with 1.
  for (uint8_t& f : v.wheelFlag) f = 1;
  v.wheelA[0] = T_Vector(0.0f, 5.0f, 0.0f);
  v.turnFront = 0x1234;
  v.engineRate = 1234.5f;
  v.put();
  EXPECT_EQ(s8(v, 25), 127);
  EXPECT_EQ(s8(v, 26), -127);
  EXPECT_EQ(s8(v, 27), 127);  // clamped to 1 first
  // 4.0 - 6.2832 = -2.2832, and at 127 steps per half turn that is about -92.3.
  EXPECT_EQ(s8(v, 28), -92);  // 4.0 - 2 pi
  EXPECT_EQ(s8(v, 30), -127);
  EXPECT_EQ(v.block[31], 255);
  EXPECT_EQ(v.block[36], uint8_t(-25));  // a negative figure: the low byte of a negative number
  EXPECT_EQ(v.block[37], 127);
  EXPECT_EQ(v.block[39], 0x0F);
  // 5.0 - 6.2832 = -1.2832, times 12.7 is about -16.3, so -16 is stored. Reading back gives -16 /
  // 12.7 = -1.26, the same direction as 5.0 but not the same number.
  EXPECT_EQ(s8(v, 41), -16);  // 5.0 reduced into one turn, over 10/127
  // The turn count goes low byte first, at bytes 9 and 10.
  EXPECT_EQ(v.block[9], 0x34);
  EXPECT_EQ(v.block[10], 0x12);
  float rate;
  // The rate is a raw float at byte 32, copied out with memcpy instead of being read through a
  // cast pointer.
  std::memcpy(&rate, v.block + 32, 4);
  EXPECT_EQ(rate, 1234.5f);
  // The wheel figures end at byte 63; the rest of the block has to be zero, not left-over memory.
  for (int i = 64; i < NETVAR_SIZE; ++i) EXPECT_EQ(v.block[i], 0) << i;

  _NetVehIn r;
  std::memcpy(r.block, v.block, NETVAR_SIZE);
  ASSERT_TRUE(r.get());
  EXPECT_FLOAT_EQ(r.groundNormal.x, 1.0f);
  EXPECT_FLOAT_EQ(r.speed, 100.0f);
  EXPECT_NEAR(r.wheelA[0].y, -1.26f, 0.01f);
  EXPECT_EQ(r.wheelFlag[0], 1);
  EXPECT_EQ(r.wheelFlag[3], 8);
  EXPECT_EQ(r.turnFront, 0x1234);
}

// Converting a NaN to an integer is undefined in C++, so put() has to catch it before the cast.
// The infinite angle at byte 29 needs the same care, as no reduction into one turn makes it
// finite.
TEST(NetVehIn, ValuesThatAreNoNumbersPackAsZero) {
  _NetVehIn v;
  v.groundNormal = T_Vector(kNaN, kNaN, kNaN);
  v.groundAngles = T_Vector(kNaN, std::numeric_limits<float>::infinity(), kNaN);
  v.speed = kNaN;
  v.pedal = kNaN;
  v.wheelA[1] = T_Vector(kNaN, kNaN, kNaN);
  v.wheelB[2] = T_Vector(kNaN, kNaN, kNaN);
  v.put();
  for (int at : {25, 26, 27, 28, 29, 30, 31, 37, 43, 44, 45, 58, 59, 60}) EXPECT_EQ(v.block[at], 0) << at;
}

TEST(NetVehIn, ABlockWithRawFloatsThatAreNoNumbersIsIgnored) {
  _NetVehIn sent;
  sent.speed = 50.0f;
  // The block is packed first and damaged afterwards, because put() would write over the patch.
  sent.put();
  // A peer's block whose ground point is no number (this station's own never sends one).
  std::memcpy(sent.block + 13, &kNaN, 4);
  _NetVehIn r;
  // 7 is a marker: the block carries a good speed of 50, so a get() that stored fields before
  // checking them all would show here.
  r.speed = 7.0f;
  std::memcpy(r.block, sent.block, NETVAR_SIZE);
  EXPECT_FALSE(r.get());
  EXPECT_EQ(r.speed, 7.0f);
}

TEST(TruckMessage, WireFormsByteForByte) {
  T_Matrix m;
  m.row[3] = T_Vector(1, 2, 3);
  // A pose is 72 bytes: id at 0, type at 4, mass at 8, three floats at 12, then the matrix at 24
  // as four rows of 12 bytes. The origin is row 3, at 24 + 36 = 60, and its z is at 68. The id 981
  // is 0x03D5, so D5 comes first.
  const auto pose = truck_message::write_pose(981, 2.5f, T_Vector(4, 5, 6), m);
  ASSERT_EQ(pose.size(), 72u);
  EXPECT_EQ(pose[0], 0xD5);
  EXPECT_EQ(pose[1], 0x03);
  EXPECT_EQ(pose[4], 1);
  float f;
  std::memcpy(&f, &pose[8], 4);
  EXPECT_EQ(f, 2.5f);
  std::memcpy(&f, &pose[12 + 4], 4);
  EXPECT_EQ(f, 5.0f);
  std::memcpy(&f, &pose[24 + 36 + 8], 4);
  EXPECT_EQ(f, 3.0f);  // the origin's z, the last value

  const int32_t stages[9] = {1, 2, 3, 4, 5, 6, 7, 8, 300};
  // 8 header bytes and one byte per stage make 17. The stage 300 does not fit and leaves as 300 -
  // 256 = 44.
  const auto keys = truck_message::write_damage_keys(7, stages);
  ASSERT_EQ(keys.size(), 17u);
  EXPECT_EQ(keys[16], uint8_t(300));  // the low byte

  ImpactEvents e;
  e.flag[1] = 2;
  e.point[1] = T_Vector(1, 0, 0);
  e.level[3] = 9.0f;
  // Four records of 17 bytes follow the header: flag at 0, point at 1, level at 13, so 8 + 4 * 17
  // = 76. The floats are unaligned, hence memcpy.
  const auto impacts = truck_message::write_impact_events(7, e);
  ASSERT_EQ(impacts.size(), 76u);
  EXPECT_EQ(impacts[8 + 17], 2);
  std::memcpy(&f, &impacts[8 + 17 + 1], 4);
  EXPECT_EQ(f, 1.0f);
  std::memcpy(&f, &impacts[8 + 3 * 17 + 13], 4);
  EXPECT_EQ(f, 9.0f);

  // The length depends on "what": the slot value is appended for 1 and left out for 0.
  EXPECT_EQ(truck_message::write_slot(7, 0, 5).size(), 12u);
  EXPECT_EQ(truck_message::write_slot(7, 1, 5).size(), 16u);
  const int32_t slot = 3;
  // After the header come the member's offset at 8, its size at 12 and its value at 16.
  const auto member = truck_message::write_member(7, truck_message::kDriverSlotMember, &slot, 4);
  ASSERT_EQ(member.size(), 20u);
  EXPECT_EQ(member[4], 5);
  EXPECT_EQ(member[16], 3);
}

class TruckMessages : public OnCircuit {
 protected:
  void SetUp() override {
    // The base set-up runs first, as the lines below already use the circuit.
    OnCircuit::SetUp();
    const T_Matrix body = vehicle_rows[0].body_matrix * circuit->pose_at(0);
    truck = _Vehicle::make_received(0, circuit->room_at(circuit->pose_at(0)), body, 3);
    ASSERT_NE(truck, nullptr);
  }
  // Takes the message by value, so one good message can serve many cases. The four bytes from `at`
  // on must lie inside it.
  std::vector<uint8_t> patched(std::vector<uint8_t> m, size_t at, int32_t v) {
    std::memcpy(&m[at], &v, 4);
    return m;
  }
  // Separate from patched() so that the float's bits are written; passed as an int32_t, the value
  // would be converted first.
  std::vector<uint8_t> patched_f(std::vector<uint8_t> m, size_t at, float v) {
    std::memcpy(&m[at], &v, 4);
    return m;
  }
};

TEST_F(TruckMessages, EachTypeReachesTheTruck) {
  T_Matrix m = truck->matrix;
  m.row[3] = m.row[3] + T_Vector(0, 0, 1);
  // The temporary vector lives until the end of the full expression, so its data() stays valid
  // throughout receive().
  ASSERT_TRUE(truck_message::receive(*truck, truck_message::write_pose(truck->netID, 9000.0f, T_Vector(1, 2, 3), m).data(), 72));
  EXPECT_EQ(truck->mass, 9000.0f);
  EXPECT_EQ(truck->matrix.row[3].z, m.row[3].z);

  // 200 still fits in a byte, so it arrives unchanged and it is the receiver that limits it.
  const int32_t stages[9] = {0, 1, 1, 0, 0, 0, 0, 0, 200};
  ASSERT_TRUE(truck_message::receive(*truck, truck_message::write_damage_keys(truck->netID, stages).data(), 17));
  EXPECT_EQ(truck->damageKeys[1].stage, 1);
  EXPECT_EQ(truck->damageKeys[8].stage, truck->damageKeys[8].count);  // clamped to the key's stages

  ImpactEvents e;
  e.flag[2] = 1;
  e.level[2] = 0.5f;
  ASSERT_TRUE(truck_message::receive(*truck, truck_message::write_impact_events(truck->netID, e).data(), 76));
  EXPECT_EQ(truck->impactEvents.flag[2], 1);

  ASSERT_TRUE(truck_message::receive(*truck, truck_message::write_slot(truck->netID, 1, 6).data(), 16));
  EXPECT_EQ(truck->setup.driverSlot, 6);
  const int32_t slot = 2;
  const auto member = truck_message::write_member(truck->netID, truck_message::kDriverSlotMember, &slot, 4);
  ASSERT_TRUE(truck_message::receive(*truck, member.data(), member.size()));
  EXPECT_EQ(truck->setup.driverSlot, 2);
  // "what" other than 1 changes nothing.
  EXPECT_TRUE(truck_message::receive(*truck, truck_message::write_slot(truck->netID, 0, 0).data(), 12));
  // The message was accepted, yet the slot keeps the 2 set through the member message.
  EXPECT_EQ(truck->setup.driverSlot, 2);
}

TEST_F(TruckMessages, MalformedMessagesAreDroppedUntouched) {
  const int32_t id = truck->netID;
  T_Matrix singular;
  // A zero row makes the determinant 0, though each number in the matrix is finite.
  singular.row[0] = T_Vector(0, 0, 0);
  const auto pose = truck_message::write_pose(id, 9000.0f, T_Vector(1, 2, 3), truck->matrix);
  const int32_t stages[9] = {};
  const int32_t three = 3;
  const auto member = truck_message::write_member(id, truck_message::kDriverSlotMember, &three, 4);
  // Each case spoils one thing in an otherwise good message, so a refusal points to one check. The
  // offsets follow the wire forms: 8 + 16 is the first matrix value, 8 + 16 + 36 the origin's x.
  // Values such as 1e30 are finite, so a test for NaN and infinity alone would let them through.
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"another truck's id", patched(pose, 0, id + 1)},
      {"type 0", patched(pose, 4, 0)},
      {"type 6", patched(pose, 4, 6)},
      {"header only", {pose.begin(), pose.begin() + 8}},
      {"pose one byte short", {pose.begin(), pose.end() - 1}},
      {"pose mass 0", patched_f(pose, 8, 0.0f)},
      {"pose mass negative", patched_f(pose, 8, -5.0f)},
      {"pose mass NaN", patched_f(pose, 8, kNaN)},
      {"pose matrix infinite", patched_f(pose, 24, std::numeric_limits<float>::infinity())},
      {"pose matrix singular", truck_message::write_pose(id, 9000.0f, T_Vector(1, 2, 3), singular)},
      {"damage keys long", [&] { auto b = truck_message::write_damage_keys(id, stages); b.push_back(0); return b; }()},
      {"impact point NaN", patched_f(truck_message::write_impact_events(id, ImpactEvents{}), 8 + 1, kNaN)},
      // Numbers past what the world holds: the host's steps made infinities of them.
      {"pose place 1e30", patched_f(pose, 8 + 16 + 36, 1e30f)},
      {"pose place -1e30", patched_f(pose, 8 + 16 + 36 + 8, -1e30f)},
      {"pose axis 3.4e38", patched_f(pose, 8 + 16, 3.4e38f)},
      {"pose mass 1e30", patched_f(pose, 8, 1e30f)},
      {"pose inertia 3.4e38", patched_f(pose, 8 + 4, 3.4e38f)},
      {"impact point 1e30", patched_f(truck_message::write_impact_events(id, ImpactEvents{}), 8 + 1, 1e30f)},
      {"impact level 3.4e38", patched_f(truck_message::write_impact_events(id, ImpactEvents{}), 8 + 17 + 13, 3.4e38f)},
      {"impact level -1e30", patched_f(truck_message::write_impact_events(id, ImpactEvents{}), 8 + 13, -1e30f)},
      {"slot 8", truck_message::write_slot(id, 1, 8)},
      {"slot -1", truck_message::write_slot(id, 1, -1)},
      {"slot what 1 without value", patched(truck_message::write_slot(id, 0, 0), 8, 1)},
      {"member elsewhere", patched(member, 8, 0)},
      {"member offset past the object", patched(member, 8, truck_message::kObjectSize)},
      {"member size 8", patched(member, 12, 8)},
      {"member size negative", patched(member, 12, -4)},
      {"member slot 9", patched(member, 16, 9)},
  };
  for (const Case& c : cases) {
    // The state is saved afresh for each case, so a change is reported under the case that made
    // it.
    const float mass = truck->mass;
    const T_Matrix matrix = truck->matrix;
    const int32_t slot = truck->setup.driverSlot;
    const ImpactEvents impacts = truck->impactEvents;
    EXPECT_FALSE(truck_message::receive(*truck, c.bytes.data(), c.bytes.size())) << c.what;
    EXPECT_EQ(std::memcmp(&truck->impactEvents, &impacts, sizeof impacts), 0) << c.what;
    EXPECT_EQ(truck->mass, mass) << c.what;
    EXPECT_EQ(std::memcmp(&truck->matrix, &matrix, sizeof matrix), 0) << c.what;
    EXPECT_EQ(truck->setup.driverSlot, slot) << c.what;
  }
}

}  // namespace

namespace {
std::vector<std::vector<uint8_t>> sentRecords;
// Copies the bytes, so the records outlive the sender's buffer.
void keep_sent(int16_t, const std::vector<uint8_t>& bytes) { sentRecords.push_back(bytes); }
}  // namespace

// What a peer would refuse never leaves: a pose or impacts that are no numbers, or past what the
// world holds, stay on this station; sane ones go.
TEST_F(TruckMessages, WhatAPeerWouldRefuseIsNeverSent) {
  MovingBoxNet& net = moving_box_net();
  const auto before = net.send;
  net.send = keep_sent;
  sentRecords.clear();
  const T_Matrix placed = truck->matrix;
  const float inf = std::numeric_limits<float>::infinity();
  for (float bad : {kNaN, inf, 1e30f, -1e30f, 3.4e38f}) {
    // The good matrix is put back before each change, so a pose is kept back for its one bad value
    // alone. The second reset below leaves the truck well placed for the sane sends after the
    // loop.
    truck->matrix = placed;
    truck->matrix.row[3].x = bad;
    truck_message::send_pose(*truck);
    truck->matrix = placed;
    truck->impactEvents = ImpactEvents{};
    truck->impactEvents.level[1] = bad;
    truck_message::send_impact_events(*truck);
    truck->impactEvents = ImpactEvents{};
    truck->impactEvents.point[3].y = bad;
    truck_message::send_impact_events(*truck);
  }
  EXPECT_TRUE(sentRecords.empty()) << sentRecords.size();
  truck->impactEvents = ImpactEvents{};
  truck->impactEvents.level[1] = 2.5f;
  truck_message::send_impact_events(*truck);
  truck_message::send_pose(*truck);
  ASSERT_EQ(sentRecords.size(), 2u);
  // Each as it went comes back whole at a peer.
  for (const auto& r : sentRecords) EXPECT_TRUE(truck_message::receive(*truck, r.data(), r.size()));
  // The hook belongs to an object shared beyond this test.
  net.send = before;
}

// A truck whose impacts stay no numbers is kept back at every step: warn.log counts the warning
// (the line once, then at 10, 100, 1000 times and its total once another line comes) instead of
// holding it 1,372 times.
TEST_F(TruckMessages, AStateKeptBackAtEveryStepIsCountedInTheLog) {
  set_warn_log_name("warn.log");
  // An old log would add to the text compared below.
  std::remove("warn.log");
  MovingBoxNet& net = moving_box_net();
  const auto before = net.send;
  net.send = keep_sent;
  sentRecords.clear();
  for (int step = 0; step < 1372; ++step) {
    truck->impactEvents = ImpactEvents{};
    truck->impactEvents.level[1] = kNaN;
    truck_message::send_impact_events(*truck);
  }
  // A different line ends the run of repeats and brings out the total, 1372, which is no power of
  // ten.
  warn_log_line("the race ends");
  net.send = before;
  EXPECT_TRUE(sentRecords.empty());
  std::ifstream in("warn.log");
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  char id[16];
  std::snprintf(id, sizeof id, "%lx", static_cast<unsigned long>(uint32_t(truck->netID)));  // the log's hexadecimal
  const std::string line =
      std::string("warning : _Vehicle::send_impact_events(): kept back events that are no numbers or past the world's ") + id;
  EXPECT_EQ(log, line + "\n" + line + " (10 times in a row)\n" + line + " (100 times in a row)\n" + line +
                     " (1000 times in a row)\n" + line + " (1372 times in a row)\nwarning : the race ends\n");
}

// The block's raw floats past what a ground or an engine can give are refused as numbers that are
// none are, and are never sent.
TEST(NetVehIn, ABlockWithRawFloatsPastTheWorldIsIgnored) {
  // Each case has one value out of range; the others are ordinary, so every limit is tried by
  // itself.
  const struct {
    T_Vector ground;
    float engine;
  } cases[] = {{T_Vector(1e30f, 0, 0), 1}, {T_Vector(0, -1e30f, 0), 1}, {T_Vector(0, 0, 3.4e38f), 1},
               {T_Vector(0, 0, 0), 3.4e38f}, {T_Vector(0, 0, 0), -1e30f}};
  for (const auto& c : cases) {
    _NetVehIn sent;
    sent.groundPoint = c.ground;
    sent.engineRate = c.engine;
    // Large finite values pass through put() and are refused by get(), whereas NaN and infinity
    // are already replaced by 0 here, as the last part shows.
    sent.put();
    _NetVehIn r;
    r.speed = 7.0f;
    std::memcpy(r.block, sent.block, NETVAR_SIZE);
    EXPECT_FALSE(r.get()) << c.ground.x << " " << c.ground.y << " " << c.ground.z << " " << c.engine;
    EXPECT_EQ(r.speed, 7.0f);
  }
  _NetVehIn noNumbers;
  noNumbers.groundPoint = T_Vector(kNaN, 0, std::numeric_limits<float>::infinity());
  noNumbers.engineRate = kNaN;
  noNumbers.put();
  _NetVehIn r;
  std::memcpy(r.block, noNumbers.block, NETVAR_SIZE);
  EXPECT_TRUE(r.get());  // sent as 0
  EXPECT_EQ(r.groundPoint.x, 0.0f);
  EXPECT_EQ(r.engineRate, 0.0f);
}
