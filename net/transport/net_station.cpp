// One station's end of the session transport: sockets, the join, the host's star and relay, the
// reliable links, silence and leaving, and the test shim.
#include "net/transport/net_station.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace platform {

using namespace netframe;

// Indexed by the provider number that connect takes: kLocalNetwork is 0 and kHostAddress is 1, so
// the order here must follow those constants.
const char* const NetStation::kProviderNames[2] = {"UDP: local network", "UDP: host address"};

namespace {

// Counts from the first call, on a steady clock, so a change of the system's time cannot stretch
// or cut the waits while joining.
double wall_ms() {
  using namespace std::chrono;
  static const steady_clock::time_point start = steady_clock::now();
  return duration<double, std::milli>(steady_clock::now() - start).count();
}

bool parse_ipv4(const std::string& text, uint16_t port, NetPeerAddr& out) {
  if (!platform::parse_ipv4(text.c_str(), out.ip)) return false;
  out.port = port;
  return true;
}

// Reads a share in either form: "0.05" gives 0.05, "5" gives 5 / 100 = 0.05, "1" means the whole
// and "250" is cut from 2.5 to 1. Unset, empty or non-numeric text gives 0.
double share_from_env(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !*v) return 0.0;
  double x = std::strtod(v, nullptr);
  // Written as a negation so that NaN, which strtod accepts as text, also ends as 0; a plain x <=
  // 0 would let it through.
  if (!(x > 0)) return 0.0;
  if (x > 1) x /= 100.0;
  return std::min(x, 1.0);
}

void put_id(uint8_t address[12], uint32_t id) {
  std::memset(address, 0, 12);
  put_u32(address, id);
}

}  // namespace

NetShim net_shim_from_env() {
  NetShim s;
  s.loss = share_from_env("HAULWAY_NET_LOSS");
  s.reorder = share_from_env("HAULWAY_NET_REORDER");
  if (const char* d = std::getenv("HAULWAY_NET_DELAY")) s.delayMs = std::clamp(std::strtod(d, nullptr), 0.0, 10000.0);
  return s;
}

NetStation::NetStation(NetConfig config, NetShim shim, std::function<double()> clock)
    : config_(std::move(config)), shim_(shim), clock_(std::move(clock)), rng_(shim.seed) {}

// The service thread must be joined before the members go: destroying a std::thread that is still
// joinable ends the program.
NetStation::~NetStation() { close(); }

double NetStation::now() const { return clock_ ? clock_() : wall_ms(); }

// ---- sockets ----

int NetStation::open_socket(uint16_t port, bool bindAny) {
  // Failing to make a socket is recorded as a fault, while a port that cannot be bound just makes
  // the connection unavailable, which the caller can handle.
  switch (socket_.open(port, bindAny)) {
    case UdpSocket::Opened::ok: return net_connected;
    case UdpSocket::Opened::no_socket: met_fault(515, 2, "Cannot initialize the connection"); break;
    case UdpSocket::Opened::not_bound: break;
  }
  return net_unavailable;
}

void NetStation::close_socket() { socket_.close(); }

void NetStation::met_fault(int site, int code, const char* text) {
  if (!fault_) fault_ = NetFault{site, code, errno, text};
}

std::optional<NetFault> NetStation::fault() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return fault_;
}

void NetStation::transmit_now(const NetPeerAddr& to, const std::vector<uint8_t>& datagram) {
  // A session without a socket runs through this same sending code; its datagrams simply end here.
  // After a fault nothing more is sent until the fault is reset.
  if (!socket_.is_open() || fault_) return;
  // A busy socket is tried again at once, nine times in all, without sleeping, since the station's
  // lock is held. After that the datagram counts as lost.
  for (int attempt = 0; attempt < 9; ++attempt) {
    switch (socket_.send_to(to.ip, to.port, datagram.data(), datagram.size())) {
      case UdpSocket::Sent::ok: return;
      case UdpSocket::Sent::busy: continue;
      // This machine's own faults end the program; what the network or a peer does (unreachable,
      // refused) counts as a lost datagram, which the reliable links send again.
      case UdpSocket::Sent::fault: return met_fault(674, 5, "Cannot send message");
      case UdpSocket::Sent::lost: return;
    }
  }
}

