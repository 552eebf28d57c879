// The session transport over UDP on 127.0.0.1: framing, the reliable links, joining, the star's
// relay, players coming, going and falling silent, the host leaving, and delivery under the shim.
// Every wait here is bounded; no datagram leaves 127.0.0.0/8.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "engine/diagnostics.h"
#include "net/transport/net_fatal.h"
#include "net/transport/net_frame.h"
#include "net/transport/net_link.h"
#include "net/transport/net_station.h"
#include "net/transport/net_transport.h"
#include "platform/process.h"
#include "tests/net_loopback.h"

namespace {

using net_loopback::free_port;
using net_loopback::loopback;
using net_loopback::within;
using platform::NetConfig;
using platform::NetStation;
using platform::SRMIMessage;
namespace nf = platform::netframe;

uint32_t sender(const SRMIMessage& m) { return nf::get_u32(m.address); }
std::string text(const SRMIMessage& m) { return std::string(m.data.begin(), m.data.begin() + m.length); }

// The next message of the kind, waiting at most the tests' patience; other kinds are skipped.
bool next_of(NetStation& s, int32_t kind, SRMIMessage& m, double ms = net_loopback::kPatienceMs) {
  return within(ms, [&] { return s.receive(m) && m.kind == kind; });
}

bool send_text(NetStation& s, uint32_t to, const std::string& t) { return s.send(to, t.data(), t.size()); }

// Joins a session that is there as a player does who asks again when a search found nothing: on a
// machine loaded far past its cores the host's answer may miss one search window. A session that
// is not there is never found by asking again, and an answer that the host did give shows in the
// identifiers the callers check.
int join_asking_again(NetStation& s, int provider) {
  int r = platform::net_no_session;
  for (int i = 0; i < 5 && r == platform::net_no_session; ++i) r = s.connect(provider, false, 8, "racegroup");
  return r;
}

// A station that joins by hand over a raw socket and then says nothing more. What it sends carries
// `id` as its sender, its own once joined.
struct QuietPeer {
  int fd = -1;
  uint32_t id = 0;
  sockaddr_in host{};
  explicit QuietPeer(uint16_t port) {
    fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    host.sin_family = AF_INET;
    host.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    host.sin_port = htons(port);
  }
  ~QuietPeer() { ::close(fd); }
  // Takes the port for itself, standing in for a host there.
  bool bind_to(uint16_t port) {
    sockaddr_in me{};
    me.sin_family = AF_INET;
    me.sin_addr.s_addr = htonl(INADDR_ANY);
    me.sin_port = htons(port);
    return ::bind(fd, reinterpret_cast<sockaddr*>(&me), sizeof me) == 0;
  }
  void send(uint8_t type, uint32_t seq, const std::vector<uint8_t>& payload, const sockaddr_in& to) {
    nf::Header h;
    h.type = type;
    h.seq = seq;
    h.from = id;
    const std::vector<uint8_t> d = nf::encode(h, payload.data(), payload.size());
    ::sendto(fd, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  }
  // The next datagram of the type, waiting at most the tests' patience.
  bool await(uint8_t type, nf::Header& h, std::vector<uint8_t>& payload, sockaddr_in* from = nullptr) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(int64_t(net_loopback::kPatienceMs));
    while (std::chrono::steady_clock::now() < end) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      uint8_t b[nf::kMaxDatagram];
      sockaddr_in s{};
      socklen_t len = sizeof s;
      const ssize_t n = ::recvfrom(fd, b, sizeof b, 0, reinterpret_cast<sockaddr*>(&s), &len);
      const uint8_t* at = nullptr;
      if (n > 0 && nf::decode(b, size_t(n), h, at) && h.type == type) {
        payload.assign(at, at + h.length);
        if (from) *from = s;
        return true;
      }
    }
    return false;
  }
  // How many datagrams wait at its socket; they are read and dropped.
  size_t drain() {
    size_t n = 0;
    uint8_t b[nf::kMaxDatagram];
    while (::recv(fd, b, sizeof b, MSG_DONTWAIT) >= 0) ++n;
    return n;
  }
  bool join(const char* session, uint32_t& id) {
    std::vector<uint8_t> ask(nf::SessionDescription::kSize);
    nf::put_session(ask.data(), nf::our_session(session));
    send(nf::kJoin, 77, ask, host);
    nf::Header h;
    std::vector<uint8_t> payload;
    nf::Accept a;
    if (!await(nf::kAccept, h, payload) || !nf::get_accept(payload.data(), payload.size(), a)) return false;
    id = this->id = a.id;
    return true;
  }
};

// A clock the test moves by hand.
struct FakeClock {
  std::shared_ptr<std::atomic<double>> ms = std::make_shared<std::atomic<double>>(1000.0);
  std::function<double()> fn() const {
    auto m = ms;
    return [m] { return m->load(); };
  }
  void advance(double d) { ms->store(ms->load() + d); }
};

}  // namespace

