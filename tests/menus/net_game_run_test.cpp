// Two copies of the game, headless, each in its own copy of the generated world, meet over
// 127.0.0.1 through the network screens: one hosts (NETWORK, HOST, NEW GAME, then START once the
// other has joined), the other joins (NETWORK, JOIN); both enter the town on the server's roster,
// the server's truck drives into the circuit's gate, which sends the race to the client, whose
// truck follows it into the same gate: both race the circuit with the setting the server chose.
// The client's truck stands until the server starts the race (Gray+) and its start light turns
// green on both; each station's truck moves on the other; both leave the race through the in-race
// menu's TO DEPOT for the town. The same race again, with the client's network sends failing in it.
// The only tests in which two game programs meet: each waits the server's 10 s of looking for
// another server, as a player does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>
#include <filesystem>
#include <future>
#include <string>

#include "net/history_file.h"
#include "net/packet.h"
#include "game_folder.h"
#include "input_script.h"
#include "picture/tga_picture.h"
#include "tests/net_loopback.h"
#include "tests/sanitized_build.h"

namespace fs = std::filesystem;

namespace {

// A script built frame by frame, by mouse and keys, from frame 4.
struct NetScript : InputScript<NetScript> {
  NetScript() : InputScript(4) {}
  // The intro ended, the first run's driver named, the main menu's NETWORK.
  NetScript& to_connection_screen(const std::string& driver) {
    text += "2 char  \n";
    return type(driver).key("13").wait(4).click(100, 158).wait(4);
  }
  // In the town: its menu's RECORD switched on (the bottom item of the network town's eight), the
  // menu closed again; the next race is recorded.
  NetScript& record_switch_on() { return key("27").wait(4).click(320, 240).wait(4).key("27").wait(4); }
  // From the town's start, once the truck may move: west along the ring road, slowing, a right
  // turn onto the green and on into the circuit's gate. (Laid out on the land as the generator
  // shapes it: the ground beside the ring road meets its shoulder, and a turn of sixty frames now
  // ends short of the gate's line.)
  NetScript& drive_to_circuit_gate(int from) {
    const int up = from, turn = from + 190, on = turn + 65;
    text += std::to_string(up) + " key 38 down\n" + std::to_string(up + 130) + " key 38 up\n";
    text += std::to_string(turn) + " key 39 down\n" + std::to_string(on) + " key 39 up\n";
    text += std::to_string(on) + " key 38 down\n";
    frame = std::max(frame, on + 300);
    return *this;
  }
};

// The session's settings beside the others of [ENV].
std::string with_session(const std::string& ini, uint16_t port) {
  const std::string keys = "netport=" + std::to_string(port) + "\nnethost=127.0.0.1\nnetbroadcast=127.255.255.255\n";
  const size_t at = ini.find("[ENV]");
  if (at == std::string::npos) return ini + "[ENV]\n" + keys;
  const size_t line = ini.find('\n', at);
  return ini.substr(0, line + 1) + keys + ini.substr(line + 1);
}

// Pixels that differ between two screenshots within a rectangle (pixels).
int changed(const test_world::GameFolder& folder, const char* a, const char* b, int x0, int y0, int x1, int y1) {
  Picture pa, pb;
  if (!pa.read(folder.read(std::string("F5DIR/") + a)) || !pb.read(folder.read(std::string("F5DIR/") + b)) ||
      pa.width != pb.width || pa.height != pb.height || x1 > pa.width || y1 > pa.height)
    return -1;
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const size_t i = (size_t(y) * size_t(pa.width) + size_t(x)) * 3;
      n += pa.rgb[i] != pb.rgb[i] || pa.rgb[i + 1] != pb.rgb[i + 1] || pa.rgb[i + 2] != pb.rgb[i + 2];
    }
  return n;
}