// `p` is null when the address belongs to no peer, as with discovery and join requests. lastSent
// is stamped before the shim decides, so a datagram that the shim drops or holds still postpones
// the next ping.
void NetStation::transmit(Peer* p, const NetPeerAddr& to, const std::vector<uint8_t>& datagram) {
  const double t = now();
  if (p) p->lastSent = t;
  if (!shim_.active()) return transmit_now(to, datagram);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  // The draw lies in [0, 1), so a share of 0 drops nothing and a share of 1 drops everything.
  if (u(rng_) < shim_.loss) return;
  const int copies = u(rng_) < shim_.duplicate ? 2 : 1;
  double due = t + shim_.delayMs;
  // With a delay of 50, a datagram sent at 1000 and drawn for reordering with 0.5 is due at 1050 +
  // 1 + 15 = 1066. One sent at 1010 without the extra is due at 1060 and overtakes it.
  if (u(rng_) < shim_.reorder) due += 1.0 + 30.0 * u(rng_);
  for (int i = 0; i < copies; ++i) {
    if (due <= t) transmit_now(to, datagram);
    else held_.push_back(Held{due, to, datagram});
  }
}

// Sends outside the reliable link: nothing here is kept or sent again. `seq` is therefore free for
// the caller's use: the join's nonce in requests and answers, the next expected number in
// acknowledgements.
void NetStation::send_raw_header(const NetPeerAddr& to, uint8_t type, uint32_t seq, const void* payload, size_t n) {
  Header h;
  h.type = type;
  h.seq = seq;
  h.from = localId_;
  transmit(peer_by_addr(to), to, encode(h, payload, n));
}

// Returns 1 with a datagram, 0 when none came in this slice of the wait, -1 when the read gave
// nothing usable. The deadline is in wall_ms time, while the held datagrams follow the station's
// clock.
int NetStation::wait_datagram(double deadlineMs, NetPeerAddr& from, std::vector<uint8_t>& bytes) {
  // The shim's held datagrams go out meanwhile: the service thread does not run before the join.
  send_held(now());
  // Waits are cut to about 5 ms so that the caller's loop comes back often enough to send held
  // datagrams on time. The + 1 below rounds up: 0.4 ms left would otherwise become a wait of 0 and
  // a busy loop.
  const double left = std::min(deadlineMs - wall_ms(), 5.0);
  if (left <= 0) return 0;
  if (!socket_.wait_readable(int(left) + 1)) return 0;
  // The extra byte lets an oversized datagram show itself by a size above kMaxDatagram, instead of
  // passing for one that just fits.
  bytes.resize(kMaxDatagram + 1);
  const UdpSocket::Received r = socket_.receive(bytes.data(), bytes.size());
  if (r.kind != UdpSocket::Received::datagram || r.size > kMaxDatagram) return -1;  // nothing, or oversized: not read
  bytes.resize(r.size);
  from.ip = r.ip;
  from.port = r.port;
  return 1;
}

void NetStation::read_socket() {
  uint8_t buffer[kMaxDatagram + 1];
  // The session may end while its datagrams are read (the host leaving): the socket goes with it.
  for (int i = 0; i < 4096 && socket_.is_open(); ++i) {
    const UdpSocket::Received r = socket_.receive(buffer, sizeof buffer);
    if (r.kind == UdpSocket::Received::empty) return;
    if (r.kind == UdpSocket::Received::transient) continue;
    if (r.kind == UdpSocket::Received::fault) return met_fault(262, 1, "Receive error");
    if (r.size > kMaxDatagram) continue;  // oversized: not read
    take_locked(NetPeerAddr{r.ip, r.port}, buffer, r.size);
  }
}

// ---- connecting ----

