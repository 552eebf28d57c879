// The system application with networking: the transport's start and stop, the serving and joining
// polls and the answers to joins.
#include "net/net_sys_appl.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/diagnostics.h"
#include "engine/ini.h"
#include "net/packet.h"
#include "platform/clock.h"
#include "net/transport/net_fatal.h"
#include "net/transport/net_transport.h"

namespace {

constexpr const char* kSessionName = "racegroup";
constexpr int kProbe = 902, kAnswer = 901;

ExitHook g_replaced_hook = nullptr;

void net_exit_hook() {
  if (auto* sys = dynamic_cast<vrNetSysAppl*>(sys_appl())) sys->net_stop();
  if (g_replaced_hook) g_replaced_hook();
}

void transport_fatal(const char* text) { internal_error(text); }

void name12(const char* name, size_t keep, char out[12]) {
  std::memset(out, 0, 12);
  if (name) std::strncpy(out, name, keep);
}

// A joiner's name: the bytes before the first zero within the record, at most 8 of them, none a
// control character. False for a name that cannot be.
bool join_name(const uint8_t* data, size_t n, std::string& name) {
  const void* zero = std::memchr(data, 0, n);
  const size_t len = zero ? size_t(static_cast<const uint8_t*>(zero) - data) : n;
  name.assign(reinterpret_cast<const char*>(data), std::min(len, vrNetSysAppl::kJoinNameMax));
  for (unsigned char c : name)
    if (c < 32 || c == 127) return false;
  return true;
}

}  // namespace

vrNetSysAppl::vrNetSysAppl(const char* iniName) : vrSysAppl(iniName) {
  const ExitHook previous = set_exit_hook(&net_exit_hook);
  if (previous != &net_exit_hook) g_replaced_hook = previous;
  platform::set_net_fatal_report(&transport_fatal);
  platform::NetConfig config;
  // The session's port: one that is no whole number or no port at all keeps the default, and says so.
  const std::string portText = ini_get_text("ENV", "netport", "N", iniPath.c_str(), 96);
  if (portText.empty() || portText[0] != 'N') {
    long long port = 0;
    if (ini_whole_number(portText.c_str(), port) && port > 0 && port < 65536) {
      config.port = uint16_t(port);
    } else {
      char line[200];
      std::snprintf(line, sizeof line, "%s: [ENV] netport \"%s\" is no port (1..65535); %u is used instead",
                    iniPath.c_str(), printable_name(portText.c_str()).c_str(), unsigned(config.port));
      warn_log_line(line);
    }
  }
  config.host = ini_get_text("ENV", "nethost", config.host.c_str(), iniPath.c_str(), 64);
  config.broadcast = ini_get_text("ENV", "netbroadcast", config.broadcast.c_str(), iniPath.c_str(), 64);
  platform::net_configure(config);
  if (ini_get_text("ENV", "net", "off", iniPath.c_str(), 16) == "on") {
    netOn = 1;
    char name[12];
    name12("nettest", 11, name);
    platform::net_init(name);
  }
}

vrNetSysAppl::~vrNetSysAppl() {
  if (netOn) platform::net_shutdown();
  netOn = 0;
  const ExitHook current = set_exit_hook(g_replaced_hook);
  if (current != &net_exit_hook) set_exit_hook(current);
}

double vrNetSysAppl::now() const { return clockMs ? clockMs() : platform::clock_ms(); }

void vrNetSysAppl::net_start(const char* name, int, int) {
  if (netOn) return;
  char n[12];
  name12(name, 7, n);
  platform::net_init(n);
  stationIndex = 0;
  playerIndex = 0;
  stationCount = 1;
  netOn = 1;
}

void vrNetSysAppl::net_stop() {
  if (!netOn) return;
  platform::net_shutdown();
  netOn = 0;
  connected = 0;
  sessionState = session_none;
  serverGone = 0;
  answered_.clear();
  departed_.clear();
  forget_peer_warnings();
  lastProbe_ = lastConnect_ = lastAsk_ = -1e300;
}

