// The session transport's datagram framing: headers, session descriptions, offers and acceptances.
#include "net/transport/net_frame.h"

#include <cstring>

namespace platform::netframe {

namespace {

// Turns headers and session messages into datagram bytes and back. The put functions for offers
// and acceptances build payloads, and encode sets a payload behind its header; decode checks a
// datagram's frame and finds its payload, and the get functions parse payloads. Numbers are stored
// byte by byte, so the machine's own byte order plays no part. No state is kept between calls.
constexpr uint8_t kMagic[4] = {'H', 'W', 'N', 'T'};
// The game's own id: every copy of the game shows it, a session of anything else is not joined.
constexpr uint8_t kGameId[16] = {0x6b, 0x1d, 0x39, 0xa2, 0x51, 0x0e, 0x4c, 0x7f,
                                 0x9a, 0x33, 0xd8, 0x06, 0xc4, 0x2e, 0x75, 0xb9};
constexpr uint32_t kVersion = 1;

}  // namespace

void put_u32(uint8_t* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = uint8_t(v >> (8 * i));
}

uint32_t get_u32(const uint8_t* at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t(at[i]) << (8 * i);
  return v;
}

bool reliable(uint8_t type) { return type == kData || type == kCreated || type == kDestroyed; }

std::vector<uint8_t> encode(Header h, const void* payload, size_t n) {
  std::vector<uint8_t> out(kHeaderSize + n);
  std::memcpy(out.data(), kMagic, 4);
  out[4] = h.type;
  out[5] = 0;
  // The length goes out in 16 bits, low byte first: 300 becomes 0x2C, 0x01. Nothing here limits n,
  // so callers must keep it within kMaxMessage, or decode refuses the result.
  out[6] = uint8_t(n);
  out[7] = uint8_t(n >> 8);
  put_u32(&out[8], h.seq);
  put_u32(&out[12], h.from);
  put_u32(&out[16], h.to);
  if (n) std::memcpy(out.data() + kHeaderSize, payload, n);
  return out;
}

bool decode(const uint8_t* bytes, size_t n, Header& h, const uint8_t*& payload) {
  if (n < kHeaderSize || n > kMaxDatagram || std::memcmp(bytes, kMagic, 4) != 0 || bytes[5] != 0) return false;
  const uint8_t type = bytes[4];
  if (type < kEnum || type > kLeave) return false;
  const size_t length = size_t(bytes[6] | (bytes[7] << 8));
  if (kHeaderSize + length != n) return false;
  h.type = type;
  h.length = uint16_t(length);
  h.seq = get_u32(bytes + 8);
  h.from = get_u32(bytes + 12);
  h.to = get_u32(bytes + 16);
  // This points into the caller's buffer, so it is valid only as long as those bytes are.
  payload = bytes + kHeaderSize;
  return true;
}

SessionDescription our_session(const char* name) {
  SessionDescription d;
  std::memcpy(d.game, kGameId, 16);
  d.version = kVersion;
  // The copy stops at 31 characters and strncpy fills what is left of them with zeros, so the
  // field stays terminated and same_session can compare all 32 bytes.
  if (name) std::strncpy(d.name, name, SessionDescription::kNameSize - 1);
  return d;
}

bool same_session(const SessionDescription& a, const SessionDescription& b) {
  return std::memcmp(a.game, b.game, 16) == 0 && a.version == b.version &&
         std::memcmp(a.name, b.name, SessionDescription::kNameSize) == 0;
}

void put_session(uint8_t* at, const SessionDescription& d) {
  std::memcpy(at, d.game, 16);
  put_u32(at + 16, d.version);
  std::memcpy(at + 20, d.name, SessionDescription::kNameSize);
}

bool get_session(const uint8_t* at, size_t n, SessionDescription& d) {
  // Extra bytes are allowed because get_offer passes its whole 60-byte payload, of which the
  // description is the first 52.
  if (n < SessionDescription::kSize) return false;
  std::memcpy(d.game, at, 16);
  d.version = get_u32(at + 16);
  std::memcpy(d.name, at + 20, SessionDescription::kNameSize);
  // Without a zero in the field, the strlen below would run past its end.
  if (std::memchr(d.name, 0, SessionDescription::kNameSize) == nullptr) return false;
  // The padding after the name is zero, so that two descriptions compare by their bytes.
  const size_t len = std::strlen(d.name);
  std::memset(d.name + len, 0, SessionDescription::kNameSize - len);
  return true;
}

std::vector<uint8_t> put_offer(const Offer& o) {
  std::vector<uint8_t> out(Offer::kSize);
  put_session(out.data(), o.session);
  put_u32(&out[SessionDescription::kSize], o.players);
  put_u32(&out[SessionDescription::kSize + 4], o.maxPlayers);
  return out;
}

bool get_offer(const uint8_t* at, size_t n, Offer& o) {
  if (n != Offer::kSize || !get_session(at, n, o.session)) return false;
  o.players = get_u32(at + SessionDescription::kSize);
  o.maxPlayers = get_u32(at + SessionDescription::kSize + 4);
  return true;
}

std::vector<uint8_t> put_accept(const Accept& a) {
  // Players beyond the 64th are left out, and the count written is the cut one, so it still
  // matches the payload's length in get_accept.
  const size_t count = a.players.size() < Accept::kMaxPlayers ? a.players.size() : Accept::kMaxPlayers;
  std::vector<uint8_t> out(12 + 4 * count);
  put_u32(&out[0], a.id);
  put_u32(&out[4], a.host);
  put_u32(&out[8], uint32_t(count));
  for (size_t i = 0; i < count; ++i) put_u32(&out[12 + 4 * i], a.players[i]);
  return out;
}

bool get_accept(const uint8_t* at, size_t n, Accept& a) {
  if (n < 12) return false;
  const uint32_t count = get_u32(at + 8);
  // The count is bounded and must match the length before any player id is read: 3 players need
  // exactly 24 bytes.
  if (count > Accept::kMaxPlayers || n != 12 + 4 * size_t(count)) return false;
  a.id = get_u32(at);
  a.host = get_u32(at + 4);
  if (a.id == 0 || a.host == 0 || a.id == a.host) return false;
  a.players.clear();
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t p = get_u32(at + 12 + 4 * i);
    // A refusal here leaves the result partly filled, so it may be used only when the function
    // returns true.
    if (p == 0 || p == a.id) return false;
    a.players.push_back(p);
  }
  return true;
}

}  // namespace platform::netframe