int NetStation::connect(int provider, bool create, int maxPlayers, const char* sessionName) {
  // Must come before the lock: close() takes the same non-recursive mutex and joins the service
  // thread, which needs it too.
  close();
  std::lock_guard<std::mutex> lock(mutex_);
  session_ = our_session(sessionName);
  maxPlayers_ = std::clamp(maxPlayers, 1, int(Accept::kMaxPlayers));
  int r;
  if (create) {
    // A host binds the configured port, where joiners look for it; `provider` plays no part in
    // hosting.
    r = open_socket(config_.port, true);
    if (r == net_connected) {
      role_ = Role::host;
      localId_ = 1;
      nextId_ = 2;
    }
  } else {
    // The lock stays held through the whole join, so other calls on this station wait until it
    // succeeds or runs out of time.
    r = join(provider);
  }
  if (r != net_connected) return r;
  // stop_service left this set; the new thread would return at once if it were not cleared first.
  // The thread's first round waits for the lock until this call returns.
  stopping_ = false;
  thread_ = std::thread([this] { service(); });
  return r;
}

// Asks at once and then about every 150 ms, so roughly four times in the 600 ms, since either the
// question or the offer may be lost. The first acceptable offer wins.
bool NetStation::discover(const NetPeerAddr& where, NetPeerAddr& host) {
  const std::vector<uint8_t> ask = [&] {
    std::vector<uint8_t> b(SessionDescription::kSize);
    put_session(b.data(), session_);
    return b;
  }();
  const double deadline = wall_ms() + kDiscoverMs;
  double nextAsk = 0;
  while (wall_ms() < deadline && !fault_) {
    if (wall_ms() >= nextAsk) {
      send_raw_header(where, kEnum, 0, ask.data(), ask.size());
      nextAsk = wall_ms() + 150;
    }
    NetPeerAddr from;
    std::vector<uint8_t> bytes;
    if (wait_datagram(std::min(deadline, nextAsk), from, bytes) != 1) continue;
    if (!offer_taken(bytes.data(), bytes.size())) continue;
    // `where` may be a broadcast address, so the join goes to the address the offer came from.
    host = from;
    return true;
  }
  return false;
}

bool NetStation::offer_taken(const uint8_t* bytes, size_t n) const {
  Header h;
  const uint8_t* payload = nullptr;
  Offer offer;
  if (!decode(bytes, n, h, payload) || h.type != kOffer) return false;
  if (!get_offer(payload, h.length, offer) || !same_session(offer.session, session_)) return false;
  // The player count includes the host: 7 of 8 is taken, 8 of 8 is not.
  return offer.players < offer.maxPlayers;
}

// The nonce ties an answer to this join: a late answer to an earlier attempt has another one and
// is ignored. On acceptance the host becomes peers_[0], which the client's code relies on as its
// one peer.
int NetStation::answer_taken(const NetPeerAddr& host, uint32_t nonce, const uint8_t* bytes, size_t n) {
  Header h;
  const uint8_t* payload = nullptr;
  if (!decode(bytes, n, h, payload) || h.seq != nonce) return 0;
  if (h.type == kRefuse) return -1;
  Accept a;
  if (h.type != kAccept || !get_accept(payload, h.length, a)) return 0;
  role_ = Role::client;
  localId_ = a.id;
  auto p = std::make_unique<Peer>();
  p->id = a.host;
  p->addr = host;
  // Silence is counted from the join. Left at 0, these stamps could make the first round find the
  // host silent for longer than kSilenceMs.
  p->lastHeard = p->lastSent = now();
  peers_.push_back(std::move(p));
  others_ = a.players;
  return 1;
}

