// The join handshake over the transport on 127.0.0.1, one side at a time against stations driven
// by hand: serving after 10 s on a test clock, answers to joins, refusals, and a joiner that takes
// its answer only from the host.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "net/packet.h"
#include "net/transport/net_frame.h"
#include "net/transport/net_station.h"
#include "net/transport/net_transport.h"
#include "net/net_sys_appl.h"
#include "tests/net_loopback.h"

namespace {

using net_loopback::free_port;
using net_loopback::loopback;
using net_loopback::within;
using platform::NetStation;
using platform::SRMIMessage;

std::vector<uint8_t> byte_record(int id, const void* bytes, size_t n) {
  packet p;
  p.putBytes(id, bytes, int(n));
  return std::vector<uint8_t>(p.data(), p.data() + p.byteCount());
}

bool send_record(NetStation& s, uint32_t to, int id, const std::string& bytes) {
  const std::vector<uint8_t> b = byte_record(id, bytes.data(), bytes.size());
  return s.send(to, b.data(), b.size());
}

// The first byte record of a data message.
bool first_bytes(const SRMIMessage& m, int& id, std::vector<uint8_t>& out) {
  packet p;
  p.setData(m.data.data(), size_t(m.length));
  int type = 0, n = 0;
  uint8_t buffer[packet::kSize];
  if (p.first(type) != packet::ok || type != packet::kBytes) return false;
  if (p.getBytes(id, n, buffer, int(sizeof buffer)) != packet::ok) return false;
  out.assign(buffer, buffer + n);
  return true;
}

class NetSession : public ::testing::Test {
 protected:
  void SetUp() override {
    port = free_port();
    sys = std::make_unique<vrNetSysAppl>("net_session_test_none.ini");
    platform::net_configure(loopback(port));
    sys->clockMs = [this] { return clock; };
  }
  void TearDown() override { sys.reset(); }

  // The 901 answer a station got while the server served under the text: station, player and
  // text; false when none came in `ms` (the others' join requests, relayed, are passed over).
  bool answer(NetStation& s, int& station, int& player, std::string& text, double ms = net_loopback::kPatienceMs,
              const char* serverText = "Host") {
    SRMIMessage m;
    return within(ms, [&] {
      sys->serve_joins(serverText);
      int id = 0;
      std::vector<uint8_t> b;
      if (!s.receive(m) || m.kind != SRMIMessage::data_message || !first_bytes(m, id, b) || id != 901) return false;
      station = b[0];
      player = b[1];
      text = reinterpret_cast<const char*>(&b[2]);
      return true;
    });
  }

  uint16_t port = 0;
  double clock = 0;
  std::unique_ptr<vrNetSysAppl> sys;
};

}  // namespace

TEST_F(NetSession, WithNetworkingOffNothingHappens) {
  EXPECT_EQ(sys->netOn, 0);
  EXPECT_EQ(sys->wait_for_players(0), 0);
  char text[80] = "";
  sys->join_server("bob", text);
  EXPECT_EQ(sys->connected, 0);
  EXPECT_FALSE(platform::net_initialised());
}

TEST_F(NetSession, TheIniSwitchesNetworkingOnAndSaysWhereSessionsAre) {
  std::FILE* f = std::fopen("net_session_test_on.ini", "w");
  ASSERT_NE(f, nullptr);
  std::fputs("[ENV]\nnet=on\nnetport=31999\nnethost=10.1.2.3\nnetbroadcast=127.255.255.255\n", f);
  std::fclose(f);
  sys.reset();
  sys = std::make_unique<vrNetSysAppl>("net_session_test_on.ini");
  std::remove("net_session_test_on.ini");
  EXPECT_EQ(sys->netOn, 1);
  EXPECT_TRUE(platform::net_initialised());
  EXPECT_EQ(platform::net_config().port, 31999);
  EXPECT_EQ(platform::net_config().host, "10.1.2.3");
  EXPECT_EQ(platform::net_config().broadcast, "127.255.255.255");
  sys->net_stop();
  EXPECT_EQ(sys->netOn, 0);
  EXPECT_FALSE(platform::net_initialised());
}