TEST(NetFrame, DecodesOnlyWholeDatagramsOfThisTransport) {
  nf::Header h;
  h.type = nf::kData;
  h.seq = 7;
  h.from = 3;
  h.to = 0;
  const std::vector<uint8_t> good = nf::encode(h, "abc", 3);
  nf::Header out;
  const uint8_t* payload = nullptr;
  ASSERT_TRUE(nf::decode(good.data(), good.size(), out, payload));
  EXPECT_EQ(out.seq, 7u);
  EXPECT_EQ(out.from, 3u);
  EXPECT_EQ(out.length, 3);
  EXPECT_EQ(std::memcmp(payload, "abc", 3), 0);

  struct Case {
    const char* what;
    size_t at;
    uint8_t value;
    int cut;
  } cases[] = {
      {"another magic", 0, 'X', 0},      {"unknown type 0", 4, 0, 0},      {"unknown type 12", 4, 12, 0},
      {"reserved byte set", 5, 1, 0},    {"length longer than sent", 6, 4, 0}, {"cut short", 0, 'H', 1},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bad = good;
    bad[c.at] = c.value;
    bad.resize(bad.size() - size_t(c.cut));
    EXPECT_FALSE(nf::decode(bad.data(), bad.size(), out, payload)) << c.what;
  }
  std::vector<uint8_t> header_only(good.begin(), good.begin() + 10);
  EXPECT_FALSE(nf::decode(header_only.data(), header_only.size(), out, payload));
}

TEST(NetFrame, AcceptanceAndSessionRefuseWhatCannotBe) {
  nf::Accept a;
  a.id = 3;
  a.host = 1;
  a.players = {1, 2};
  std::vector<uint8_t> b = nf::put_accept(a);
  nf::Accept back;
  ASSERT_TRUE(nf::get_accept(b.data(), b.size(), back));
  EXPECT_EQ(back.players, a.players);
  EXPECT_FALSE(nf::get_accept(b.data(), b.size() - 1, back));  // count says more than is there
  nf::put_u32(&b[8], 1000000);
  EXPECT_FALSE(nf::get_accept(b.data(), b.size(), back));
  a.players = {1, 3};  // itself among the others
  b = nf::put_accept(a);
  EXPECT_FALSE(nf::get_accept(b.data(), b.size(), back));

  std::vector<uint8_t> s(nf::SessionDescription::kSize);
  nf::put_session(s.data(), nf::our_session("racegroup"));
  nf::SessionDescription d;
  ASSERT_TRUE(nf::get_session(s.data(), s.size(), d));
  EXPECT_TRUE(nf::same_session(d, nf::our_session("racegroup")));
  EXPECT_FALSE(nf::same_session(d, nf::our_session("other")));
  std::memset(&s[20], 'x', nf::SessionDescription::kNameSize);  // a name without its end
  EXPECT_FALSE(nf::get_session(s.data(), s.size(), d));
}

TEST(NetLink, PutsArrivalsInOrderAndTakesEachOnce) {
  platform::NetLink sender, receiver;
  std::vector<std::vector<uint8_t>> sent;
  for (int i = 0; i < 6; ++i) {
    nf::Header h;
    h.type = nf::kData;
    const uint8_t b = uint8_t('a' + i);
    sent.push_back(*sender.push(h, &b, 1, 0.0));
  }
  std::vector<platform::NetLink::Arrival> ready;
  auto arrive = [&](int i) {
    nf::Header h;
    const uint8_t* p = nullptr;
    ASSERT_TRUE(nf::decode(sent[size_t(i)].data(), sent[size_t(i)].size(), h, p));
    receiver.arrive(h, p, ready);
  };
  for (int i : {2, 0, 0, 4, 1, 2, 3, 5, 1}) arrive(i);
  std::string got;
  for (auto& a : ready) got += char(a.payload[0]);
  EXPECT_EQ(got, "abcdef");
  EXPECT_EQ(receiver.expected(), 7u);
  EXPECT_EQ(receiver.waiting(), 0u);

  // Kept until acknowledged, and sent again only once due.
  int again = 0;
  sender.resend_due(platform::NetLink::kResendMs - 1, [&](auto&) { ++again; });
  EXPECT_EQ(again, 0);
  sender.acknowledge(4);
  sender.resend_due(platform::NetLink::kResendMs, [&](auto&) { ++again; });
  EXPECT_EQ(again, 3);
  sender.acknowledge(receiver.expected());
  EXPECT_EQ(sender.kept(), 0u);

  // A datagram nobody acknowledges: each try waits twice as long as the one before, and there is
  // a last try.
  nf::Header lone;
  lone.type = nf::kData;
  const uint8_t byte = 'z';
  sender.push(lone, &byte, 1, 1000.0);
  std::vector<double> tries;
  for (double t = 1000.0; t < 60000.0; t += 10.0) sender.resend_due(t, [&](auto&) { tries.push_back(t); });
  EXPECT_EQ(tries.size(), size_t(platform::NetLink::kMaxResends));
  for (size_t i = 2; i < tries.size(); ++i) EXPECT_GE(tries[i] - tries[i - 1], tries[i - 1] - tries[i - 2] - 10.0);
  EXPECT_LE(tries.back() - tries[tries.size() - 2], platform::NetLink::kMaxResendMs + 10.0);
  EXPECT_FALSE(sender.given_up(tries.back() + platform::NetLink::kMaxResendMs - 1));
  EXPECT_TRUE(sender.given_up(tries.back() + platform::NetLink::kMaxResendMs));
  sender.acknowledge(receiver.expected() + 1);
  EXPECT_FALSE(sender.given_up(60000.0));
  // Many at once: paced, a burst and then so many a second.
  platform::NetLink busy;
  for (int i = 0; i < 5000; ++i) busy.push(lone, &byte, 1, 0.0);
  EXPECT_EQ(busy.resend_due(100.0, [](auto&) {}), size_t(platform::NetLink::kResendBurst));
  EXPECT_EQ(busy.resend_due(200.0, [](auto&) {}), size_t(platform::NetLink::kResendsPerSecond / 10));

  // Far ahead of the window: dropped, to come again later.
  nf::Header far;
  far.type = nf::kData;
  far.seq = receiver.expected() + platform::NetLink::kWindow;
  receiver.arrive(far, nullptr, ready);
  EXPECT_EQ(receiver.waiting(), 0u);
}