int NetStation::join(int provider) {
  NetPeerAddr host;
  if (provider == kLocalNetwork) {
    NetPeerAddr where;
    if (!parse_ipv4(config_.broadcast, config_.port, where)) return net_unavailable;
    // Port 0 lets the system pick a free port, so a joiner can run on the same machine as a host.
    if (open_socket(0, true) != net_connected) return net_unavailable;
    if (!discover(where, host)) {
      close_socket();
      return net_no_session;
    }
  } else if (provider == kHostAddress) {
    if (!parse_ipv4(config_.host, config_.port, host)) return net_unavailable;
    if (open_socket(0, true) != net_connected) return net_unavailable;
  } else {
    return net_unavailable;
  }
  // Setting the low bit keeps the nonce from being 0, the number that discovery requests and
  // offers carry.
  const uint32_t nonce = uint32_t(std::random_device{}()) | 1u;
  std::vector<uint8_t> ask(SessionDescription::kSize);
  put_session(ask.data(), session_);
  const double deadline = wall_ms() + kJoinMs;
  double nextAsk = 0;
  // Repeated requests carry the same nonce, so the host answers a repeat with the id it already
  // gave and does not add a second player.
  while (wall_ms() < deadline && !fault_) {
    if (wall_ms() >= nextAsk) {
      send_raw_header(host, kJoin, nonce, ask.data(), ask.size());
      nextAsk = wall_ms() + 150;
    }
    NetPeerAddr from;
    std::vector<uint8_t> bytes;
    if (wait_datagram(std::min(deadline, nextAsk), from, bytes) != 1 || !(from == host)) continue;
    const int answer = answer_taken(host, nonce, bytes.data(), bytes.size());
    // A refusal ends the wait early; silence uses up the full kJoinMs.
    if (answer < 0) break;
    if (answer > 0) return net_connected;
  }
  close_socket();
  return net_no_session;
}

int NetStation::join_without_socket(const char* sessionName, const NetPeerAddr& host, uint32_t nonce,
                                    const uint8_t* offer, size_t offerSize, const uint8_t* answer, size_t answerSize) {
  close();
  std::lock_guard<std::mutex> lock(mutex_);
  session_ = our_session(sessionName);
  offline_ = true;
  if (!offer_taken(offer, offerSize)) return 0;
  return answer_taken(host, nonce, answer, answerSize);
}

// No service thread starts here: time-outs, resends and pings happen only when pump() runs, or
// receive() finds the inbox empty.
void NetStation::host_without_socket(int maxPlayers, const char* sessionName) {
  close();
  std::lock_guard<std::mutex> lock(mutex_);
  session_ = our_session(sessionName);
  maxPlayers_ = std::clamp(maxPlayers, 1, int(Accept::kMaxPlayers));
  role_ = Role::host;
  localId_ = 1;
  nextId_ = 2;
  offline_ = true;
}

// A leave is not acknowledged or sent again, so each peer gets three copies against loss. They
// bypass the shim because close() clears held_ right afterwards, which would discard delayed ones.
void NetStation::leave() {
  for (auto& p : peers_)
    for (int i = 0; i < 3; ++i) {
      Header h;
      h.type = kLeave;
      h.from = localId_;
      transmit_now(p->addr, encode(h, nullptr, 0));
    }
}

void NetStation::close() {
  stop_service();
  std::lock_guard<std::mutex> lock(mutex_);
  // The others are told even after a fault: a send may fail for one datagram only. Where the socket
  // sends nothing any more, they find this station silent.
  fault_.reset();
  // Leaving needs the peers, the local id and the open socket, so it comes before they are
  // cleared.
  if (role_ != Role::none) leave();
  close_socket();
  role_ = Role::none;
  offline_ = false;
  localId_ = 0;
  endedHost_ = 0;
  peers_.clear();
  others_.clear();
  inbox_.clear();
  held_.clear();
  // Drops a fault that the leave messages themselves may have met, so that it does not carry over
  // into the next session.
  fault_.reset();
}

void NetStation::stop_service() {
  {
    // Setting the flag under the lock means the service thread cannot miss it between its check
    // and its wait. The lock is released before the join below, because the thread needs it to
    // wake and finish.
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  stopCv_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void NetStation::service() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_) {
    if (!fault_) pump_locked();
    // Waiting releases the lock for up to 5 ms between rounds, which is when the game's calls get
    // in; stop_service cuts the wait short.
    stopCv_.wait_for(lock, std::chrono::milliseconds(5));
  }
}

