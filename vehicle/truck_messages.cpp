// Building, sending and applying the truck's messages.
#include "vehicle/truck_messages.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "collision/moving_box.h"
#include "engine/diagnostics.h"
#include "engine/le_bytes.h"
#include "vehicle/vehicle.h"
#include "vehicle/vehicle_seams.h"

namespace truck_message {

namespace {

struct Writer {
  std::vector<uint8_t> bytes;
  Writer(int32_t net_id, int32_t type) {
    i32(net_id);
    i32(type);
  }
  void i32(int32_t v) {
    bytes.resize(bytes.size() + 4);
    put_le32(&bytes[bytes.size() - 4], uint32_t(v));
  }
  void f32(float v) {
    bytes.resize(bytes.size() + 4);
    put_le_float(&bytes[bytes.size() - 4], v);
  }
  void vec(const T_Vector& v) { f32(v.x), f32(v.y), f32(v.z); }
};

int32_t i32_at(const uint8_t* p) { return int32_t(get_le32(p)); }
float f32_at(const uint8_t* p) { return get_le_float(p); }
T_Vector vec_at(const uint8_t* p) { return T_Vector(f32_at(p), f32_at(p + 4), f32_at(p + 8)); }

void send(const std::vector<uint8_t>& bytes) {
  if (MovingBoxNet& net = moving_box_net(); net.send) net.send(_MovingItem::net_id_next(), bytes);
}

// The heaviest truck and the largest inertia a record may give (kg, kg m^2): far past any truck's.
constexpr float kMassReach = 1.0e7f, kInertiaReach = 1.0e10f;
// An impact's level (its speed change) past this is no impact that a truck can meet.
constexpr float kImpactLevelReach = 1.0e4f;

// An impact at a place on the truck the world can hold, of a level a truck can meet.
bool impact_in_world(const T_Vector& point, float level) {
  return within_reach(point, kWorldReach) && std::fabs(level) <= kImpactLevelReach;
}

// A body a truck can be: a mass, inertia and placement the world can hold (false for NaN).
bool body_in_world(float mass, const T_Vector& inertia, const T_Matrix& m) {
  return std::isfinite(mass) && mass > 0 && mass <= kMassReach && within_reach(inertia, kInertiaReach) &&
         placement_in_world(m);
}

bool impacts_in_world(const ImpactEvents& e) {
  for (int s = 0; s < 4; ++s)
    if (!impact_in_world(e.point[s], e.level[s])) return false;
  return true;
}

bool drop(const char* why, int32_t value) {
  warn_log(why, uint32_t(value));
  return false;
}

// A length is told as the number it is; ids, slots and types keep the log's hexadecimal.
bool drop_length(const char* why, uint32_t length) {
  warn_log_count(why, length);
  return false;
}

bool receive_pose(_Vehicle& v, const uint8_t* body) {
  const float mass = f32_at(body);
  const T_Vector inertia = vec_at(body + 4);
  T_Matrix m;
  for (int r = 0; r < 4; ++r) m.row[r] = vec_at(body + 16 + 12 * r);
  // A mass, inertia or placement past what the world holds is refused as one that is no number.
  const bool sane = body_in_world(mass, inertia, m);
  const double det = sane ? m.determinant() : 0.0;
  if (!sane || !std::isfinite(det) || std::fabs(det) < 1e-12)
    return drop("_Vehicle::receive_pose(): dropped a pose that is no placement", 1);
  v.mass = mass;
  v.inertia = inertia;
  v.matrix = m;
  v.inv_matrix.set_inverse(m);
  v.ms.mass = mass;
  v.ms.inertia = inertia;
  v.compute_plane_extents();
  return true;
}

bool receive_damage_keys(_Vehicle& v, const uint8_t* body) {
  for (int k = 0; k < 9; ++k) v.damageKeys[k].stage = std::clamp(int32_t(body[k]), 0, v.damageKeys[k].count);
  return true;
}

bool receive_impact_events(_Vehicle& v, const uint8_t* body) {
  ImpactEvents e;
  for (int s = 0; s < 4; ++s) {
    const uint8_t* p = body + 17 * s;
    e.flag[s] = p[0];
    e.point[s] = vec_at(p + 1);
    e.level[s] = f32_at(p + 13);
    if (!impact_in_world(e.point[s], e.level[s]))
      return drop("_Vehicle::receive_impact_events(): dropped events that are no numbers or past the world's", s);
  }
  v.impactEvents = e;
  return true;
}

bool valid_slot(int32_t slot) { return slot >= 0 && slot <= 7; }

}  // namespace

std::vector<uint8_t> write_pose(int32_t net_id, float mass, const T_Vector& inertia, const T_Matrix& matrix) {
  Writer w(net_id, kPose);
  w.f32(mass);
  w.vec(inertia);
  for (const T_Vector& r : matrix.row) w.vec(r);
  return w.bytes;
}

std::vector<uint8_t> write_damage_keys(int32_t net_id, const int32_t stages[9]) {
  Writer w(net_id, kDamageKeys);
  for (int k = 0; k < 9; ++k) w.bytes.push_back(uint8_t(stages[k]));
  return w.bytes;
}

std::vector<uint8_t> write_impact_events(int32_t net_id, const ImpactEvents& e) {
  Writer w(net_id, kImpacts);
  for (int s = 0; s < 4; ++s) {
    w.bytes.push_back(uint8_t(e.flag[s]));
    w.vec(e.point[s]);
    w.f32(e.level[s]);
  }
  return w.bytes;
}

std::vector<uint8_t> write_slot(int32_t net_id, int32_t what, int32_t slot) {
  Writer w(net_id, kSlot);
  w.i32(what);
  if (what == 1) w.i32(slot);
  return w.bytes;
}

std::vector<uint8_t> write_member(int32_t net_id, int32_t offset, const void* bytes, int32_t size) {
  Writer w(net_id, kMember);
  w.i32(offset);
  w.i32(size);
  const auto* b = static_cast<const uint8_t*>(bytes);
  w.bytes.insert(w.bytes.end(), b, b + std::max(size, 0));
  return w.bytes;
}

// What a peer would refuse is never sent: a step that went wrong here stays on this station.
// A truck's state that went wrong stays wrong from step to step: its warning is counted.
void send_pose(_Vehicle& v) {
  if (!body_in_world(v.mass, v.inertia, v.matrix)) {
    warn_log_each_step("_Vehicle::send_pose(): kept back a pose that is no placement", uint32_t(v.netID));
    return;
  }
  send(write_pose(v.netID, v.mass, v.inertia, v.matrix));
}
void send_damage_keys(_Vehicle& v) { send(write_damage_keys(v.netID, v.damageKeySentStages)); }
void send_impact_events(_Vehicle& v) {
  if (!impacts_in_world(v.impactEvents)) {
    warn_log_each_step("_Vehicle::send_impact_events(): kept back events that are no numbers or past the world's",
                       uint32_t(v.netID));
    return;
  }
  send(write_impact_events(v.netID, v.impactEvents));
}
void send_slot(_Vehicle& v, int32_t what) { send(write_slot(v.netID, what, v.setup.driverSlot)); }

int sendMember(_Vehicle& v, const void* member, int32_t size, std::vector<uint8_t>* sent) {
  // Only the driver's slot travels this way; its place in the object is a fixed code on the wire.
  if (member != &v.setup.driverSlot || size != 4) return 0;
  std::vector<uint8_t> bytes = write_member(v.netID, kDriverSlotMember, member, size);
  send(bytes);
  if (sent) *sent = std::move(bytes);
  return 1;
}

bool receive(_Vehicle& v, const uint8_t* m, size_t length) {
  if (!m || length < 8) return drop_length("_Vehicle::receiveNetMessage(): dropped a message shorter than its header", uint32_t(length));
  const int32_t id = i32_at(m), type = i32_at(m + 4);
  if (id != v.netID) return drop("_Vehicle::receiveNetMessage():receivednetid!=netID", id);
  const uint8_t* body = m + 8;
  switch (type) {
    case kPose:
      if (length != kPoseBytes) break;
      return receive_pose(v, body);
    case kDamageKeys:
      if (length != kDamageKeyBytes) break;
      return receive_damage_keys(v, body);
    case kImpacts:
      if (length != kImpactBytes) break;
      return receive_impact_events(v, body);
    case kSlot: {
      if (length != kSlotBytes && length != kSlotWithValueBytes) break;
      const int32_t what = i32_at(body);
      if (what != 1) return length == kSlotBytes;
      if (length != kSlotWithValueBytes) break;
      const int32_t slot = i32_at(body + 4);
      if (!valid_slot(slot)) return drop("_Vehicle::receive_slot(): dropped a slot outside 0..7", slot);
      v.setup.driverSlot = slot;
      return true;
    }
    case kMember: {
      if (length < kMemberHeaderBytes) break;
      const int32_t offset = i32_at(body), size = i32_at(body + 4);
      if (size < 0 || length != kMemberHeaderBytes + size_t(size)) break;
      if (offset != kDriverSlotMember || size != 4)
        return drop("_Vehicle::receiveMember(): dropped a member that is not the driver's slot", offset);
      const int32_t slot = i32_at(body + 8);
      if (!valid_slot(slot)) return drop("_Vehicle::receiveMember(): dropped a slot outside 0..7", slot);
      v.setup.driverSlot = slot;
      v.set_shadow();  // the shadow set's slot is the driver's
      return true;
    }
    default:
      return drop("_Vehicle::receiveNetMessage(): dropped a message of unknown type", type);
  }
  return drop_length("_Vehicle::receiveNetMessage(): dropped a message whose length does not fit its type", uint32_t(length));
}

void install() {
  VehicleSend& s = vehicle_send();
  s.send_pose = send_pose;
  s.send_damage_keys = send_damage_keys;
  s.send_impact_events = send_impact_events;
  s.receive = [](_Vehicle& truck, const uint8_t* message, int length) {
    if (length > 0) receive(truck, message, size_t(length));
  };
}

}  // namespace truck_message
