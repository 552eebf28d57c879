// The send and receive tables: registering entries, packing them, and applying received records.
#include "net/net_tables.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/task.h"
#include "physics/car_math.h"
#include "scene/node.h"
#include "scene/scene_services.h"

namespace {

// Only the low 16 bits of the identifier are kept, so 65537 is stored as 1; find() cuts its
// argument the same way. `owner` serves as the key by which remove_owner picks entries.
std::unique_ptr<NetAnmItem> make_item(int id, int32_t kind, void* state, int32_t size, NetBlockCallback callback,
                                      const void* owner) {
  auto e = std::make_unique<NetAnmItem>();
  e->id = uint16_t(id);
  e->kind = kind;
  e->state = state;
  e->size = size;
  e->callback = callback;
  e->owner = owner;
  return e;
}

// `requested` is the kind of the record that came, `kind` that of the entry. A long may feed a
// switch, an object or a long, and a block a callback or a block; other kinds must match exactly.
// apply() reads the data by the entry's kind, so a placement entry must never be handed a long's
// four bytes.
bool fits(int32_t requested, int32_t kind) {
  if (requested == net_long) return kind == net_switch || kind == net_object || kind == net_long;
  if (requested == net_block) return kind == net_callback || kind == net_block;
  return requested == kind;
}

// A block entry (kinds 5 and 6) of either table: `add`, then its size and callback.
template <class Table>
NetAnmItem* add_sized(Table& table, int id, int32_t kind, void* state, int32_t size, NetBlockCallback callback,
                      const void* owner) {
  NetAnmItem* e = table.add(id, kind, state, owner);
  e->size = size;
  e->callback = callback;
  return e;
}

// A shared space's knock: the placement leans the node further from upright (its z axis further
// down) than it stands now, and the node does not lie down already (its z axis below one half).
bool leans_further(vrNode* node, const T_Matrix& placement) {
  T_Matrix world;
  get_space_world_matrix(node, world);
  const float here = world.row[2].z;
  // With the node upright at 1.0, a placement at 0.9 passes and one at 0.99995 does not: the small
  // margin keeps rounding from counting as a knock. A node at 0.4 takes none.
  return here >= 0.5f && placement.row[2].z < here - 1e-4f;
}

// The entries are destroyed, so pointers to them from add() or find() must not be used afterwards.
// A null owner removes those registered without one.
template <class List>
void remove_from(List& list, const void* owner) {
  list.erase(std::remove_if(list.begin(), list.end(), [owner](const auto& e) { return e->owner == owner; }), list.end());
}

}  // namespace

// The position is the matrix's fourth row and the angles come from carm::to_pose, narrowed to
// float. matrix_from_pose takes the six values in the same order.
void pose_from_matrix(const T_Matrix& m, float pose[6]) {
  const carm::Pose p = carm::to_pose(m);
  pose[0] = m.row[3].x, pose[1] = m.row[3].y, pose[2] = m.row[3].z;
  pose[3] = float(p.a), pose[4] = float(p.b), pose[5] = float(p.c);
}

T_Matrix matrix_from_pose(const float pose[6]) {
  carm::Pose p;
  p.x = pose[0], p.y = pose[1], p.z = pose[2];
  p.a = pose[3], p.b = pose[4], p.c = pose[5];
  return carm::from_pose(p);
}

// The newest entry goes to the front, so among entries with one identifier find() returns the
// latest, and an older one comes back into use once the newer is removed.
NetAnmItem* NetRecvTable::add(int id, int32_t kind, void* state, const void* owner) {
  auto& bucket = buckets_[uint16_t(id) % kBuckets];
  bucket.insert(bucket.begin(), make_item(id, kind, state, 0, nullptr, owner));
  return bucket.front().get();
}

NetAnmItem* NetRecvTable::add_block(int id, void* state, int32_t size, const void* owner) {
  return add_sized(*this, id, net_block, state, size, nullptr, owner);
}

NetAnmItem* NetRecvTable::add_callback(int id, void* state, NetBlockCallback callback, int32_t size, const void* owner) {
  return add_sized(*this, id, net_callback, state, size, callback, owner);
}

NetAnmItem* NetRecvTable::find(int id) const {
  const uint16_t key = uint16_t(id);
  for (const auto& e : buckets_[key % kBuckets])
    if (e->id == key) return e.get();
  return nullptr;
}

void* NetRecvTable::find_pointer(int id) const {
  NetAnmItem* e = find(id);
  return e ? e->state : nullptr;
}