// A sender far ahead of the acknowledgements (the game sends every tick, faster than one lost
// datagram comes back) while the oldest datagram is lost: what lies beyond the other side's window
// waits at the sender instead of going out to be dropped there, so once the lost one is sent again
// everything follows at once, nothing sent again but the datagrams already out when it was due.
TEST(NetLink, ASenderAheadOfTheWindowHoldsBackWhatTheOtherSideWouldDrop) {
  constexpr uint32_t kCount = 3 * platform::NetLink::kWindow;
  platform::NetLink sender, receiver;
  std::vector<platform::NetLink::Arrival> ready;
  size_t beyond = 0, resent = 0;
  bool firstLost = false;
  // The channel: the first try of number 1 is lost, everything else arrives at once.
  const auto channel = [&](const std::vector<uint8_t>& d) {
    nf::Header h;
    const uint8_t* p = nullptr;
    ASSERT_TRUE(nf::decode(d.data(), d.size(), h, p));
    if (h.seq >= receiver.expected() + platform::NetLink::kWindow) ++beyond;
    if (h.seq == 1 && !firstLost) {
      firstLost = true;
      return;
    }
    receiver.arrive(h, p, ready);
  };
  nf::Header h;
  h.type = nf::kData;
  for (uint32_t i = 0; i < kCount; ++i) {
    const uint8_t b = uint8_t(i);
    if (const std::vector<uint8_t>* d = sender.push(h, &b, 1, 0.0)) channel(*d);
  }
  EXPECT_EQ(sender.kept(), size_t(kCount));
  EXPECT_EQ(receiver.waiting(), size_t(platform::NetLink::kWindow - 1));
  double done = -1;
  for (double t = 0; t < 10000 && done < 0; t += 5) {
    resent += sender.resend_due(t, channel);
    for (int round = 0; round < 8; ++round) {  // acknowledgements and what they let go, until quiet
      sender.acknowledge(receiver.expected());
      if (sender.send_opened(t, channel) == 0) break;
    }
    if (ready.size() == kCount) done = t;
  }
  EXPECT_EQ(beyond, 0u) << "sent only to be dropped";
  EXPECT_EQ(done, platform::NetLink::kResendMs);
  EXPECT_LE(resent, size_t(platform::NetLink::kResendBurst));
  EXPECT_EQ(sender.kept(), 0u);
  ASSERT_EQ(ready.size(), size_t(kCount));
  for (uint32_t i = 0; i < kCount; ++i) EXPECT_EQ(ready[i].payload[0], uint8_t(i)) << i;
  // An acknowledgement of numbers that never went out (a confused or hostile peer) frees nothing held.
  platform::NetLink lone;
  for (uint32_t i = 0; i <= platform::NetLink::kWindow; ++i) lone.push(h, nullptr, 0, 0.0);
  lone.acknowledge(platform::NetLink::kWindow + 5);
  EXPECT_EQ(lone.kept(), 1u);
  EXPECT_EQ(lone.send_opened(1.0, [](auto&) {}), 1u);
}

// Two datagrams lost among many: the acknowledgements tell what arrived after the first hole, so
// that only the lost ones go again when due, and the resends' pacing is not spent on the rest.
TEST(NetLink, OnlyTheLostDatagramsGoAgain) {
  platform::NetLink sender, receiver;
  std::vector<platform::NetLink::Arrival> ready;
  std::vector<uint32_t> again;
  bool resending = false;
  const auto channel = [&](const std::vector<uint8_t>& d) {
    nf::Header h;
    const uint8_t* p = nullptr;
    ASSERT_TRUE(nf::decode(d.data(), d.size(), h, p));
    if (resending) again.push_back(h.seq);
    else if (h.seq == 3 || h.seq == 400) return;
    receiver.arrive(h, p, ready);
  };
  // The receiver's acknowledgement, as it answers each datagram that arrives.
  const auto acknowledge = [&] {
    const std::vector<uint8_t> early = receiver.early_arrivals();
    sender.acknowledge(receiver.expected(), early.data(), early.size());
  };
  nf::Header h;
  h.type = nf::kData;
  for (int i = 0; i < 900; ++i) {
    const uint8_t b = uint8_t(i);
    if (const std::vector<uint8_t>* d = sender.push(h, &b, 1, 0.0)) channel(*d);
    acknowledge();
  }
  EXPECT_EQ(receiver.expected(), 3u);
  resending = true;
  sender.resend_due(platform::NetLink::kResendMs, channel);
  acknowledge();
  EXPECT_EQ(again, (std::vector<uint32_t>{3, 400}));
  EXPECT_EQ(ready.size(), 900u);
  EXPECT_EQ(sender.kept(), 0u);

  // A stale or lying acknowledgement that says the oldest arrived: it is still sent again, and
  // given up on at last.
  platform::NetLink liar;
  for (int i = 0; i < 3; ++i) liar.push(h, nullptr, 0, 0.0);
  liar.acknowledge(2);
  const uint8_t all = 0xFF;
  liar.acknowledge(1, &all, 1);
  std::vector<uint32_t> tries;
  for (double t = 0; t < 20000 && !liar.given_up(t); t += 10)
    liar.resend_due(t, [&](const std::vector<uint8_t>& d) {
      nf::Header dh;
      const uint8_t* p = nullptr;
      if (nf::decode(d.data(), d.size(), dh, p)) tries.push_back(dh.seq);
    });
  EXPECT_TRUE(liar.given_up(20000));
  EXPECT_EQ(tries, std::vector<uint32_t>(size_t(platform::NetLink::kMaxResends), 2u));
}

