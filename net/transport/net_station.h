// One station's end of the session transport over UDP: it hosts a session (a star: every other
// station talks only to the host, which relays) or joins one, and gives the game each message once
// and in order per sender, with the players' comings and goings between them.
//
// The host hands out player ids (itself 1, joiners 2, 3, ... never reused in a session), stamps
// every message it relays with its true sender and relays a broadcast to all but that sender. A
// player silent for 5 s, or one that has acknowledged nothing of what it was sent by its last
// resend (about 6 s), is destroyed; when the host goes silent or leaves, the session ends for every joiner (each other
// player is reported destroyed, then nothing more arrives). Resends back off and are paced, so
// that a peer that takes nothing costs little until it is dropped.
//
// Joining finds the host by a broadcast on the local network or at a given address; it waits at
// most about two seconds. A host offers itself only to a joiner of the same game, version and
// session name, and only while it has room.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <condition_variable>
#include <vector>

#include "net/transport/net_frame.h"
#include "net/transport/net_link.h"
#include "platform/udp_socket.h"

namespace platform {

// One received message. kind 1: a player was created, 2: destroyed, 4: data. The address holds the
// player's id in its first four bytes (little-endian), the other eight are zero. Data carries a zero
// byte after its `length` bytes.
struct SRMIMessage {
  enum : int32_t { created = 1, destroyed = 2, data_message = 4 };
  int32_t kind = 0;
  uint8_t address[12] = {};
  std::vector<uint8_t> data;
  int32_t length = 0;
};

struct NetConfig {
  uint16_t port = 28960;
  std::string host = "127.0.0.1";             // the host address provider's session
  std::string broadcast = "255.255.255.255";  // where the local network provider looks
};

// The loss, delay and reordering test shim: applied to every datagram the station sends.
struct NetShim {
  double loss = 0.0;       // the share of datagrams dropped
  double delayMs = 0.0;    // how long each is held first
  double reorder = 0.0;    // the share held a little longer, so that later ones overtake them
  double duplicate = 0.0;  // the share sent twice
  uint32_t seed = 1;
  bool active() const { return loss > 0 || delayMs > 0 || reorder > 0 || duplicate > 0; }
};
// HAULWAY_NET_LOSS and HAULWAY_NET_REORDER (shares, 0..1; a number above 1 is a percentage) and
// HAULWAY_NET_DELAY (milliseconds).
NetShim net_shim_from_env();

// A failure of this machine's own network call (a socket that cannot be made, a send or a receive
// that the system refuses for this machine's own fault): the site's two numbers and text for the
// transport's fatal report (net_fatal.h), and the system's error number.
struct NetFault {
  int site = 0, code = 0, error = 0;
  const char* text = "";
};

// Results of connect.
enum NetConnectResult : int { net_connected = 0, net_no_session = 1, net_unavailable = 3 };

// A peer's IPv4 address and port, in host order.
struct NetPeerAddr {
  uint32_t ip = 0;
  uint16_t port = 0;
  bool operator==(const NetPeerAddr& o) const { return ip == o.ip && port == o.port; }
};

class NetStation {
 public:
  static constexpr double kSilenceMs = 5000.0;
  static constexpr double kPingMs = 500.0;
  static constexpr double kDiscoverMs = 600.0;
  static constexpr double kJoinMs = 1500.0;
  static constexpr int kLocalNetwork = 0, kHostAddress = 1;
  static const char* const kProviderNames[2];

  // `clock` gives milliseconds for the session's time-outs, resends and keep-alives (wall time when
  // empty); the waits while joining are always wall time.
  explicit NetStation(NetConfig config, NetShim shim = {}, std::function<double()> clock = {});
  ~NetStation();
  NetStation(const NetStation&) = delete;
  NetStation& operator=(const NetStation&) = delete;

  // Hosts (create) or joins a session; a station already in one leaves it first. While connected a
  // service thread keeps the session going (resends, acknowledgements, relays, keep-alives).
  int connect(int provider, bool create, int maxPlayers, const char* sessionName);
  // Leaves the session (the others are told) and stops the service thread.
  void close();
  bool connected() const;
  bool hosting() const;
  uint32_t local_id() const;
  // The host's player id (this station's own when it hosts), 0 outside a session. After the host
  // ended the session it stays the ended session's host until this station closes or connects
  // again: what the host said last (its race over) still waits in the inbox under its id.
  uint32_t host_id() const;

