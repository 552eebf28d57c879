// The object synchronisation tables of a scene: the send table, whose entries are packed into packet
// records on every network tick, and the receive table, whose entries take the records that arrive
// (or are replayed) by their 16-bit identifier.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/math.h"

class packet;

// Entry kinds.
enum NetKind : int32_t {
  net_switch = 0,    // a case switch node: its current case (long record)
  net_space = 1,     // a space node: its world placement (short pose record)
  net_object = 2,    // a whole received object (its Task): its removal (long record)
  net_long = 3,      // a 32-bit value
  net_double = 4,    // a double, sent as a float
  net_callback = 5,  // a block filled and taken by a callback (byte record)
  net_block = 6,     // a raw block (byte record)
};

// The callback of a kind-5 entry: fills `size` bytes from the state when sending, takes them when
// receiving.
using NetBlockCallback = void (*)(void* state, uint8_t* bytes, int size, bool sending);

struct NetAnmItem {
  uint16_t id = 0;
  int32_t kind = 0;
  void* state = nullptr;
  int32_t size = 0;
  NetBlockCallback callback = nullptr;
  const void* owner = nullptr;  // the object that registered it, which takes it away when it goes
  uint32_t announcer = 0;       // a copy's entry: the player whose object it copies, the only one it hears
  // A space every station both sends and takes (a roadside post any truck may knock over): it
  // takes a placement only when that leans it further from upright than it leans here, and none
  // once it lies down, so that stations never undo each other's knocks and end up alike.
  bool shared = false;
};

// Kind-1 poses: position and three angles from a placement, and back.
void pose_from_matrix(const T_Matrix& m, float pose[6]);
T_Matrix matrix_from_pose(const float pose[6]);

class NetRecvTable {
 public:
  static constexpr int kBuckets = 10;
  NetAnmItem* add(int id, int32_t kind, void* state, const void* owner = nullptr);
  NetAnmItem* add_block(int id, void* state, int32_t size, const void* owner = nullptr);
  NetAnmItem* add_callback(int id, void* state, NetBlockCallback callback, int32_t size, const void* owner = nullptr);
  NetAnmItem* find(int id) const;
  void* find_pointer(int id) const;
  // Applies a record of the requested kind to the entry of that identifier: 1 when applied.
  // Blocks are taken only when the record's length is the entry's size.
  int apply(int id, int32_t kind, const void* data, size_t length);
  void remove_owner(const void* owner);
  void clear();
  // The entries with identifiers first..last take records only from the player.
  void set_announcer(int first, int last, uint32_t player);

 private:
  std::vector<std::unique_ptr<NetAnmItem>> buckets_[kBuckets];
};

class NetSendTable {
 public:
  NetAnmItem* add(int id, int32_t kind, void* state, const void* owner = nullptr);
  NetAnmItem* add_block(int id, void* state, int32_t size, const void* owner = nullptr);
  NetAnmItem* add_callback(int id, void* state, NetBlockCallback callback, int32_t size, const void* owner = nullptr);
  void remove_owner(const void* owner);
  void clear();
  size_t size() const { return entries_.size(); }
  // Packs every entry into packets that stop growing once they reach 3000 bytes; `out` takes each.
  template <class Out>
  void send_all(Out&& out) const;
  // Appends the entry's record; false when the packet has no room for it.
  static bool append(packet& p, const NetAnmItem& e);
  const std::vector<std::unique_ptr<NetAnmItem>>& entries() const { return entries_; }

 private:
  std::vector<std::unique_ptr<NetAnmItem>> entries_;  // newest first
};

#include "net/packet.h"

template <class Out>
void NetSendTable::send_all(Out&& out) const {
  size_t i = 0;
  while (i < entries_.size()) {
    packet p;
    while (i < entries_.size() && p.byteCount() < 3000) append(p, *entries_[i++]);
    out(p);
  }
}
