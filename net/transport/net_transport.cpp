// The process-wide session transport: one station and the calls the game makes on it.
#include "net/transport/net_transport.h"

#include <cerrno>
#include <cstring>
#include <deque>
#include <memory>
#include <string>

#include "engine/diagnostics.h"
#include "platform/clock.h"
#include "net/transport/net_fatal.h"

namespace platform {

namespace {

struct Transport {
  NetConfig config;
  bool initialised = false;
  std::unique_ptr<NetStation> station;
  std::deque<uint32_t> query;  // the remote players still to be listed
  uint64_t forgedMark = 1;     // the station's count of forged datagrams that is told next
  const char* names[3] = {NetStation::kProviderNames[0], NetStation::kProviderNames[1], nullptr};
};

Transport& transport() {
  static Transport t;
  return t;
}

bool all_ones(const uint8_t address[12]) {
  for (int i = 0; i < 12; ++i)
    if (address[i] != 0xFF) return false;
  return true;
}

int take_next(uint8_t address[12]) {
  std::memset(address, 0, 12);
  auto& q = transport().query;
  if (q.empty()) return -1;
  netframe::put_u32(address, q.front());
  q.pop_front();
  return 0;
}

// A fault of this machine's own network calls that the station met, on this thread or on its
// service thread, ends the program here: on the game's thread and with the station's lock free,
// since the way out (the exit hooks) leaves the session through the station.
void end_on_fault(const NetStation* s) {
  if (!s) return;
  if (const std::optional<NetFault> f = s->fault()) {
    errno = f->error;
    net_fatal(f->site, f->code, f->text);
  }
}

}  // namespace

void net_configure(const NetConfig& config) { transport().config = config; }
const NetConfig& net_config() { return transport().config; }

int net_init(const char /*name*/[12]) {
  Transport& t = transport();
  if (t.initialised) return 0;
  net_enum_providers();
  t.initialised = true;
  return 0;
}

int net_close() {
  Transport& t = transport();
  if (t.station) {
    t.station->close();
    pace_virtual_clock(false);
  }
  t.station.reset();
  return 0;
}

int net_shutdown() {
  net_close();
  transport().initialised = false;
  transport().query.clear();
  return 0;
}

bool net_initialised() { return transport().initialised; }

void net_enum_providers() {}  // the two providers are always there

const char* const* net_provider_names() {
  net_enum_providers();
  return transport().names;
}

int net_connect(int provider, int create, int maxPlayers, const char* sessionName) {
  Transport& t = transport();
  net_close();
  t.station = std::make_unique<NetStation>(t.config, net_shim_from_env());
  t.forgedMark = 1;
  const int r = t.station->connect(provider, create != 0, maxPlayers, sessionName);
  end_on_fault(t.station.get());
  if (r != net_connected) t.station.reset();
  else pace_virtual_clock(true);
  return r;
}

void net_use_station(std::unique_ptr<NetStation> station) {
  net_close();
  transport().station = std::move(station);
  transport().forgedMark = 1;
}

int net_broadcast(const void* bytes, int32_t count) {
  if (!bytes) net_fatal(618, 234, "Invalid buffer");
  if (count <= 0 || size_t(count) > netframe::kMaxMessage) net_fatal(622, 235, "Invalid buffer size");
  if (NetStation* s = transport().station.get()) {
    s->send(0, bytes, size_t(count));
    end_on_fault(s);
  }
  return 0;
}

int net_send(const uint8_t address[12], const void* bytes, int32_t count) {
  if (all_ones(address)) return net_broadcast(bytes, count);
  if (!bytes) net_fatal(651, 2341, "Invalid buffer");
  if (count <= 0 || size_t(count) > netframe::kMaxMessage) net_fatal(655, 2351, "Invalid buffer size");
  const uint32_t to = netframe::get_u32(address);
  // A player that is gone by now is not this machine's fault: the message is dropped.
  if (NetStation* s = transport().station.get()) {
    if (to != 0) s->send(to, bytes, size_t(count));
    end_on_fault(s);
  }
  return 0;
}

// The station counts the datagrams it drops for naming another sender than their source, on its
// own thread; the game's thread tells the count as it reads, as a peer's repeated refusals are
// told: the first, then at 10, 100, 1000, ...
void tell_forged(Transport& t) {
  const uint64_t n = t.station->forged();
  if (n < t.forgedMark) return;
  warn_log_line(("network: dropped datagrams whose sender is not their source (" + std::to_string(n) + " times)").c_str());
  while (t.forgedMark <= n && t.forgedMark <= UINT64_MAX / 10) t.forgedMark *= 10;
}

int net_receive(SRMIMessage& m) {
  Transport& t = transport();
  NetStation* s = t.station.get();
  if (!s) return -1;
  tell_forged(t);
  const bool taken = s->receive(m);
  end_on_fault(s);
  return taken ? 0 : -1;
}

int net_first_player(uint8_t address[12]) {
  Transport& t = transport();
  t.query.clear();
  if (t.station)
    for (uint32_t id : t.station->players()) t.query.push_back(id);
  return take_next(address);
}

int net_next_player(uint8_t address[12]) { return take_next(address); }

uint32_t net_local_player() { return transport().station ? transport().station->local_id() : 0; }

uint32_t net_host_player() { return transport().station ? transport().station->host_id() : 0; }

}  // namespace platform