// The header word of a folder's race recording: 1000 x race setting + race mode; 0 without one.
int32_t recording_header(const test_world::GameFolder& folder) {
  const std::string bytes = folder.read("tr.tr");
  if (bytes.size() < 4) return 0;
  return int32_t(uint8_t(bytes[0]) | uint8_t(bytes[1]) << 8 | uint8_t(bytes[2]) << 16 | uint32_t(uint8_t(bytes[3])) << 24);
}

// What a station's race recording shows of the race: where each object's placement went (first
// and last place, and the first place after the start light's first green), and whether the
// light's green reached it.
struct RaceSeen {
  struct Track {
    float first[3] = {}, last[3] = {}, atGreen[3] = {};
    bool seen = false, seenAtGreen = false;
  };
  std::map<int, Track> tracks;  // by identifier
  bool green = false;
  bool whole = false;  // the recording ends with its end record

  static float apart(const float a[3], const float b[3]) {
    return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
  }
  // The farthest that an object with an identifier in [from, to) moved.
  float moved(int from, int to) const {
    float most = 0;
    for (const auto& [id, t] : tracks)
      if (id >= from && id < to) most = std::max(most, apart(t.first, t.last));
    return most;
  }
  // The farthest that such an object had moved from its first place when the light first showed green.
  float moved_before_green(int from, int to) const {
    float most = 0;
    for (const auto& [id, t] : tracks)
      if (id >= from && id < to && t.seenAtGreen) most = std::max(most, apart(t.first, t.atGreen));
    return most;
  }
};

RaceSeen race_seen(const test_world::GameFolder& folder) {
  RaceSeen seen;
  const std::string file = folder.read("tr.tr");
  if (file.size() < 4) return seen;
  history::Reader reader;
  reader.load(std::vector<uint8_t>(file.begin() + 4, file.end()));
  seen.whole = reader.has_end() && !reader.damaged();
  history::Record r;
  for (uint32_t at = 0; reader.read(at, r); at = r.next) {
    if (r.tag != history::kPacket) continue;
    packet p;
    p.setData(r.payload, r.length);
    int type = 0;
    for (int k = p.first(type); k == packet::ok; k = p.next(type)) {
      int id = 0, flags = 0, n = 0;
      float v[12];
      uint8_t bytes[packet::kSize];
      if (type == packet::kPose && p.getPose(id, flags, v) == packet::ok) {
        const float* at = (flags & 1) ? v + 9 : v;
        RaceSeen::Track& t = seen.tracks[id];
        if (!t.seen) std::copy(at, at + 3, t.first);
        std::copy(at, at + 3, t.last);
        t.seen = true;
      } else if (type == packet::kBytes && p.getBytes(id, n, bytes, int(sizeof bytes)) == packet::ok && id == 982 &&
                 n == 4 && bytes[0] == 3 && !seen.green) {
        seen.green = true;
        for (auto& [tid, t] : seen.tracks) std::copy(t.last, t.last + 3, t.atGreen), t.seenAtGreen = t.seen;
      }
    }
  }
  return seen;
}

// Two stations in folders of their own that meet through the screens and race from the town as
// above, each with its key script.
struct TwoStations {
  test_world::GameFolder server, client;
  int frames = 0;