uint64_t NetStation::resent() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return resent_;
}

uint64_t NetStation::forged() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return forged_;
}

size_t NetStation::kept() const {
  std::lock_guard<std::mutex> lock(mutex_);
  size_t n = held_.size();
  for (const auto& p : peers_) n += p->link.kept();
  return n;
}

bool NetStation::connected() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return role_ != Role::none;
}

bool NetStation::hosting() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return role_ == Role::host;
}

uint32_t NetStation::local_id() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return localId_;
}

uint32_t NetStation::host_id() const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (role_ == Role::host) return localId_;
  if (role_ == Role::none) return endedHost_;
  return !peers_.empty() ? peers_[0]->id : 0;
}

// ---- the game's side ----

bool NetStation::send(uint32_t to, const void* bytes, size_t n) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Success from here on means that the message was handed to a link, not that it has arrived.
  if (role_ == Role::none || to == localId_ || n > kMaxMessage) return false;
  if (role_ == Role::client) {
    if (peers_.empty()) return false;
    if (to != 0 && to != peers_[0]->id && std::find(others_.begin(), others_.end(), to) == others_.end()) return false;
    // Whoever the message is for, a client hands it to the host's link; `to` tells the host where
    // to route it.
    push_to(*peers_[0], kData, localId_, to, bytes, n);
    return true;
  }
  if (to == 0) {
    for (auto& p : peers_) push_to(*p, kData, localId_, 0, bytes, n);
    return true;
  }
  Peer* p = peer_by_id(to);
  if (!p) return false;
  push_to(*p, kData, localId_, to, bytes, n);
  return true;
}

bool NetStation::receive(SRMIMessage& m) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Does a round itself when nothing waits, so the caller need not wait for the service thread.
  // Once the session has ended the round does nothing, but messages already in the inbox still
  // come out.
  if (inbox_.empty()) pump_locked();
  if (inbox_.empty()) return false;
  m = std::move(inbox_.front());
  inbox_.pop_front();
  return true;
}

std::vector<uint32_t> NetStation::players() const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (role_ == Role::client) return others_;
  std::vector<uint32_t> ids;
  for (auto& p : peers_) ids.push_back(p->id);
  return ids;
}

void NetStation::deliver(int32_t kind, uint32_t id, const uint8_t* data, size_t n) {
  SRMIMessage m;
  m.kind = kind;
  put_id(m.address, id);
  if (kind == SRMIMessage::data_message) {
    m.data.assign(data, data + n);
    // The closing zero is not counted: a 5-byte message has 6 bytes in `data` and a length of 5.
    m.data.push_back(0);
    m.length = int32_t(n);
  }
  inbox_.push_back(std::move(m));
}

void NetStation::push_to(Peer& p, uint8_t type, uint32_t from, uint32_t to, const void* payload, size_t n) {
  Header h;
  h.type = type;
  h.from = from;
  h.to = to;
  // When the link gives no datagram, nothing goes out yet; pump_locked and the handling of
  // acknowledgements collect what it releases later through send_opened.
  if (const std::vector<uint8_t>* d = p.link.push(h, payload, n, now())) transmit(&p, p.addr, *d);
}

// The peers are held by unique_ptr, so the returned pointer survives growth of peers_, but not the
// removal of that peer.
NetStation::Peer* NetStation::peer_by_addr(const NetPeerAddr& a) {
  for (auto& p : peers_)
    if (p->addr == a) return p.get();
  return nullptr;
}

NetStation::Peer* NetStation::peer_by_id(uint32_t id) {
  for (auto& p : peers_)
    if (p->id == id) return p.get();
  return nullptr;
}

// ---- the session's work ----

void NetStation::pump() {
  std::lock_guard<std::mutex> lock(mutex_);
  pump_locked();
}