uint32_t vrNetSysAppl::last_sender() const { return platform::netframe::get_u32(lastSender); }

int vrNetSysAppl::station_of(uint32_t player) const {
  if (!netOn || player == 0) return -1;
  if (sessionState == session_serving) {
    if (player == platform::net_local_player()) return 0;
    const auto it = answered_.find(player);
    return it == answered_.end() ? -1 : it->second.first;
  }
  if (sessionState == session_joined) {
    if (player == platform::net_host_player()) return 0;
    if (player == platform::net_local_player()) return stationIndex;
  }
  return -1;
}

int vrNetSysAppl::human_slot_of(int station) const {
  if (!netOn || sessionState == session_none) return -1;
  if (station == 0) return 0;
  if (sessionState == session_joined) return station == stationIndex ? playerIndex : -1;
  for (const auto& [player, answer] : answered_)
    if (answer.first == station) return answer.second;
  return -1;
}

template <class F>
void vrNetSysAppl::read_messages(int recordId, F&& f) {
  platform::SRMIMessage m;
  static uint8_t buffer[packet::kSize];
  bool more = true;
  // Bounded: what arrives while the loop runs waits for the next frame.
  for (int i = 0; i < 1024 && more && platform::net_receive(m) == 0; ++i) {
    std::memcpy(lastSender, m.address, 12);
    take_departure(m.kind, last_sender());
    if (m.kind != platform::SRMIMessage::data_message || m.length <= 0) continue;
    const PeerWarnings peer(last_sender());
    packet p;
    p.setData(m.data.data(), size_t(m.length));
    int type = 0;
    for (int r = p.first(type); r == packet::ok && more; r = p.next(type)) {
      int id = 0, count = 0;
      if (type != packet::kBytes || p.getBytes(id, count, buffer, int(sizeof buffer)) != packet::ok) continue;
      if (id == recordId) more = f(last_sender(), buffer, size_t(count));
    }
    m.kind = 0;
  }
}

void vrNetSysAppl::take_departure(int32_t kind, uint32_t player) {
  if (!netOn || kind != platform::SRMIMessage::destroyed || player == 0) return;
  if (sessionState == session_joined) {
    if (player == platform::net_host_player()) serverGone = 1;
    return;
  }
  if (sessionState != session_serving) return;
  const auto it = answered_.find(player);
  if (it == answered_.end() || departed_.count(player)) return;
  const int station = it->second.first, slot = it->second.second;
  // Joins are taken only before the game begins: only then can the last joiner's station be
  // given to the next, and its answer forgotten.
  const bool undone = joinCallback && station == stationCount - 1;
  if (undone) {
    --stationCount;
    answered_.erase(it);
  } else {
    departed_.insert(player);
  }
  if (leftCallback) leftCallback(slot, undone);
}

void vrNetSysAppl::broadcast_long(int id, int32_t value) {
  packet p;
  p.putLong(id, value);
  platform::net_broadcast(p.data(), p.byteCount());
}

int vrNetSysAppl::wait_for_players(double startMs) {
  if (!netOn || sessionState != session_none) return 0;
  if (!connected) {
    platform::net_enum_providers();
    if (platform::net_connect(providerIndex, 1, kMaxStations, kSessionName) != 0) return 0;
    connected = 1;
  }
  const double t = now();
  if (t - lastProbe_ >= 1000.0) {
    broadcast_long(kProbe, 0);
    lastProbe_ = t;
  }
  // This station hosts its session: an answer 901 could only come from one of its joiners, which
  // serve nothing, so none is taken as a sign of another server.
  read_messages(-1, [](uint32_t, const uint8_t*, size_t) { return true; });
  if (t - startMs >= 10000.0) sessionState = session_serving;
  return 1;
}