TEST_F(NetSession, ServesAfterTenSecondsAndAnswersEachJoinOnce) {
  sys->net_start("truckers-name");
  ASSERT_EQ(sys->netOn, 1);
  EXPECT_EQ(sys->wait_for_players(0), 1);
  EXPECT_EQ(sys->connected, 1);
  EXPECT_EQ(platform::net_local_player(), 1u);  // this station hosts
  clock = 9999;
  EXPECT_EQ(sys->wait_for_players(0), 1);
  sys->serve_joins("Host");
  EXPECT_EQ(sys->sessionState, vrNetSysAppl::session_none);
  clock = 10000;
  EXPECT_EQ(sys->wait_for_players(0), 1);
  EXPECT_EQ(sys->sessionState, vrNetSysAppl::session_serving);
  EXPECT_EQ(sys->wait_for_players(0), 0);

  std::vector<std::string> asked;
  sys->joinCallback = [&](const char* name, int stations) {
    asked.push_back(name);
    return std::string(name) == "nobody" ? 0xFF : 3 + stations;
  };
  NetStation a(loopback(port)), b(loopback(port)), c(loopback(port));
  ASSERT_EQ(a.connect(1, false, 8, "racegroup"), 0);
  ASSERT_EQ(b.connect(1, false, 8, "racegroup"), 0);
  ASSERT_EQ(c.connect(1, false, 8, "racegroup"), 0);

  int station = 0, player = 0;
  std::string text;
  ASSERT_TRUE(send_record(a, 0, 902, std::string("alice", 6)));
  ASSERT_TRUE(answer(a, station, player, text));
  EXPECT_EQ(station, 1);  // the first joiner is station 1
  EXPECT_EQ(player, 4);
  EXPECT_EQ(text, "Host");
  // Asked again before the answer arrived: the same answer, and no station more.
  ASSERT_TRUE(send_record(a, 0, 902, std::string("alice", 6)));
  ASSERT_TRUE(answer(a, station, player, text));
  EXPECT_EQ(station, 1);
  EXPECT_EQ(sys->stationCount, 2);

  // A refused join is not answered; a name with a control character is not even asked about.
  ASSERT_TRUE(send_record(b, 0, 902, std::string("nobody", 7)));
  ASSERT_TRUE(send_record(b, 0, 902, std::string("bad\x01", 5)));
  EXPECT_FALSE(answer(b, station, player, text, 300));
  // A long name is cut to 8 characters; one without its zero ends with the record.
  ASSERT_TRUE(send_record(c, 0, 902, "verylongname"));
  ASSERT_TRUE(answer(c, station, player, text));
  EXPECT_EQ(station, 2);
  EXPECT_EQ(sys->stationCount, 3);
  EXPECT_EQ(asked, (std::vector<std::string>{"alice", "nobody", "verylong"}));
  // The server knows the station and the driver slot of every station it answered, and its own.
  EXPECT_EQ(sys->station_of(platform::net_local_player()), 0);
  EXPECT_EQ(sys->station_of(a.local_id()), 1);
  EXPECT_EQ(sys->station_of(c.local_id()), 2);
  EXPECT_EQ(sys->station_of(b.local_id()), -1);  // refused: no station
  EXPECT_EQ(sys->human_slot_of(0), 0);
  EXPECT_EQ(sys->human_slot_of(1), 4);
  EXPECT_EQ(sys->human_slot_of(2), 5);
  EXPECT_EQ(sys->human_slot_of(3), -1);

  // A server text over 64 characters answers nothing.
  ASSERT_TRUE(send_record(b, 0, 902, std::string("bobby", 6)));
  const std::string longText(65, 't');
  EXPECT_FALSE(answer(b, station, player, text, 300, longText.c_str()));
}

TEST_F(NetSession, AJoinerTakesItsAnswerFromTheHostAloneAndOnce) {
  NetStation host(loopback(port)), other(loopback(port));
  ASSERT_EQ(host.connect(0, true, 8, "racegroup"), 0);
  sys->net_start("truck");
  sys->providerIndex = NetStation::kLocalNetwork;
  char text[80] = "";
  sys->join_server("bob", text);
  ASSERT_EQ(sys->connected, 1);
  const uint32_t me = platform::net_local_player();
  SRMIMessage m;
  int id = 0;
  std::vector<uint8_t> b;
  ASSERT_TRUE(within(net_loopback::kPatienceMs, [&] { return host.receive(m) && m.kind == SRMIMessage::data_message; }));
  ASSERT_TRUE(first_bytes(m, id, b));
  EXPECT_EQ(id, 902);
  EXPECT_EQ(std::string(b.begin(), b.end()), std::string("bob", 4));

  // Answers the joiner must not take: from another joiner, a station out of range, a text without
  // its end or over 64 characters.
  ASSERT_EQ(other.connect(1, false, 8, "racegroup"), 0);
  ASSERT_TRUE(send_record(other, me, 901, std::string("\x01\x02" "evil", 7)));
  ASSERT_TRUE(send_record(host, me, 901, std::string("\x09\x02" "Boss", 7)));
  ASSERT_TRUE(send_record(host, me, 901, std::string("\x01\x02" "Boss", 6)));
  ASSERT_TRUE(send_record(host, me, 901, "\x01\x02" + std::string(65, 'b') + std::string(1, '\0')));
  within(300, [&] {
    sys->join_server("bob", text);
    return false;
  });
  EXPECT_EQ(sys->sessionState, vrNetSysAppl::session_none);

  ASSERT_TRUE(send_record(host, me, 901, std::string("\x01\x02" "Boss", 7)));
  ASSERT_TRUE(send_record(host, me, 901, std::string("\x05\x06" "Late", 7)));
  ASSERT_TRUE(within(net_loopback::kPatienceMs, [&] {
    sys->join_server("bob", text);
    return sys->sessionState == vrNetSysAppl::session_joined;
  }));
  EXPECT_EQ(sys->stationIndex, 1);
  EXPECT_EQ(sys->playerIndex, 2);
  EXPECT_STREQ(text, "Boss");
  EXPECT_EQ(platform::netframe::get_u32(sys->serverAddress), host.local_id());
  // A joined station knows the server's station and its own, not the other joiners'.
  EXPECT_EQ(sys->station_of(host.local_id()), 0);
  EXPECT_EQ(sys->station_of(me), 1);
  EXPECT_EQ(sys->station_of(other.local_id()), -1);
  EXPECT_EQ(sys->human_slot_of(1), 2);
  EXPECT_EQ(sys->human_slot_of(0), 0);
  EXPECT_EQ(sys->human_slot_of(2), -1);
  // Once joined the next answer is the game's to read, not the handshake's.
  ASSERT_TRUE(within(net_loopback::kPatienceMs, [&] { return platform::net_receive(m) == 0 && m.kind == SRMIMessage::data_message; }));
  ASSERT_TRUE(first_bytes(m, id, b));
  EXPECT_EQ(b[0], 5);
}