void NetStation::pump_locked() {
  if (role_ == Role::none || fault_) return;
  // Reading comes before the time-outs, so a datagram already waiting in the socket counts as a
  // sign of life. It may also end the session, which leaves peers_ empty and the rest of the round
  // with nothing to do.
  read_socket();
  const double t = now();
  send_held(t);
  // Ids are gathered first because destroy_peer erases from peers_, which would break the loop
  // over it.
  std::vector<uint32_t> silent;
  for (auto& p : peers_) {
    p->link.send_opened(t, [&](const std::vector<uint8_t>& d) { transmit(p.get(), p->addr, d); });
    resent_ += p->link.resend_due(t, [&](const std::vector<uint8_t>& d) { transmit(p.get(), p->addr, d); });
    // Any datagram to the peer moves lastSent, so pings fill only quiet spells: after a send at
    // 1000, the ping is due from 1500.
    if (t - p->lastSent >= kPingMs) {
      Header h;
      h.type = kPing;
      h.from = localId_;
      transmit(p.get(), p->addr, encode(h, nullptr, 0));
    }
    // Pings keep a quiet peer alive, but not one that takes nothing of what it is sent.
    if (t - p->lastHeard > kSilenceMs || p->link.given_up(t)) silent.push_back(p->id);
  }
  if (role_ == Role::client) {
    if (!silent.empty()) end_session();
    return;
  }
  for (uint32_t id : silent) destroy_peer(id);
}

void NetStation::send_held(double t) {
  if (held_.empty()) return;
  std::vector<Held> due;
  // With entries due at 30, 10 and 50 and t = 40, the one due at 50 stays in held_, while the
  // other two are moved out and sent as 10, then 30. They go straight to transmit_now, so the shim
  // does not act on them twice.
  auto split = std::stable_partition(held_.begin(), held_.end(), [t](const Held& h) { return h.due > t; });
  due.assign(std::make_move_iterator(split), std::make_move_iterator(held_.end()));
  held_.erase(split, held_.end());
  std::stable_sort(due.begin(), due.end(), [](const Held& a, const Held& b) { return a.due < b.due; });
  for (const Held& h : due) transmit_now(h.to, h.datagram);
}

void NetStation::take_datagram(const NetPeerAddr& from, const uint8_t* bytes, size_t n) {
  std::lock_guard<std::mutex> lock(mutex_);
  take_locked(from, bytes, n);
}

void NetStation::take_locked(const NetPeerAddr& from, const uint8_t* bytes, size_t n) {
  Header h;
  const uint8_t* payload = nullptr;
  if (!decode(bytes, n, h, payload)) return;
  // A host reads datagrams from any address, since a joiner is unknown at first; a client reads
  // only those from its host's address.
  if (role_ == Role::host) host_take(from, h, payload);
  else if (role_ == Role::client && !peers_.empty() && from == peers_[0]->addr) client_take(h, payload);
}

void NetStation::host_take(const NetPeerAddr& from, const Header& h, const uint8_t* payload) {
  if (h.type == kEnum) {
    SessionDescription d;
    // The 1 is the host itself: with a maximum of 8, seven joiners make the session full and
    // discovery requests get no answer.
    const uint32_t players = uint32_t(peers_.size() + 1);
    if (!get_session(payload, h.length, d) || !same_session(d, session_) || players >= uint32_t(maxPlayers_)) return;
    Offer o{session_, players, uint32_t(maxPlayers_)};
    const std::vector<uint8_t> b = put_offer(o);
    send_raw_header(from, kOffer, 0, b.data(), b.size());
    return;
  }
  if (h.type == kJoin) return host_join(from, h, payload);
  Peer* p = peer_by_addr(from);
  if (!p) return;
  // A joined peer stamps everything it sends with its own id: a frame that names another sender
  // is not its own (a forged leave would end its place in the session).
  if (h.from != p->id) {
    ++forged_;
    return;
  }
  // Stamped only after the sender check, so a frame under another id does not keep the peer alive.
  p->lastHeard = now();
  switch (h.type) {
    case kData: {
      std::vector<NetLink::Arrival> ready;
      p->link.arrive(h, payload, ready);
      const std::vector<uint8_t> early = p->link.early_arrivals();
      // Acknowledged even when the frame released nothing new: it may be a repeat sent because the
      // earlier acknowledgement was lost.
      send_raw_header(from, kAck, p->link.expected(), early.data(), early.size());
      const uint32_t id = p->id;
      for (const NetLink::Arrival& a : ready) {
        Peer* still = peer_by_id(id);
        if (!still) break;
        host_route(*still, a);
      }
      break;
    }
    case kAck:
      p->link.acknowledge(h.seq, payload, h.length);
      // The acknowledgement may have made room in the link, so waiting messages go out now and not
      // at the next round.
      p->link.send_opened(now(), [&](const std::vector<uint8_t>& d) { transmit(p, p->addr, d); });
      break;
    // The peer is freed by this call, so `p` must not be used after it.
    case kLeave: destroy_peer(p->id); break;
    default: break;  // pings only keep it alive; a joiner sends nothing else
  }
}