TEST(NetStation, JoinsByBroadcastAndByAddress) {
  const uint16_t port = free_port();
  NetStation host(loopback(port)), a(loopback(port)), b(loopback(port));
  ASSERT_EQ(host.connect(NetStation::kLocalNetwork, true, 8, "racegroup"), platform::net_connected);
  EXPECT_EQ(host.local_id(), 1u);
  ASSERT_EQ(join_asking_again(a, NetStation::kLocalNetwork), platform::net_connected);
  ASSERT_EQ(join_asking_again(b, NetStation::kHostAddress), platform::net_connected);
  EXPECT_EQ(a.local_id(), 2u);
  EXPECT_EQ(b.local_id(), 3u);
  EXPECT_EQ(b.players(), (std::vector<uint32_t>{1, 2}));
  SRMIMessage m;
  ASSERT_TRUE(next_of(host, SRMIMessage::created, m));
  EXPECT_EQ(sender(m), 2u);
  ASSERT_TRUE(next_of(host, SRMIMessage::created, m));
  EXPECT_EQ(sender(m), 3u);
  ASSERT_TRUE(next_of(a, SRMIMessage::created, m));  // told of the later joiner
  EXPECT_EQ(sender(m), 3u);
  EXPECT_EQ(a.players(), (std::vector<uint32_t>{1, 3}));

  // Nothing is found on another port or under another session name.
  NetStation lost(loopback(free_port())), foreign(loopback(port));
  EXPECT_EQ(lost.connect(NetStation::kLocalNetwork, false, 8, "racegroup"), platform::net_no_session);
  EXPECT_EQ(foreign.connect(NetStation::kLocalNetwork, false, 8, "othergroup"), platform::net_no_session);
  EXPECT_EQ(foreign.connect(NetStation::kHostAddress, false, 8, "othergroup"), platform::net_no_session);
  EXPECT_FALSE(foreign.connected());
  NetStation second(loopback(port));  // the port is taken by the first host
  EXPECT_EQ(second.connect(NetStation::kLocalNetwork, true, 8, "racegroup"), platform::net_unavailable);
  EXPECT_EQ(second.connect(7, false, 8, "racegroup"), platform::net_unavailable);
}

TEST(NetStation, RelaysWithTheTrueSenderAndNeverEchoes) {
  const uint16_t port = free_port();
  NetStation host(loopback(port)), a(loopback(port)), b(loopback(port));
  ASSERT_EQ(host.connect(0, true, 8, "racegroup"), 0);
  ASSERT_EQ(a.connect(1, false, 8, "racegroup"), 0);
  ASSERT_EQ(b.connect(1, false, 8, "racegroup"), 0);
  SRMIMessage m;
  ASSERT_TRUE(next_of(a, SRMIMessage::created, m));  // b's arrival

  ASSERT_TRUE(send_text(a, 0, "to all"));
  ASSERT_TRUE(next_of(host, SRMIMessage::data_message, m));
  EXPECT_EQ(text(m), "to all");
  EXPECT_EQ(sender(m), a.local_id());
  EXPECT_EQ(m.data.back(), 0);  // a zero byte after the data
  ASSERT_TRUE(next_of(b, SRMIMessage::data_message, m));
  EXPECT_EQ(text(m), "to all");
  EXPECT_EQ(sender(m), a.local_id());

  ASSERT_TRUE(send_text(a, b.local_id(), "to b"));
  ASSERT_TRUE(send_text(host, a.local_id(), "host to a"));
  ASSERT_TRUE(next_of(b, SRMIMessage::data_message, m));
  EXPECT_EQ(text(m), "to b");
  EXPECT_EQ(sender(m), a.local_id());
  ASSERT_TRUE(next_of(a, SRMIMessage::data_message, m));
  EXPECT_EQ(text(m), "host to a");
  EXPECT_EQ(sender(m), 1u);
  // Nothing came back to a of its own, nor reached the host of what went to b.
  EXPECT_FALSE(next_of(a, SRMIMessage::data_message, m, 150));
  EXPECT_FALSE(next_of(host, SRMIMessage::data_message, m, 50));

  EXPECT_FALSE(send_text(a, a.local_id(), "self"));
  EXPECT_FALSE(send_text(host, 99, "nobody"));
  std::string big(nf::kMaxMessage, 'x');
  EXPECT_TRUE(send_text(a, 1, big));
  ASSERT_TRUE(next_of(host, SRMIMessage::data_message, m));
  EXPECT_EQ(text(m), big);
  big.push_back('y');
  EXPECT_FALSE(send_text(a, 1, big));
}