  TwoStations(const char* serverFolder, const char* clientFolder) : server(serverFolder), client(clientFolder) {
    const uint16_t port = net_loopback::free_port();
    for (const test_world::GameFolder* f : {&server, &client}) {
      f->write("truck.ini", with_session(f->read("truck.ini"), port));
      // F5 photographs in the race and the town too. The drive to the gate below is laid out for the
      // keys' plain lock: held within the tyres' grip the lock is fuller at the town's low speeds, and
      // the sixty-five frames of Right turn the truck too far to meet the gate.
      f->set_ini_keys({"f5f6f7=on", "default_ASS_steering=off"});
    }

    // The stations' frames line up once both are in their sessions (below: in lockstep): the
    // client's truck sets off well after the server's has sent the race. Each station's frames
    // line up from the moment its own session opened, so the server starts the game 4 s after the
    // client photographs its waiting screen (with less, the server's roster could close that screen
    // first and the photograph was not taken).
    NetScript host;
    host.to_connection_screen("HOST").click(430, 405).wait(4);  // HOST: the network new-game screen
    host.click(430, 127).wait(30).key("F5");                     // NEW GAME: looking for a server
    host.wait(760).key("F5");                                    // serving, ANN joined
    host.wait(200);
    const int start = host.frame;
    host.click(550, 107);                                        // START: the town after the frame
    host.wait(200).record_switch_on();
    host.drive_to_circuit_gate(start + 304);
    NetScript join;
    join.to_connection_screen("ANN").click(430, 342).wait(30).key("F5");  // JOIN: looking
    join.wait(760).key("F5");                                              // joined, waiting
    join.wait(start + 400 - join.frame).record_switch_on();
    join.drive_to_circuit_gate(start + 304 + 250);
    // In the race: the server's driver waits on Up, then starts the race with Gray+; the client,
    // whose frames come later than the server's (it loaded its race later), holds Up before the
    // light turns green. A little later both open the in-race menu and take TO DEPOT to the town.
    const int go = start + 1000;
    host.text += std::to_string(go - 100) + " key 38 up\n" + std::to_string(go - 98) + " key 38 down\n";
    host.text += std::to_string(go + 200) + " key 107 down\n" + std::to_string(go + 201) + " key 107 up\n";
    join.text += std::to_string(go + 100) + " key 38 up\n" + std::to_string(go + 102) + " key 38 down\n";
    for (NetScript* s : {&host, &join}) {
      s->text += std::to_string(go + 900) + " key 27 down\n" + std::to_string(go + 901) + " key 27 up\n";
      s->frame = go + 960;
      s->click(320, 143).wait(400).key("F5");  // TO DEPOT; the town
    }
    frames = std::max(host.frame, join.frame) + 150;
    server.write("keys.txt", host.text);
    client.write("keys.txt", join.text);
  }

  // Runs both programs with the further settings of each; their exit statuses, the server's first.
  std::pair<int, int> run(const std::string& serverEnv = "", const std::string& clientEnv = "") const {
    const std::string env = "-u HAULWAY_START HAULWAY_INPUT=keys.txt HAULWAY_FRAMES=" + std::to_string(frames);
    // The two stations' frames in lockstep: wall time lines them up only on a machine quick enough to
    // keep the frame rate, and a slow or busy one let the client's drive set off before its town.
    const fs::path lockstep = server / "lockstep";
    fs::create_directories(lockstep);
    for (const char* station : {"server", "client"}) std::fclose(std::fopen((lockstep / station).c_str(), "w"));
    auto serverRun = std::async(std::launch::async, [&] {
      return server.run(env + " HAULWAY_LOCKSTEP=" + (lockstep / "server").string() + " " + serverEnv);
    });
    const int clientStatus = client.run(env + " HAULWAY_LOCKSTEP=" + (lockstep / "client").string() + " " + clientEnv);
    return {serverRun.get(), clientStatus};
  }
};

}  // namespace