// Returns 1 when the entry took the record, even if its value was then passed over, and 0 when no
// entry fits or a block's length is wrong. Only blocks and callbacks have their length checked:
// for the other kinds the caller must supply a whole T_Matrix or four bytes.
int NetRecvTable::apply(int id, int32_t kind, const void* data, size_t length) {
  NetAnmItem* e = find(id);
  if (!e || !fits(kind, e->kind) || !e->state || !data) return 0;
  switch (e->kind) {
    case net_switch: {
      int32_t v;
      std::memcpy(&v, data, 4);
      auto* node = static_cast<vrNode*>(e->state);
      // A child number outside the list is ignored: with three children, 0 to 2 are taken.
      if (v >= 0 && v < node->listCount()) set_case_child(node, v);
      return 1;
    }
    case net_space: {
      auto* node = static_cast<vrNode*>(e->state);
      const T_Matrix& m = *static_cast<const T_Matrix*>(data);
      // A shared space takes a placement only when it tips the node further, so a peer's copy
      // still standing cannot raise one already knocked.
      if (e->shared && !leans_further(node, m)) return 1;
      set_space_matrix(node, m, 0);
      return 1;
    }
    case net_object:
      // The copy goes at its task's next turn (it may be the one running now); the entry points at
      // nothing from here on.
      static_cast<Task*>(e->state)->post_delete(0);
      // A repeated record for this identifier now fails the test at the top, and no second delete
      // is posted.
      e->state = nullptr;
      return 1;
    case net_long:
      std::memcpy(e->state, data, 4);
      return 1;
    case net_double: {
      float f;
      // A double travels as a four-byte float, so it arrives with a float's precision.
      std::memcpy(&f, data, 4);
      *static_cast<double*>(e->state) = f;
      return 1;
    }
    case net_callback:
      if (length != size_t(e->size)) return 0;
      // The last argument tells the direction: false hands over received bytes, true in append()
      // asks for bytes to send.
      e->callback(e->state, static_cast<uint8_t*>(const_cast<void*>(data)), e->size, false);
      return 1;
    case net_block:
      if (length != size_t(e->size)) return 0;
      std::memcpy(e->state, data, length);
      return 1;
    default: return 0;
  }
}

void NetRecvTable::remove_owner(const void* owner) {
  for (auto& b : buckets_) remove_from(b, owner);
}

// Both ends are included, and identifiers without an entry are skipped.
void NetRecvTable::set_announcer(int first, int last, uint32_t player) {
  for (int id = first; id <= last; ++id)
    if (NetAnmItem* e = find(id)) e->announcer = player;
}

void NetRecvTable::clear() {
  for (auto& b : buckets_) b.clear();
}

NetAnmItem* NetSendTable::add(int id, int32_t kind, void* state, const void* owner) {
  entries_.insert(entries_.begin(), make_item(id, kind, state, 0, nullptr, owner));
  return entries_.front().get();
}

NetAnmItem* NetSendTable::add_block(int id, void* state, int32_t size, const void* owner) {
  return add_sized(*this, id, net_block, state, size, nullptr, owner);
}

NetAnmItem* NetSendTable::add_callback(int id, void* state, NetBlockCallback callback, int32_t size, const void* owner) {
  return add_sized(*this, id, net_callback, state, size, callback, owner);
}

void NetSendTable::remove_owner(const void* owner) { remove_from(entries_, owner); }
void NetSendTable::clear() { entries_.clear(); }

// True also covers entries with nothing to send, so it does not prove that the packet grew. False
// comes only from one of the packet's put calls.
bool NetSendTable::append(packet& p, const NetAnmItem& e) {
  if (!e.state) return true;
  switch (e.kind) {
    case net_switch: return p.putLong(e.id, get_case_child(static_cast<vrNode*>(e.state)));
    case net_space: {
      T_Matrix world;
      // The world matrix is sent, so the pose does not depend on the node's parents.
      get_space_world_matrix(static_cast<vrNode*>(e.state), world);
      float pose[6];
      pose_from_matrix(world, pose);
      // A placement past what the world holds (a step gone wrong) stays here: peers refuse it.
      if (!pose_in_world(pose)) return true;
      return p.putPose(e.id, pose, 0);
    }
    case net_object: return true;
    case net_long: {
      int32_t v;
      std::memcpy(&v, e.state, 4);
      return p.putLong(e.id, v);
    }
    case net_double: {
      const double v = *static_cast<const double*>(e.state);
      // Tested after narrowing, since a finite double such as 1e39 is too large for a float.
      return std::isfinite(float(v)) ? p.putFloat(e.id, v) : true;  // no number: never sent
    }
    case net_callback: {
      // Zeroed first, so bytes the callback leaves alone go out as zero. Sizes are held to 0 to
      // 320: an entry of 400 would send 320 bytes, which a receiving entry of 400 turns down for
      // its length.
      uint8_t bytes[320] = {};
      const int n = std::clamp(e.size, 0, int(sizeof bytes));
      e.callback(e.state, bytes, n, true);
      return p.putBytes(e.id, bytes, n);
    }
    case net_block: return p.putBytes(e.id, e.state, e.size);
    default: return true;
  }
}