TEST(NetStation, AFullSessionIsNeitherOfferedNorJoined) {
  const uint16_t port = free_port();
  NetStation host(loopback(port)), a(loopback(port)), b(loopback(port));
  ASSERT_EQ(host.connect(0, true, 2, "racegroup"), 0);
  ASSERT_EQ(join_asking_again(a, NetStation::kLocalNetwork), 0);
  // Not offered, however often asked: one search window could miss an offer made by mistake.
  EXPECT_EQ(join_asking_again(b, NetStation::kLocalNetwork), platform::net_no_session);
  EXPECT_EQ(b.connect(1, false, 8, "racegroup"), platform::net_no_session);  // refused
  a.close();  // room again
  SRMIMessage m;
  ASSERT_TRUE(next_of(host, SRMIMessage::destroyed, m));
  EXPECT_EQ(join_asking_again(b, NetStation::kLocalNetwork), 0);
}

TEST(NetStation, PlayersComeAndGoAndTheHostsLeavingEndsTheSession) {
  const uint16_t port = free_port();
  NetStation host(loopback(port)), a(loopback(port)), b(loopback(port)), c(loopback(port));
  ASSERT_EQ(host.connect(0, true, 8, "racegroup"), 0);
  ASSERT_EQ(a.connect(1, false, 8, "racegroup"), 0);
  ASSERT_EQ(b.connect(1, false, 8, "racegroup"), 0);
  const uint32_t bid = b.local_id();
  b.close();
  SRMIMessage m;
  ASSERT_TRUE(next_of(a, SRMIMessage::destroyed, m));
  EXPECT_EQ(sender(m), bid);
  EXPECT_EQ(a.players(), std::vector<uint32_t>{1});
  ASSERT_EQ(c.connect(1, false, 8, "racegroup"), 0);
  EXPECT_EQ(c.local_id(), bid + 1);  // ids are not given twice
  ASSERT_TRUE(next_of(a, SRMIMessage::created, m));
  EXPECT_EQ(sender(m), c.local_id());

  // The host's last word goes out just before it leaves; read after the session ended, it still
  // names the host that said it, which the game checks to believe a race's end.
  EXPECT_EQ(c.host_id(), 1u);
  ASSERT_TRUE(send_text(host, 0, "race over"));
  host.close();
  ASSERT_TRUE(next_of(a, SRMIMessage::destroyed, m));
  ASSERT_TRUE(within(net_loopback::kPatienceMs, [&] { return !c.connected(); }));
  EXPECT_FALSE(a.connected());
  EXPECT_FALSE(send_text(a, 0, "anyone?"));
  ASSERT_TRUE(next_of(c, SRMIMessage::data_message, m));
  EXPECT_EQ(text(m), "race over");
  EXPECT_EQ(sender(m), c.host_id());
  c.close();
  EXPECT_EQ(c.host_id(), 0u);
}

TEST(NetStation, ASilentPeerIsDestroyedAndASilentHostEndsTheSession) {
  const uint16_t port = free_port();
  FakeClock clock;
  NetStation host(loopback(port), {}, clock.fn()), a(loopback(port));
  ASSERT_EQ(host.connect(0, true, 8, "racegroup"), 0);
  ASSERT_EQ(a.connect(1, false, 8, "racegroup"), 0);
  QuietPeer quiet(port);
  uint32_t quietId = 0;
  ASSERT_TRUE(quiet.join("racegroup", quietId));
  SRMIMessage m;
  ASSERT_TRUE(next_of(host, SRMIMessage::created, m));
  ASSERT_TRUE(next_of(host, SRMIMessage::created, m));
  EXPECT_EQ(sender(m), quietId);
  // a keeps talking; the quiet one is gone for the host and, through it, for a.
  clock.advance(NetStation::kSilenceMs - 100);
  ASSERT_TRUE(send_text(a, 1, "still here"));
  ASSERT_TRUE(next_of(host, SRMIMessage::data_message, m));
  clock.advance(200);
  ASSERT_TRUE(next_of(host, SRMIMessage::destroyed, m));
  EXPECT_EQ(sender(m), quietId);
  ASSERT_TRUE(next_of(a, SRMIMessage::destroyed, m));
  EXPECT_EQ(sender(m), quietId);
  EXPECT_EQ(host.players(), std::vector<uint32_t>{a.local_id()});

  // A joiner whose host stops answering: a quiet socket accepts it and says nothing more.
  const uint16_t quietPort = free_port();
  QuietPeer fakeHost(0);
  ASSERT_TRUE(fakeHost.bind_to(quietPort));
  FakeClock joinerClock;
  NetStation joiner(loopback(quietPort), {}, joinerClock.fn());
  std::thread answer([&] {
    nf::Header h;
    std::vector<uint8_t> payload;
    sockaddr_in from{};
    if (!fakeHost.await(nf::kJoin, h, payload, &from)) return;
    nf::Accept acc;
    acc.id = 2;
    acc.host = 1;
    acc.players = {1};
    fakeHost.send(nf::kAccept, h.seq, nf::put_accept(acc), from);
  });
  const int joined = joiner.connect(1, false, 8, "racegroup");
  answer.join();
  ASSERT_EQ(joined, 0);
  joinerClock.advance(NetStation::kSilenceMs + 1);
  ASSERT_TRUE(next_of(joiner, SRMIMessage::destroyed, m));
  EXPECT_EQ(sender(m), 1u);
  EXPECT_FALSE(joiner.connected());
}