void vrNetSysAppl::serve_joins(const char* serverText) {
  read_messages(kProbe, [&](uint32_t from, const uint8_t* bytes, size_t n) {
    std::string name;
    if (join_name(bytes, n, name)) answer_join(name.c_str(), serverText);
    else warn_log("vrNetSysAppl: dropped a join whose name is no name, from player", from);
    return true;
  });
}

void vrNetSysAppl::answer_join(const char* name, const char* serverText) {
  if (sessionState != session_serving || !serverText) return;
  const size_t textLength = std::strlen(serverText);
  if (textLength > kServerTextMax) return;
  const uint32_t asker = last_sender();
  uint8_t station, player;
  if (auto it = answered_.find(asker); it != answered_.end()) {
    // Asked again before the answer arrived: the same answer, no second station.
    station = it->second.first;
    player = it->second.second;
  } else {
    const int answer = joinCallback ? joinCallback(name, stationCount) : 0xFF;
    if (answer == 0xFF) {
      // The refusal is the absence of an answer; the asker gives up on its own.
      if (!joinCallback) log_refused_join(name, "the game is under way");
      return;
    }
    station = uint8_t(stationCount);
    player = uint8_t(answer);
    answered_[asker] = {station, player};
    ++stationCount;
  }
  uint8_t reply[2 + kServerTextMax + 1];
  reply[0] = station;
  reply[1] = player;
  std::memcpy(reply + 2, serverText, textLength + 1);
  packet p;
  p.putBytes(kAnswer, reply, int(textLength + 3));
  platform::net_send(lastSender, p.data(), p.byteCount());
}

void vrNetSysAppl::join_server(const char* name, char* serverText) {
  if (!netOn || sessionState != session_none) return;
  const double t = now();
  if (!connected) {
    if (t - lastConnect_ < 5000.0) return;
    lastConnect_ = t;
    platform::net_enum_providers();
    if (platform::net_connect(providerIndex, 0, kMaxStations, kSessionName) != 0) return;
    connected = 1;
    connectedAt_ = t;
  }
  if (t - lastAsk_ >= 1000.0) {
    lastAsk_ = t;
    const size_t len = name ? std::strlen(name) : 0;
    packet p;
    if (p.putBytes(kProbe, name ? name : "", int(len + 1))) platform::net_broadcast(p.data(), p.byteCount());
  }
  const uint32_t host = platform::net_host_player();
  read_messages(kAnswer, [&](uint32_t from, const uint8_t* buffer, size_t count) {
    // Only the host answers; its text ends within the record and the numbers fit the game.
    const uint8_t* text = buffer + 2;
    const void* end = count > 2 ? std::memchr(text, 0, count - 2) : nullptr;
    if (from != host || !end || size_t(static_cast<const uint8_t*>(end) - text) > kServerTextMax ||
        buffer[0] >= kMaxStations || buffer[1] >= kMaxStations) {
      warn_log("vrNetSysAppl: dropped an answer to the join, from player", from);
      return true;
    }
    sessionState = session_joined;
    stationIndex = buffer[0];
    playerIndex = buffer[1];
    std::memcpy(serverAddress, lastSender, 12);
    if (serverText) std::strcpy(serverText, reinterpret_cast<const char*>(text));
    return false;  // answered: what follows is the game's
  });
}

bool vrNetSysAppl::join_unanswered() const {
  return netOn && connected && sessionState == session_none && now() - connectedAt_ >= kJoinWaitMs;
}

void vrNetSysAppl::join_under_way(const uint8_t* bytes, size_t n) {
  if (!netOn || sessionState != session_serving || joinCallback) return;
  std::string name;
  if (join_name(bytes, n, name)) log_refused_join(name.c_str(), "the game is under way");
}

void vrNetSysAppl::log_refused_join(const char* name, const char* why) const {
  // Asked again every second: written once for each asker (the peer's warnings count the rest).
  const PeerWarnings peer(last_sender());
  warn_log((std::string("vrNetSysAppl: refused the join of \"") + (name ? name : "") + "\" (" + why +
            "), from player")
               .c_str(),
           last_sender());
}