void NetStation::host_join(const NetPeerAddr& from, const Header& h, const uint8_t* payload) {
  SessionDescription d;
  if (!get_session(payload, h.length, d)) return;
  // A refusal lets the joiner give up at once. Its request number is returned as the answer's,
  // without which the joiner would ignore it.
  if (!same_session(d, session_)) {
    const uint8_t reason[4] = {kForeign, 0, 0, 0};
    return send_raw_header(from, kRefuse, h.seq, reason, 4);
  }
  if (Peer* p = peer_by_addr(from)) {
    // The same nonce means a repeated request, for instance after a lost acceptance, and is
    // answered again with the same id. Another nonce frees the old place before the room check
    // below, so rejoining a full session works.
    if (p->nonce != h.seq) {
      destroy_peer(p->id);  // the same address joining anew: the old player is gone
    } else {
      Accept a;
      a.id = p->id;
      a.host = localId_;
      a.players.push_back(localId_);
      for (auto& q : peers_)
        if (q->id != p->id) a.players.push_back(q->id);
      const std::vector<uint8_t> b = put_accept(a);
      return send_raw_header(from, kAccept, h.seq, b.data(), b.size());
    }
  }
  if (peers_.size() + 1 >= size_t(maxPlayers_)) {
    const uint8_t reason[4] = {kFull, 0, 0, 0};
    return send_raw_header(from, kRefuse, h.seq, reason, 4);
  }
  auto p = std::make_unique<Peer>();
  p->id = nextId_++;
  p->addr = from;
  p->nonce = h.seq;
  p->lastHeard = p->lastSent = now();
  Accept a;
  a.id = p->id;
  a.host = localId_;
  a.players.push_back(localId_);
  // Listed before the newcomer is added to peers_, so its own id is not among the other players it
  // is told of. The host comes first.
  for (auto& q : peers_) a.players.push_back(q->id);
  const uint32_t id = p->id;
  peers_.push_back(std::move(p));
  const std::vector<uint8_t> b = put_accept(a);
  send_raw_header(from, kAccept, h.seq, b.data(), b.size());
  uint8_t idBytes[4];
  put_u32(idBytes, id);
  // Announced on the same ordered links as the data, so the others learn of the newcomer before
  // its first relayed message, which client_deliver would drop from an unknown player.
  for (auto& q : peers_)
    if (q->id != id) push_to(*q, kCreated, localId_, 0, idBytes, 4);
  deliver(SRMIMessage::created, id, nullptr, 0);
}

void NetStation::host_route(Peer& from, const NetLink::Arrival& a) {
  const uint8_t* bytes = a.payload.data();
  const size_t n = a.payload.size();
  const uint32_t to = a.header.to;
  // The sender is who the link belongs to, whatever the datagram claims.
  if (to == 0) {
    deliver(SRMIMessage::data_message, from.id, bytes, n);
    for (auto& q : peers_)
      if (q->id != from.id) push_to(*q, kData, from.id, 0, bytes, n);
  } else if (to == localId_) {
    deliver(SRMIMessage::data_message, from.id, bytes, n);
  } else if (Peer* q = peer_by_id(to); q && q->id != from.id) {
    push_to(*q, kData, from.id, to, bytes, n);
  }
}