// A peer that joins and then stays quiet for five minutes of the session's clock, pinging without
// acknowledging anything or saying nothing at all, while the host sends to everyone 50 frames a
// second as in a race: the resends stay paced and the peer is dropped within seconds; from then on
// nothing more goes to it and the host keeps nothing for it, so that it costs nothing more.
TEST(NetStation, APeerThatAcknowledgesNothingIsDroppedAndItsResendsAreBounded) {
  const struct {
    const char* what;
    bool pings;
  } cases[] = {{"pings but acknowledges nothing", true}, {"says nothing at all", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const uint16_t port = free_port();
    FakeClock clock;
    NetStation host(loopback(port), {}, clock.fn());
    ASSERT_EQ(host.connect(0, true, 8, "racegroup"), 0);
    QuietPeer quiet(port);
    uint32_t quietId = 0;
    ASSERT_TRUE(quiet.join("racegroup", quietId));
    SRMIMessage m;
    ASSERT_TRUE(next_of(host, SRMIMessage::created, m));
    constexpr double kStepMs = 20.0, kFiveMinutes = 5 * 60 * 1000.0;
    double gone = -1;
    size_t mostKept = 0, reachedAfter = 0;
    uint64_t resent = 0;
    for (double t = 0; t < kFiveMinutes; t += kStepMs) {
      for (int i = 0; i < 10; ++i) {
        const bool sent = send_text(host, 0, "pose " + std::to_string(i));
        if (gone < 0) {
          ASSERT_TRUE(sent);
        }
      }
      if (c.pings) quiet.send(nf::kPing, 0, {}, quiet.host);
      clock.advance(kStepMs);
      if (c.pings && gone < 0) std::this_thread::sleep_for(std::chrono::microseconds(300));  // the ping arrives
      host.pump();
      while (host.receive(m))
        if (m.kind == SRMIMessage::destroyed && sender(m) == quietId) gone = t;
      mostKept = std::max(mostKept, host.kept());
      // What reaches the quiet peer's socket, counted once it is gone (a step later: what went out
      // in the step it was dropped may still be on its way).
      const size_t reached = quiet.drain();
      if (gone >= 0 && t > gone + kStepMs) reachedAfter += reached;
      if (gone >= 0 && t == gone) resent = host.resent();
    }
    ASSERT_GE(gone, 0) << "a quiet peer stays for ever";
    EXPECT_LE(gone, 2 * NetStation::kSilenceMs);
    EXPECT_TRUE(host.players().empty());
    EXPECT_LE(double(resent), platform::NetLink::kResendBurst + platform::NetLink::kResendsPerSecond * (gone + 100) / 1000);
    // Gone: nothing more goes to it, nothing more is sent again, and nothing it was sent is kept.
    EXPECT_EQ(host.resent(), resent);
    EXPECT_EQ(reachedAfter, 0u);
    EXPECT_EQ(host.kept(), 0u);
    // While it was there, the host kept at most what it sent in that time.
    EXPECT_LE(double(mostKept), 10 * (gone / kStepMs + 2));
    EXPECT_FALSE(send_text(host, quietId, "to the gone"));
  }
}

TEST(NetStation, UnderLossReorderAndDuplicatesEveryMessageArrivesOnceInOrder) {
  const uint16_t port = free_port();
  platform::NetShim shim;
  shim.loss = 0.2;
  shim.reorder = 0.2;
  shim.duplicate = 0.2;
  shim.delayMs = 2;
  platform::NetShim other = shim;
  other.seed = 99;
  NetStation host(loopback(port), shim), a(loopback(port), other);
  ASSERT_EQ(host.connect(0, true, 8, "racegroup"), 0);
  ASSERT_EQ(a.connect(1, false, 8, "racegroup"), 0);
  constexpr int kCount = 300;
  for (int i = 0; i < kCount; ++i) {
    ASSERT_TRUE(send_text(a, 0, "a" + std::to_string(i)));
    ASSERT_TRUE(send_text(host, 0, "h" + std::to_string(i)));
  }
  auto collect = [](NetStation& s, const char* prefix) {
    int next = 0;
    bool inOrder = true;
    within(10000, [&] {
      SRMIMessage m;
      while (s.receive(m))
        if (m.kind == SRMIMessage::data_message) inOrder = inOrder && text(m) == prefix + std::to_string(next++);
      return next >= kCount;
    });
    SRMIMessage m;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    while (s.receive(m)) next += m.kind == SRMIMessage::data_message;  // nothing more: no second copy
    EXPECT_TRUE(inOrder);
    return next;
  };
  EXPECT_EQ(collect(host, "a"), kCount);
  EXPECT_EQ(collect(a, "h"), kCount);
}

// A leave, ping or acknowledgement whose sender field names another station than the address it
// came from is dropped and counted, on the host as on a joiner: a forged leave sent from a player's
// address ends nobody's game. The true sender's own leave still does.
TEST(NetStation, AFrameWhoseSenderIsNotItsSourceIsDropped) {
  // The host's side: a player joined by hand sends frames stamped with others' ids.
  const uint16_t port = free_port();
  NetStation host(loopback(port)), a(loopback(port));
  ASSERT_EQ(host.connect(0, true, 8, "racegroup"), 0);
  ASSERT_EQ(a.connect(1, false, 8, "racegroup"), 0);
  QuietPeer q(port);
  uint32_t qid = 0;
  ASSERT_TRUE(q.join("racegroup", qid));
  SRMIMessage m;
  ASSERT_TRUE(next_of(a, SRMIMessage::created, m));
  const uint32_t forgedIds[] = {0, 1, a.local_id(), qid + 1};
  for (uint32_t id : forgedIds) {
    q.id = id;
    q.send(nf::kLeave, 0, {}, q.host);
  }
  ASSERT_TRUE(within(net_loopback::kPatienceMs, [&] { return host.forged() == std::size(forgedIds); }));
  EXPECT_EQ(host.players(), (std::vector<uint32_t>{a.local_id(), qid}));
  EXPECT_FALSE(next_of(a, SRMIMessage::destroyed, m, 100));
  q.id = qid;
  q.send(nf::kLeave, 0, {}, q.host);
  ASSERT_TRUE(next_of(a, SRMIMessage::destroyed, m));
  EXPECT_EQ(sender(m), qid);
  EXPECT_EQ(host.players(), std::vector<uint32_t>{a.local_id()});

  // A joiner's side: its host's socket sends leaves and a relayed message from ids not its own
  // or of no player of the session.
  const uint16_t hostPort = free_port();
  QuietPeer fakeHost(0);
  ASSERT_TRUE(fakeHost.bind_to(hostPort));
  NetStation joiner(loopback(hostPort));
  sockaddr_in joinerAddr{};
  std::thread answer([&] {
    nf::Header h;
    std::vector<uint8_t> payload;
    if (!fakeHost.await(nf::kJoin, h, payload, &joinerAddr)) return;
    nf::Accept acc;
    acc.id = 2;
    acc.host = 1;
    acc.players = {1};
    fakeHost.id = 1;
    fakeHost.send(nf::kAccept, h.seq, nf::put_accept(acc), joinerAddr);
  });
  const int joined = joiner.connect(1, false, 8, "racegroup");
  answer.join();
  ASSERT_EQ(joined, 0);
  for (uint32_t id : {0u, 2u, 3u}) {
    fakeHost.id = id;
    fakeHost.send(nf::kLeave, 0, {}, joinerAddr);
  }
  fakeHost.id = 3;  // no player of the session
  const std::string said = "from nobody there";
  fakeHost.send(nf::kData, 1, std::vector<uint8_t>(said.begin(), said.end()), joinerAddr);
  ASSERT_TRUE(within(net_loopback::kPatienceMs, [&] { return joiner.forged() == 4; }));
  EXPECT_TRUE(joiner.connected());
  EXPECT_FALSE(next_of(joiner, SRMIMessage::data_message, m, 50));
  fakeHost.id = 1;
  fakeHost.send(nf::kLeave, 0, {}, joinerAddr);
  ASSERT_TRUE(within(net_loopback::kPatienceMs, [&] { return !joiner.connected(); }));
}

// A joined station takes from its host only messages from another player of the session: one
// stamped with no sender or with its own id is dropped, and the ones around it still arrive.
TEST(NetStation, AJoinerDropsMessagesFromNobodyAndFromItself) {
  NetStation client(NetConfig{}, {}, [] { return 0.0; });
  const platform::NetPeerAddr host{0x0A000001u, 28960};
  const uint32_t nonce = 77;
  nf::Header h;
  h.type = nf::kOffer;
  const std::vector<uint8_t> offer = nf::encode(h, nf::put_offer({nf::our_session("racegroup"), 1, 8}).data(), nf::Offer::kSize);
  nf::Accept a;
  a.id = 3;
  a.host = 1;
  a.players = {1, 2};
  h.type = nf::kAccept;
  h.seq = nonce;
  const std::vector<uint8_t> acceptBytes = nf::put_accept(a);
  const std::vector<uint8_t> accept = nf::encode(h, acceptBytes.data(), acceptBytes.size());
  ASSERT_EQ(client.join_without_socket("racegroup", host, nonce, offer.data(), offer.size(), accept.data(), accept.size()), 1);
  ASSERT_EQ(client.local_id(), 3u);
  const struct {
    uint32_t from;
    const char* text;
  } sent[] = {{2, "first"}, {0, "from nobody"}, {3, "from itself"}, {1, "last"}};
  uint32_t seq = 1;  // a link's first reliable datagram
  for (const auto& d : sent) {
    nf::Header data;
    data.type = nf::kData;
    data.seq = seq++;
    data.from = d.from;
    const std::vector<uint8_t> bytes = nf::encode(data, d.text, std::strlen(d.text));
    client.take_datagram(host, bytes.data(), bytes.size());
  }
  std::vector<std::pair<uint32_t, std::string>> got;
  SRMIMessage m;
  while (client.receive(m))
    if (m.kind == SRMIMessage::data_message) got.emplace_back(sender(m), text(m));
  const std::vector<std::pair<uint32_t, std::string>> want = {{2, "first"}, {1, "last"}};
  EXPECT_EQ(got, want);
}

TEST(NetTransport, TheProcessWideCalls) {
  const uint16_t port = free_port();
  platform::net_configure(loopback(port));
  EXPECT_EQ(platform::net_init("nettest"), 0);
  EXPECT_EQ(platform::net_init("nettest"), 0);
  EXPECT_TRUE(platform::net_initialised());
  const char* const* names = platform::net_provider_names();
  EXPECT_STREQ(names[0], "UDP: local network");
  EXPECT_STREQ(names[1], "UDP: host address");
  EXPECT_EQ(names[2], nullptr);

  EXPECT_EQ(platform::net_connect(1, 0, 8, "racegroup"), 1);  // nobody hosts yet
  ASSERT_EQ(platform::net_connect(0, 1, 8, "racegroup"), 0);
  NetStation a(loopback(port));
  ASSERT_EQ(a.connect(1, false, 8, "racegroup"), 0);

  SRMIMessage m;
  m.kind = 77;
  uint8_t address[12];
  ASSERT_TRUE(within(net_loopback::kPatienceMs, [&] { return platform::net_receive(m) == 0; }));
  EXPECT_EQ(m.kind, SRMIMessage::created);
  m.kind = 77;
  EXPECT_EQ(platform::net_receive(m), -1);
  EXPECT_EQ(m.kind, 77);  // untouched
  ASSERT_EQ(platform::net_first_player(address), 0);
  EXPECT_EQ(nf::get_u32(address), a.local_id());
  std::memset(address, 0x5A, sizeof address);
  EXPECT_EQ(platform::net_next_player(address), -1);
  for (uint8_t byte : address) EXPECT_EQ(byte, 0);

  uint8_t everyone[12];
  std::memset(everyone, 0xFF, sizeof everyone);
  EXPECT_EQ(platform::net_send(everyone, "hi", 2), 0);
  ASSERT_TRUE(next_of(a, SRMIMessage::data_message, m));
  EXPECT_EQ(text(m), "hi");
  EXPECT_EQ(sender(m), platform::net_local_player());

  platform::set_exit_interceptor(platform::throw_process_exit);
  static std::string reported;
  const auto old = platform::set_net_fatal_report([](const char* t) { reported = t; });
  EXPECT_THROW(platform::net_send(everyone, nullptr, 2), platform::ProcessExit);
  EXPECT_NE(reported.find("Invalid buffer"), std::string::npos);
  EXPECT_EQ(reported.rfind("[618/234/", 0), 0u);
  EXPECT_THROW(platform::net_broadcast("x", 0), platform::ProcessExit);
  EXPECT_NE(reported.find("Invalid buffer size"), std::string::npos);
  platform::set_net_fatal_report(old);
  platform::set_exit_interceptor({});

  EXPECT_EQ(platform::net_shutdown(), 0);
  EXPECT_FALSE(platform::net_initialised());
  EXPECT_EQ(platform::net_receive(m), -1);
  EXPECT_EQ(platform::net_init("nettest"), 0);
  EXPECT_TRUE(platform::net_initialised());
  platform::net_shutdown();
}

// The datagrams a session's host drops for naming another sender than their source are told in
// warn.log as the game reads the session, as a peer's repeated refusals are: the first, then at
// 10, 100, ... times, never a line each.
TEST(NetTransport, ForgedDatagramsAreToldAsTheyAreCounted) {
  const std::string log = (std::filesystem::temp_directory_path() /
                           ("haulway-forged-" + std::to_string(::getpid()) + ".log")).string();
  std::filesystem::remove(log);
  set_warn_log_name(log.c_str());
  const auto lines = [&] {
    std::ifstream in(log);
    int n = 0;
    for (std::string line; std::getline(in, line);)
      n += line.find("network: dropped datagrams whose sender is not their source (") != std::string::npos;
    return n;
  };
  const uint16_t port = free_port();
  platform::net_configure(loopback(port));
  ASSERT_EQ(platform::net_init("nettest"), 0);
  ASSERT_EQ(platform::net_connect(0, 1, 8, "racegroup"), 0);
  QuietPeer q(port);
  uint32_t qid = 0;
  ASSERT_TRUE(q.join("racegroup", qid));
  SRMIMessage m;
  const auto forge = [&](int count) {
    q.id = qid + 1;
    for (int i = 0; i < count; ++i) q.send(nf::kLeave, 0, {}, q.host);
  };
  forge(3);
  EXPECT_TRUE(within(2000, [&] {
    platform::net_receive(m);
    return lines() == 1;
  }));
  forge(150);
  EXPECT_TRUE(within(3000, [&] {
    platform::net_receive(m);
    return lines() >= 2;
  }));
  EXPECT_LE(lines(), 3);
  platform::net_shutdown();
  set_warn_log_name("warn.log");
  std::filesystem::remove(log);
}