TEST(NetGameRun, TwoStationsMeetThroughTheScreensAndRaceFromTheTown) {
  const TwoStations stations("net_server", "net_client");
  const test_world::GameFolder &server = stations.server, &client = stations.client;
  const auto [serverStatus, clientStatus] = stations.run();
  EXPECT_EQ(serverStatus, 0) << server.read("out.txt");
  EXPECT_EQ(clientStatus, 0) << client.read("out.txt");
  EXPECT_FALSE(fs::exists(server / "error.log")) << server.read("error.log");
  EXPECT_FALSE(fs::exists(client / "error.log")) << client.read("error.log");

  // The server's screen lists the joined driver below "Connected :"; the client's says it is
  // connected where it said it was looking.
  EXPECT_GT(changed(server, "photo000.tga", "photo001.tga", 105, 155, 220, 175), 10);
  EXPECT_GT(changed(client, "photo000.tga", "photo001.tga", 80, 95, 400, 135), 20);
  // Both raced the circuit with the server's setting.
  const int32_t header = recording_header(server);
  EXPECT_EQ(header % 1000, 402);
  EXPECT_EQ(recording_header(client), header);

  // Objects take identifiers from their station's range: the server's from 1000, the client's
  // (station 1) from 3000.
  const RaceSeen onServer = race_seen(server), onClient = race_seen(client);
  // The server's start light reached the client and turned green there: the client's truck stood
  // until then and drove after it.
  EXPECT_TRUE(onServer.green);
  EXPECT_TRUE(onClient.green);
  EXPECT_LT(onClient.moved_before_green(3000, 5000), 1.0f);
  EXPECT_GT(onClient.moved(3000, 5000), 20.0f);
  // Each station saw the other's trucks move.
  EXPECT_GT(onClient.moved(1000, 3000), 20.0f);
  EXPECT_GT(onServer.moved(3000, 5000), 20.0f);
  // Both left the race for the town: each race recording was closed whole.
  EXPECT_TRUE(onServer.whole);
  EXPECT_TRUE(onClient.whole);
}

// One station's network sends fail for its own machine's fault (the socket gone from under it), on
// whichever thread sends next, 8 s into its race and from then on. It ends as any fatal error does:
// status 1, the report in error.log and its box, its race's recording and its driver's profile
// whole. The other is told that its peer has left (the failing station's leaving cannot go out:
// its silence tells) and goes on to its end, its race's recording closed whole: the server races
// on to its town, the client leaves its race for the main menu as it does when the server leaves.
struct FailingStation {
  const char* name;
  bool server;
};

class SendsFailInTheRace : public ::testing::TestWithParam<FailingStation> {};

TEST_P(SendsFailInTheRace, TheStationEndsAsAFatalErrorAndItsPeerGoesOn) {
  const TwoStations stations("net_fault_server", "net_fault_client");
  const bool server = GetParam().server;
  const std::string failing = std::string("LD_PRELOAD=") + HAULWAY_SEND_FAULT_SHIM +
                              " HAULWAY_SEND_FAULT_MS=8000 HAULWAY_SEND_FAULT_ALARM=400";
  const auto [serverStatus, clientStatus] = stations.run(server ? failing : "", server ? "" : failing);
  const test_world::GameFolder& station = server ? stations.server : stations.client;
  const test_world::GameFolder& peer = server ? stations.client : stations.server;
  const std::string out = station.read("out.txt");
  EXPECT_EQ(server ? serverStatus : clientStatus, 1) << out;
  EXPECT_EQ(sanitizer_report_at(out), std::string::npos) << out.substr(sanitizer_report_at(out), 6000);
  EXPECT_EQ(station.count("out.txt", "Cannot send message"), 1) << out;  // the box's text
  EXPECT_EQ(station.count("error.log", "[674/5/9] \nCannot send message"), 1) << station.read("error.log");
  EXPECT_FALSE(fs::exists(station / "tr.tr.part"));
  EXPECT_TRUE(race_seen(station).whole);
  const char* profile = server ? "HOST.pl" : "ANN.pl";
  EXPECT_EQ(fs::exists(station / profile) ? fs::file_size(station / profile) : 0u, 40300u);

  const std::string peerOut = peer.read("out.txt");
  EXPECT_EQ(server ? clientStatus : serverStatus, 0) << peerOut;
  EXPECT_EQ(sanitizer_report_at(peerOut), std::string::npos) << peerOut.substr(sanitizer_report_at(peerOut), 6000);
  EXPECT_FALSE(fs::exists(peer / "error.log")) << peer.read("error.log");
  EXPECT_FALSE(fs::exists(peer / "tr.tr.part"));
  EXPECT_TRUE(race_seen(peer).whole);
}

INSTANTIATE_TEST_SUITE_P(Stations, SendsFailInTheRace,
                         ::testing::Values(FailingStation{"client", false}, FailingStation{"server", true}),
                         [](const auto& info) { return std::string(info.param.name); });