void NetStation::client_take(const Header& h, const uint8_t* payload) {
  Peer& host = *peers_[0];
  // The host stamps its own frames with its id; only the messages it relays carry another
  // player's, which are checked against the session's players as they are delivered.
  if (h.type != kData && h.from != host.id) {
    ++forged_;
    return;
  }
  host.lastHeard = now();
  switch (h.type) {
    case kData:
    case kCreated:
    // Comings, goings and data share one link and so one order: a player's messages stay between
    // its creation and its destruction.
    case kDestroyed: {
      std::vector<NetLink::Arrival> ready;
      host.link.arrive(h, payload, ready);
      const std::vector<uint8_t> early = host.link.early_arrivals();
      send_raw_header(host.addr, kAck, host.link.expected(), early.data(), early.size());
      for (const NetLink::Arrival& a : ready) client_deliver(a);
      break;
    }
    case kAck:
      host.link.acknowledge(h.seq, payload, h.length);
      host.link.send_opened(now(), [&](const std::vector<uint8_t>& d) { transmit(&host, host.addr, d); });
      break;
    // Destroys the peer that `host` refers to, so nothing may use it afterwards.
    case kLeave: end_session(); break;
    default: break;
  }
}

void NetStation::client_deliver(const NetLink::Arrival& a) {
  if (role_ != Role::client) return;
  const Header& h = a.header;
  if (h.type == kData) {
    if (h.to != 0 && h.to != localId_) return;
    // A message comes from another player of the session: sender 0 is nobody (and would pass the
    // game's checks as its own station's), and this station's own never come back.
    if (h.from == 0 || h.from == localId_) return;
    if (std::find(others_.begin(), others_.end(), h.from) == others_.end()) {
      ++forged_;
      return;
    }
    return deliver(SRMIMessage::data_message, h.from, a.payload.data(), a.payload.size());
  }
  if (a.payload.size() != 4) return;
  const uint32_t id = get_u32(a.payload.data());
  if (id == 0 || id == localId_) return;
  const auto at = std::find(others_.begin(), others_.end(), id);
  // A repeated acceptance can already list a player whose creation is also on its way over the
  // link. Checking others_ first reports each coming once, and likewise a going only for a player
  // that is known.
  if (h.type == kCreated && at == others_.end()) {
    others_.push_back(id);
    deliver(SRMIMessage::created, id, nullptr, 0);
  } else if (h.type == kDestroyed && at != others_.end()) {
    others_.erase(at);
    deliver(SRMIMessage::destroyed, id, nullptr, 0);
  }
}

void NetStation::destroy_peer(uint32_t id) {
  const auto at = std::find_if(peers_.begin(), peers_.end(), [id](const auto& p) { return p->id == id; });
  if (at == peers_.end()) return;
  // Erased before the announcement, so the departed peer gets no message. The id is taken by value
  // because callers pass it from the peer being freed here.
  peers_.erase(at);
  deliver(SRMIMessage::destroyed, id, nullptr, 0);
  uint8_t idBytes[4];
  put_u32(idBytes, id);
  for (auto& q : peers_) push_to(*q, kDestroyed, localId_, 0, idBytes, 4);
}

void NetStation::end_session() {
  // No other station takes the host's place: every other player is gone for this one.
  endedHost_ = role_ == Role::client && !peers_.empty() ? peers_[0]->id : 0;
  // others_ includes the host, so it too is reported destroyed. These reports queue behind
  // messages still in the inbox, which is kept for receive() to empty.
  for (uint32_t id : others_) deliver(SRMIMessage::destroyed, id, nullptr, 0);
  others_.clear();
  peers_.clear();
  held_.clear();
  // Closing the socket also stops the loop in read_socket when the session ends while it is
  // reading.
  close_socket();
  role_ = Role::none;
}

}  // namespace platform
