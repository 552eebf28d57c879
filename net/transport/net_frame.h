// The session transport's datagram framing: what one UDP datagram between two stations carries.
//
// Every datagram starts with a 20-byte header, little-endian:
//   0  4  magic "HWNT"
//   4  1  type (below)
//   5  1  zero
//   6  2  payload length in bytes (the datagram is exactly header + payload long)
//   8  4  sequence number: of the reliable stream for DATA, CREATED and DESTROYED; the next number
//         expected for ACK; the joiner's nonce for JOIN, ACCEPT and REFUSE; 0 otherwise
//   12 4  the sending player's id (the host stamps it with the true sender when it relays)
//   16 4  the receiving player's id, 0 for every player
// The payload of a DATA datagram is the game's message (a packet's used bytes) unchanged, at most
// 4096 bytes. A datagram that is shorter than its header says, longer, of an unknown type or with
// another magic is not a datagram of this transport and is dropped unread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::netframe {

constexpr size_t kHeaderSize = 20;
constexpr size_t kMaxMessage = 4096;
constexpr size_t kMaxDatagram = kHeaderSize + kMaxMessage;

enum Type : uint8_t {
  kEnum = 1,       // a joiner looking for sessions (broadcast): the session description
  kOffer = 2,      // a host answering kEnum: the session description and its player counts
  kJoin = 3,       // a joiner asking to join: the session description; seq = its nonce
  kAccept = 4,     // the host taking it on: its id, the host's id and the players already there
  kRefuse = 5,     // the host refusing it: the reason
  kData = 6,       // reliable: one message of the game
  kCreated = 7,    // reliable: a player joined (payload: its id)
  kDestroyed = 8,  // reliable: a player left or fell silent (payload: its id)
  kAck = 9,        // every reliable datagram below seq has arrived
  kPing = 10,      // nothing to say, but still here
  kLeave = 11,     // the sender leaves the session
};

struct Header {
  uint8_t type = 0;
  uint16_t length = 0;
  uint32_t seq = 0;
  uint32_t from = 0;
  uint32_t to = 0;
};

bool reliable(uint8_t type);

// The whole datagram of a header and its payload (the header's length is set from `n`).
std::vector<uint8_t> encode(Header h, const void* payload, size_t n);
// The header of a datagram and where its payload starts; false for anything that is not a whole
// datagram of a known type.
bool decode(const uint8_t* bytes, size_t n, Header& h, const uint8_t*& payload);

// What a joiner shows and a host checks: the game's fixed id, the version, the session's name.
struct SessionDescription {
  static constexpr size_t kNameSize = 32;
  static constexpr size_t kSize = 16 + 4 + kNameSize;
  uint8_t game[16] = {};
  uint32_t version = 0;
  char name[kNameSize] = {};  // zero-terminated, zero-padded
};
// This game's description of a session of the name (cut to 31 characters).
SessionDescription our_session(const char* name);
bool same_session(const SessionDescription& a, const SessionDescription& b);
void put_session(uint8_t* at, const SessionDescription& d);
// False when fewer than kSize bytes are there or the name is not terminated within its field.
bool get_session(const uint8_t* at, size_t n, SessionDescription& d);

// The host's offer: the description, then the players there and the most it takes.
struct Offer {
  static constexpr size_t kSize = SessionDescription::kSize + 8;
  SessionDescription session;
  uint32_t players = 0, maxPlayers = 0;
};
std::vector<uint8_t> put_offer(const Offer& o);
bool get_offer(const uint8_t* at, size_t n, Offer& o);

// The host's acceptance: the joiner's new id, the host's id, and the ids of the players already in
// the session (the host's among them), at most 64.
struct Accept {
  static constexpr size_t kMaxPlayers = 64;
  uint32_t id = 0, host = 0;
  std::vector<uint32_t> players;
};
std::vector<uint8_t> put_accept(const Accept& a);
bool get_accept(const uint8_t* at, size_t n, Accept& a);

enum RefuseReason : uint32_t { kFull = 1, kForeign = 2 };

void put_u32(uint8_t* at, uint32_t v);
uint32_t get_u32(const uint8_t* at);

}  // namespace platform::netframe