  // To one player (0: to all others). False when the message cannot go: not in a session, an
  // unknown player or oneself.
  bool send(uint32_t to, const void* bytes, size_t n);
  // The next message, or false when none waits.
  bool receive(SRMIMessage& m);
  // The other players now in the session.
  std::vector<uint32_t> players() const;
  // How many datagrams this station has sent again since it was made.
  uint64_t resent() const;
  // How many datagrams it dropped because their sender field named another station than the one
  // they came from.
  uint64_t forged() const;
  // How many datagrams it holds now: sent and not yet acknowledged, or held back by the shim.
  size_t kept() const;
  // The first fault of this machine's own network calls that the station met since it connected,
  // on the caller's thread or its service thread. The station never ends the program itself: it
  // meets a fault while it holds its lock, which leaving the session (the program's way out) takes
  // again, and on its service thread, which must not end the process. It stops using the socket
  // (its service thread idles) and leaves the fault to the caller, which ends the program on its
  // own thread once the station's call has returned. close() and connect() forget it.
  std::optional<NetFault> fault() const;

  // One round of the session's work at the clock's time: read every waiting datagram, send what
  // is due. The service thread calls it; tests may too.
  void pump();
  // A datagram that arrived from `from`, as the socket gives it (the fuzzer feeds these).
  void take_datagram(const NetPeerAddr& from, const uint8_t* bytes, size_t n);
  // Hosts a session without a socket, so that datagrams can be fed in by take_datagram alone.
  void host_without_socket(int maxPlayers, const char* sessionName);
  // Joins without a socket, so that the host's side can be fed in by take_datagram alone: the
  // host's offer and its answer to a join asked under `nonce`, taken as a joiner takes them from the
  // network. 1 joined, -1 refused, 0 when the offer is not one to take or the answer none to it.
  int join_without_socket(const char* sessionName, const NetPeerAddr& host, uint32_t nonce, const uint8_t* offer,
                          size_t offerSize, const uint8_t* answer, size_t answerSize);

 private:
  struct Peer {
    uint32_t id = 0;
    NetPeerAddr addr;
    uint32_t nonce = 0;
    NetLink link;
    double lastHeard = 0, lastSent = 0;
  };
  enum class Role { none, host, client };

  double now() const;
  int open_socket(uint16_t port, bool bindAny);
  void close_socket();
  int join(int provider);
  bool discover(const NetPeerAddr& where, NetPeerAddr& host);
  // A host's answer to the discovery: true when it offers our session with room.
  bool offer_taken(const uint8_t* bytes, size_t n) const;
  // The host's answer to our join asked under `nonce`: 1 accepted (this station is its client
  // now), -1 refused, 0 no answer to it.
  int answer_taken(const NetPeerAddr& host, uint32_t nonce, const uint8_t* bytes, size_t n);
  int wait_datagram(double deadlineMs, NetPeerAddr& from, std::vector<uint8_t>& bytes);
  void pump_locked();
  void send_held(double t);
  void read_socket();
  void take_locked(const NetPeerAddr& from, const uint8_t* bytes, size_t n);
  void host_take(const NetPeerAddr& from, const netframe::Header& h, const uint8_t* payload);
  void host_join(const NetPeerAddr& from, const netframe::Header& h, const uint8_t* payload);
  void host_route(Peer& from, const NetLink::Arrival& a);
  void client_take(const netframe::Header& h, const uint8_t* payload);
  void client_deliver(const NetLink::Arrival& a);
  void push_to(Peer& p, uint8_t type, uint32_t from, uint32_t to, const void* payload, size_t n);
  void destroy_peer(uint32_t id);
  void end_session();
  void leave();
  void deliver(int32_t kind, uint32_t id, const uint8_t* data, size_t n);
  Peer* peer_by_addr(const NetPeerAddr& a);
  Peer* peer_by_id(uint32_t id);
  void send_raw_header(const NetPeerAddr& to, uint8_t type, uint32_t seq, const void* payload, size_t n);
  void transmit(Peer* p, const NetPeerAddr& to, const std::vector<uint8_t>& datagram);
  void transmit_now(const NetPeerAddr& to, const std::vector<uint8_t>& datagram);
  // Keeps the first fault (with the system's error number as it stands now).
  void met_fault(int site, int code, const char* text);
  void service();
  void stop_service();

  NetConfig config_;
  NetShim shim_;
  std::function<double()> clock_;
  mutable std::mutex mutex_;
  UdpSocket socket_;
  bool offline_ = false;  // in a session without a socket
  Role role_ = Role::none;
  netframe::SessionDescription session_;
  int maxPlayers_ = 8;
  uint32_t localId_ = 0, nextId_ = 2;
  uint32_t endedHost_ = 0;  // the host of a session it ended, while its messages may wait
  std::vector<std::unique_ptr<Peer>> peers_;  // the host's joiners; a joiner's one peer, the host
  std::vector<uint32_t> others_;              // a joiner's view of the other players (host first)
  std::deque<SRMIMessage> inbox_;
  std::mt19937 rng_;
  struct Held {
    double due;
    NetPeerAddr to;
    std::vector<uint8_t> datagram;
  };
  std::vector<Held> held_;
  std::thread thread_;
  std::condition_variable stopCv_;
  bool stopping_ = false;
  uint64_t resent_ = 0;
  uint64_t forged_ = 0;
  std::optional<NetFault> fault_;
};

}  // namespace platform
