// Stations of one session on 127.0.0.1 in one process: the server is the game's own transport and
// scene (its network tick), the joiners are stations driven by hand beside their own scenes. Each
// station's truck (the entries a truck registers: its placing node and its network block) moves on
// every other, all agree on the race's results under loss, one leaving stops nobody, and a station
// speaks only for its own drivers and objects.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/diagnostics.h"
#include "engine/le_bytes.h"
#include "net/packet.h"
#include "engine/task.h"
#include "world/effects/thrown_objects.h"
#include "platform/backend.h"
#include "net/transport/net_frame.h"
#include "net/transport/net_station.h"
#include "net/transport/net_transport.h"
#include "race/career/career.h"
#include "race/game_settings.h"
#include "race/net/net_bases.h"
#include "race/net/object_table.h"
#include "race/net/race_messages.h"
#include "race/recording.h"
#include "race/net/remote_objects.h"
#include "scene/names.h"
#include "scene/node_group.h"
#include "scene/node.h"
#include "scene/scene_appl.h"
#include "vehicle/vehicle_seams.h"
#include "tests/engine/core_fixture.h"
#include "tests/net_loopback.h"

namespace {

using net_loopback::free_port;
using net_loopback::loopback;
using net_loopback::within;
using platform::NetStation;
using platform::SRMIMessage;

constexpr int kBlockBytes = 80;

// A truck's synchronised state on its own station: its placing node and its network block.
struct OwnTruck {
  vrNodeSpace space{"truck_space"};
  uint8_t block[kBlockBytes] = {};
};

// Another station's truck as this one shows it: a task of the scene, its node and its block.
struct TruckCopy : Task {
  vrNodeSpace space{"copy_space"};
  uint8_t block[kBlockBytes] = {};
};

// A station's scene: copies made from announcements, the race's messages into its own game.
class StationScene : public MPAppl {
 public:
  explicit StationScene(CareerGame& game) : MPAppl(ibRect{0, 0, 0, 0}), game_(game) {}
  Task* make_remote_object(const Announcement& a) override {
    // A truck's thrown dirt and sparks, as the race's factory makes them.
    if (Task* thrown = make_thrown_copy(RemoteScene{this, true, false}, a)) return thrown;
    auto* copy = new TruckCopy;
    tasks.add(copy);
    copies[a.baseId] = copy;
    recvTable.add(a.baseId, net_object, static_cast<Task*>(copy), copy);
    recvTable.add(a.baseId + 1, net_space, &copy->space, copy);
    recvTable.add_block(a.baseId + 2, copy->block, kBlockBytes, copy);
    return copy;
  }
  int receive_message(int id, const uint8_t* data, size_t length) override {
    if (MPAppl::receive_message(id, data, length)) return 1;
    return race_message::race_message_receive(game_, id, data, length, 1);
  }
  // The truck it owns: registered and announced as the game's trucks are.
  void own_truck(int32_t base) {
    ownBase = base;
    sendTable.add(base + 1, net_space, &truck.space, &truck);
    sendTable.add_block(base + 2, truck.block, kBlockBytes, &truck);
  }
  std::vector<uint8_t> announcement() const {
    const float identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    return object_announcement("truck", "room", identity, 1, ownBase);
  }

  OwnTruck truck;
  int32_t ownBase = 0;
  std::map<int32_t, TruckCopy*> copies;

 private:
  CareerGame& game_;
};

std::vector<uint8_t> station_record(int id, const std::vector<uint8_t>& bytes) {
  packet p;
  p.putBytes(id, bytes.data(), int(bytes.size()));
  return std::vector<uint8_t>(p.data(), p.data() + p.byteCount());
}

std::vector<uint8_t> finish_packet(int slot, float seconds) {
  std::vector<uint8_t> b(5, 0);
  b[0] = uint8_t(slot);
  put_le_float(&b[1], seconds);
  return station_record(965, b);
}

// Where a truck of a station stands at a tick.
T_Matrix pose_at(int station, int tick) {
  T_Matrix m;
  m.row[3] = T_Vector(float(station * 10 + tick), float(station), 0.5f);
  return m;
}

class NetStations : public CoreFixture {
 protected:
  void SetUp() override {
    CoreFixture::SetUp();
    write_file("truck.ini", "");
    platform::set_backend(platform::Backend::headless);
    port = free_port();
    sys = std::make_unique<vrNetSysAppl>("truck.ini");
    install_scene_font_services();
    static const char* const argv[] = {"haulway"};
    ASSERT_TRUE(sys->InitInstance(1, argv));
    platform::net_configure(loopback(port));
    sys->clockMs = [this] { return clock; };
  }
  void TearDown() override {
    ::unsetenv("HAULWAY_NET_LOSS");
    scenes.clear();
    joiners.clear();
    current_game().reset();
    sys.reset();
    CoreFixture::TearDown();
  }
  // This process serves; `count` - 1 stations join it, each given its station number as its
  // driver's slot. Every station gets a game of `count` drivers and a scene.
  void open_session(int count, double loss) {
    if (loss > 0) ::setenv("HAULWAY_NET_LOSS", std::to_string(loss).c_str(), 1);
    sys->net_start("server");
    ASSERT_EQ(sys->wait_for_players(0), 1);
    clock = 10000;
    sys->wait_for_players(0);
    ASSERT_EQ(sys->sessionState, vrNetSysAppl::session_serving);
    sys->joinCallback = [](const char*, int stations) { return stations; };
    for (int j = 1; j < count; ++j) {
      platform::NetShim shim;
      shim.loss = loss;
      shim.seed = uint32_t(j);
      auto net = std::make_unique<NetStation>(loopback(port), shim);
      ASSERT_EQ(net->connect(NetStation::kHostAddress, false, 8, "racegroup"), 0);
      const std::string name = "drv" + std::to_string(j);
      const std::vector<uint8_t> ask = station_record(902, std::vector<uint8_t>(name.begin(), name.end() + 1));
      ASSERT_TRUE(net->send(0, ask.data(), ask.size()));
      int station = -1;
      ASSERT_TRUE(within(net_loopback::kPatienceMs, [&] {
        sys->serve_joins("Host");
        SRMIMessage m;
        while (net->receive(m)) {
          packet p;
          p.setData(m.data.data(), size_t(m.length));
          int type = 0, id = 0, n = 0;
          uint8_t b[packet::kSize];
          if (m.kind == SRMIMessage::data_message && p.first(type) == packet::ok && type == packet::kBytes &&
              p.getBytes(id, n, b, int(sizeof b)) == packet::ok && id == 901)
            station = b[0];
        }
        return station >= 0;
      }));
      ASSERT_EQ(station, j);
      joiners.push_back(std::move(net));
    }
    sys->joinCallback = nullptr;  // the game begins (its START): no more joins
    for (int s = 0; s < count; ++s) {
      auto game = std::make_unique<CareerGame>("net");
      for (int d = 0; d < count; ++d) game->add_player(("drv" + std::to_string(d)).c_str(), 0);
      game->humanCount = count;
      game->ownIndex = s;
      games.push_back(game.get());
      // The server's game is the program's own: the checks of who speaks for whom read it.
      if (s == 0) current_game() = std::move(game);
      else ownedGames.push_back(std::move(game));
      scenes.push_back(std::make_unique<StationScene>(*games.back()));
      scenes.back()->own_truck(s * 2000 + 1000);
    }
  }

  // Station s sends to every other: the server through its scene, a joiner through its station.
  void send_from(int s, const std::vector<uint8_t>& bytes) {
    if (s == 0) scenes[0]->send(bytes.data(), bytes.size());
    else joiners[size_t(s - 1)]->send(0, bytes.data(), bytes.size());
  }
  // One network tick of every station still in the session: its tables out, what arrived applied.
  void tick_all() {
    scenes[0]->net_tick();
    for (size_t j = 0; j < joiners.size(); ++j) {
      if (!joiners[j]) continue;
      StationScene& scene = *scenes[j + 1];
      scene.sendTable.send_all([&](const packet& p) { joiners[j]->send(0, p.data(), size_t(p.byteCount())); });
      SRMIMessage m;
      for (int i = 0; i < 4096 && joiners[j]->receive(m); ++i)
        if (m.kind == SRMIMessage::data_message && m.length > 0)
          scene.process_from(platform::netframe::get_u32(m.address), m.data.data(), size_t(m.length));
    }
  }
  bool live(int s) const { return s == 0 || joiners[size_t(s - 1)] != nullptr; }

  uint16_t port = 0;
  double clock = 0;
  std::unique_ptr<vrNetSysAppl> sys;
  std::vector<std::unique_ptr<NetStation>> joiners;
  std::vector<std::unique_ptr<CareerGame>> ownedGames;
  std::vector<CareerGame*> games;
  std::vector<std::unique_ptr<StationScene>> scenes;
};

}  // namespace

TEST_F(NetStations, EightStationsSeeEveryTruckMoveAndAgreeOnTheResults) {
  constexpr int kCount = 8, kTicks = 20, kLeaves = 7, kLeftAt = 10;
  open_session(kCount, 0.05);
  ASSERT_EQ(int(scenes.size()), kCount);
  for (int s = 0; s < kCount; ++s) send_from(s, station_record(900, scenes[size_t(s)]->announcement()));

  for (int t = 1; t <= kTicks; ++t) {
    for (int s = 0; s < kCount; ++s) {
      if (!live(s)) continue;
      scenes[size_t(s)]->truck.space.setMatrix(pose_at(s, t), 0);
      scenes[size_t(s)]->truck.block[0] = uint8_t(t);
      scenes[size_t(s)]->truck.block[1] = uint8_t(s);
    }
    tick_all();
    if (t == kLeftAt) joiners[kLeaves - 1].reset();  // leaves mid-race
  }
  // Every station still in the session shows every other's truck where its owner last put it (the
  // one that left, as its last records that arrived put it).
  const auto shown_everywhere = [&] {
    for (int s = 0; s < kCount; ++s) {
      if (!live(s)) continue;
      for (int o = 0; o < kCount; ++o) {
        if (o == s) continue;
        const auto it = scenes[size_t(s)]->copies.find(o * 2000 + 1000);
        if (it == scenes[size_t(s)]->copies.end()) return false;
        // The one that left may have gone before its last tick's records were through.
        const int last = live(o) ? kTicks : std::clamp(int(it->second->block[0]), 1, kLeftAt);
        T_Matrix m;
        it->second->space.getMatrix(m);
        if (it->second->block[0] != last || it->second->block[1] != o ||
            std::fabs(m.row[3].x - pose_at(o, last).row[3].x) > 1e-3f || std::fabs(m.row[3].y - float(o)) > 1e-3f)
          return false;
      }
    }
    return true;
  };
  EXPECT_TRUE(within(net_loopback::kPatienceMs, [&] {
    tick_all();
    return shown_everywhere();
  }));
  for (int s = 0; s < kCount; ++s) {
    if (!live(s)) continue;
    EXPECT_EQ(scenes[size_t(s)]->copies.size(), size_t(kCount - 1)) << "one copy of each, station " << s;
  }

  // Each remaining station's driver finishes: its own record here, its finish and race record to all.
  for (int s = 0; s < kCount; ++s) {
    if (!live(s)) continue;
    race_message::RaceRecord r;
    r.finishTime = 90.0f - 2.5f * float(s);
    r.money = 1000 * s + 7;
    CareerPlayer& own = games[size_t(s)]->players[s];
    own.finishTime = r.finishTime, own.money = r.money, own.flags |= player_finished;
    send_from(s, finish_packet(s, r.finishTime));
    send_from(s, station_record(race_message::kPlayerRecord + s, race_message::write_race_record(r)));
  }
  const auto results_everywhere = [&] {
    for (int s = 0; s < kCount; ++s)
      for (int d = 0; d < kCount; ++d)
        if (live(s) && live(d) && s != d &&
            (games[size_t(s)]->players[d].flags & (player_finished | player_record_received)) !=
                (player_finished | player_record_received))
          return false;
    return true;
  };
  ASSERT_TRUE(within(net_loopback::kPatienceMs, [&] {
    tick_all();
    return results_everywhere();
  }));
  // A driver's results are its own station's to say, and identifiers their station's to use:
  // station 3's claims for station 5 are dropped everywhere. Its own word after them (a finish
  // time of 95 s) says when they have been through.
  send_from(3, finish_packet(5, 1.0f));
  const float identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  const int32_t stolen = 5 * 2000 + 1000 + 20;  // a free slot of station 5's identifiers
  send_from(3, station_record(900, object_announcement("truck", "room", identity, 1, stolen)));
  send_from(3, finish_packet(3, 95.0f));
  games[3]->players[3].finishTime = 95.0f;
  ASSERT_TRUE(within(net_loopback::kPatienceMs, [&] {
    tick_all();
    for (int s = 0; s < kCount; ++s)
      if (live(s) && games[size_t(s)]->players[3].finishTime != 95.0f) return false;
    return true;
  }));
  // The same standings everywhere: times and money, and so the order.
  for (int s = 1; s < kCount; ++s) {
    if (!live(s)) continue;
    for (int d = 0; d < kCount; ++d) {
      if (!live(d)) continue;
      EXPECT_EQ(games[size_t(s)]->players[d].finishTime, games[0]->players[d].finishTime) << s << " " << d;
      EXPECT_EQ(games[size_t(s)]->players[d].money, games[0]->players[d].money) << s << " " << d;
    }
  }
  EXPECT_EQ(games[0]->players[5].finishTime, 90.0f - 12.5f);
  EXPECT_EQ(games[0]->players[6].money, 6007);
  EXPECT_EQ(games[1]->players[kLeaves].flags & player_finished, 0) << "the one that left never finished";
  for (int s = 0; s < kCount; ++s) {
    if (!live(s)) continue;
    EXPECT_EQ(scenes[size_t(s)]->copies.count(stolen), 0u) << s;
  }
}

// The program makes its scenes before the network screens start networking: a scene takes the
// object table's name at its first start in the network game, and a missing or damaged table is
// told in warn.log while the scene goes on with what it could read.
TEST_F(NetStations, AScenesFirstStartInANetworkGameReadsTheObjectTable) {
  CareerGame game("net");
  StationScene scene(game);
  EXPECT_TRUE(scene.tableName.empty());
  set_warn_log_name("warn.log");
  std::filesystem::remove("warn.log");  // the system's start-up in this empty folder told of its title bitmap
  scene.start_tasks();  // single play: no table, nothing told
  EXPECT_FALSE(std::ifstream("warn.log").good());
  sys->net_start("me");
  scene.start_tasks();  // no file
  EXPECT_EQ(scene.tableName, "net.cfg");
  EXPECT_EQ(scene.sendTable.size(), 0u);
  std::ofstream("net.cfg") << "7 SPACE nowhere SEND\n7x SPACE \x01garbled SEND\n";
  scene.start_tasks();
  set_warn_log_name("warn.log");  // the game's own name again, for the tests after
  sys->net_stop();
  std::stringstream log;
  log << std::ifstream("warn.log").rdbuf();
  EXPECT_NE(log.str().find("net.cfg not found"), std::string::npos) << log.str();
  EXPECT_NE(log.str().find("net.cfg line 2 skipped"), std::string::npos) << log.str();
  EXPECT_EQ(scene.sendTable.size(), 1u);
}

TEST_F(NetStations, AJoinedStationTakesEachDriversWordsAndObjectsFromItsStationOnly) {
  NetStation host(loopback(port)), other(loopback(port));
  ASSERT_EQ(host.connect(NetStation::kLocalNetwork, true, 8, "racegroup"), 0);
  sys->net_start("me");
  sys->providerIndex = NetStation::kHostAddress;
  char text[80] = "";
  sys->join_server("me", text);
  ASSERT_EQ(sys->connected, 1);
  ASSERT_EQ(other.connect(NetStation::kHostAddress, false, 8, "racegroup"), 0);
  const uint32_t me = platform::net_local_player();
  const std::vector<uint8_t> accept = station_record(901, {1, 1, 'H', 'o', 's', 't', 0});  // station 1, slot 1
  ASSERT_TRUE(host.send(me, accept.data(), accept.size()));
  ASSERT_TRUE(within(net_loopback::kPatienceMs, [&] {
    sys->join_server("me", text);
    return sys->sessionState == vrNetSysAppl::session_joined;
  }));
  // The roster's game: drivers 0 (the server's), 1 (this station's) and 2 (another joiner's) and
  // one computer driver, 3, that the server runs.
  current_game() = std::make_unique<CareerGame>("net");
  CareerGame& game = *current_game();
  for (const char* name : {"srv", "me", "other", "cpu"}) game.add_player(name, 0);
  game.humanCount = 3;
  game.ownIndex = 1;
  GameSettings& settings = game_settings();
  const GameSettings before = settings;
  settings.firstComputer = 4;
  settings.computerRacers = 0;
  StationScene scene(game);

  struct Word {
    uint32_t from;
    int slot;
    bool taken;
  };
  const uint32_t server = host.local_id(), joiner = other.local_id();
  for (const Word& w : {Word{server, 0, true}, Word{server, 3, true}, Word{server, 1, false}, Word{server, 2, false},
                        Word{joiner, 2, true}, Word{joiner, 1, false}, Word{joiner, 0, false}, Word{joiner, 3, false}}) {
    game.players[w.slot].flags = 0;
    const std::vector<uint8_t> finish = finish_packet(w.slot, 50.0f);
    scene.process_from(w.from, finish.data(), finish.size());
    EXPECT_EQ((game.players[w.slot].flags & player_finished) != 0, w.taken) << w.from << " slot " << w.slot;
  }

  struct Object {
    uint32_t from;
    int32_t base;
    bool made;
  };
  const float identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  for (const Object& o : {Object{joiner, 982, false}, Object{server, 982, true}, Object{server, 1000, true},
                          Object{joiner, 5000, true}, Object{joiner, 3000, false}, Object{joiner, 1020, false},
                          Object{joiner, 5010, false}, Object{server, 2980, true}, Object{server, 1000, false}}) {
    const size_t made = scene.copies.size();
    const std::vector<uint8_t> a = station_record(900, object_announcement("truck", "room", identity, 1, o.base));
    scene.process_from(o.from, a.data(), a.size());
    EXPECT_EQ(scene.copies.size() - made, o.made ? 1u : 0u) << o.from << " base " << o.base;
  }
  settings = before;
}

// A roadside post that any station's truck may knock over: every station sends it and takes the
// others' under one identifier, as the world's object table lists it. A lean made on one station
// shows on the others; knocked over on another, it lies on every station, and no station's
// standing or leaning post sets it up again.
TEST_F(NetStations, APostKnockedOverOnOneStationLiesOnEveryStation) {
  constexpr int kCount = 3, kPost = 7;
  open_session(kCount, 0);
  std::vector<std::unique_ptr<vrNodeSpace>> posts;
  const T_Vector foot(12, -4, 0.5f);
  for (auto& scene : scenes) {
    posts.push_back(std::make_unique<vrNodeSpace>("post"));
    T_Matrix standing;
    standing.row[3] = foot;
    posts.back()->setMatrix(standing, 0);
    scene->sendTable.add(kPost, net_space, posts.back().get());
    scene->recvTable.add(kPost, net_space, posts.back().get());
    share_sent_and_taken_spaces(*scene);
  }
  const auto up = [&](int s) {
    T_Matrix w;
    posts[size_t(s)]->getWorldMatrix(w);
    return w.row[2].z;
  };
  const auto all = [&](auto pred) {
    for (int s = 0; s < kCount; ++s)
      if (!pred(s)) return false;
    return true;
  };
  for (int t = 0; t < 5; ++t) tick_all();
  EXPECT_TRUE(all([&](int s) { return up(s) == 1.0f; })) << "standing everywhere, nobody moves it";

  T_Matrix lean;
  T_Matrix::rotation_x(lean, 0.3f);
  lean.row[3] = foot;
  posts[2]->setMatrix(lean, 0);
  EXPECT_TRUE(within(net_loopback::kPatienceMs, [&] {
    tick_all();
    return all([&](int s) { return std::fabs(up(s) - std::cos(0.3f)) < 1e-3f; });
  })) << "the lean shows on every station";

  T_Matrix fallen;
  T_Matrix::rotation_y(fallen, -1.5707964f);
  fallen.row[3] = foot;
  posts[1]->setMatrix(fallen, 0);
  EXPECT_TRUE(within(net_loopback::kPatienceMs, [&] {
    tick_all();
    return all([&](int s) { return up(s) < 0.5f; });
  })) << "knocked over on station 1, it lies everywhere";
  for (int t = 0; t < 10; ++t) tick_all();
  for (int s = 0; s < kCount; ++s) {
    T_Matrix w;
    posts[size_t(s)]->getWorldMatrix(w);
    EXPECT_LT(w.row[2].z, 0.5f) << s;
    EXPECT_NEAR(w.row[0].z, fallen.row[0].z, 1e-4) << "as station 1 laid it: " << s;
    EXPECT_NEAR((w.row[3] - foot).length(), 0, 1e-4) << s;
  }
}

// A truck's thrown dirt and its flash are the owning station's objects: the other station shows
// copies that its records place and move from room to room, the flash runs its frames there too,
// and both go when the owner's go.
TEST_F(NetStations, ATrucksThrownDirtAndFlashShowOnTheOtherStation) {
  open_session(2, 0);
  vrNodeStGroup roomA{"ns_room_a"}, roomB{"ns_room_b"}, throw6{"Throw6"}, explosion{"explosion"};
  for (vrNode* n : std::initializer_list<vrNode*>{&roomA, &roomB, &throw6, &explosion}) scene_register_node(n->name(), n);
  StationScene& own = *scenes[0];
  StationScene& other = *scenes[1];
  ASSERT_TRUE(own.shares_objects());
  ASSERT_EQ(own.alloc_ids(&own.truck), own.ownBase);  // its truck's identifiers are taken
  const auto copy_of = [&](int32_t base) { return dynamic_cast<_MPObject*>(static_cast<Task*>(other.recvTable.find_pointer(base))); };
  const auto where = [](_MPObject& o) {
    T_Matrix m;
    o.vrNodeCall::space->getWorldMatrix(m);
    return m.row[3];
  };

  T_Matrix at;
  at.row[3] = T_Vector(40, 12, 0.3f);
  auto* dirt = new _SlipDirt(&own, &throw6, &roomA, at);
  ASSERT_GE(dirt->base, 0);
  dirt->set_rate(1.5f);
  at.row[3] = T_Vector(41, 13, 0.3f);
  dirt->place(at);
  _MPObject* copy = nullptr;
  ASSERT_TRUE(within(net_loopback::kPatienceMs, [&] {
    tick_all();
    copy = copy_of(dirt->base);
    return copy && (where(*copy) - T_Vector(41, 13, 0.3f)).length() < 1e-3;
  }));
  ASSERT_NE(dynamic_cast<_SlipDirt*>(copy), nullptr);
  EXPECT_EQ(copy->remote, 1);
  EXPECT_EQ(copy->called, &throw6);
  EXPECT_EQ(copy->vrNodeCall::parent, &roomA);
  // The wheel drives on into the next room: the copy follows.
  at.row[3] = T_Vector(55, 13, 0.3f);
  dirt->place(at);
  dirt->rehome(&roomB);
  ASSERT_TRUE(within(net_loopback::kPatienceMs, [&] {
    tick_all();
    return copy->vrNodeCall::parent == &roomB && (where(*copy) - T_Vector(55, 13, 0.3f)).length() < 1e-3;
  }));
  // The wheel grips again: the dirt goes, and the copy with it.
  const int32_t dirtBase = dirt->base;
  delete dirt;
  ASSERT_TRUE(within(net_loopback::kPatienceMs, [&] {
    tick_all();
    own.net_tick();
    other.tasks.run();
    return other.recvTable.find_pointer(dirtBase) == nullptr;
  }));

  // A hard hit's flash: the copy runs its five frames and hides; the owner's ends the flash state
  // and goes, and so does the copy.
  vrNodeStGroup key{"ExplodeKey"};
  scene_register_node("ExplodeKey", &key);
  ExplosionState = 1;
  auto* flash = new _Sparks(&own, &explosion, &roomA, at);
  ASSERT_EQ(flash->manager, &own.tasks);
  flash->start();
  ASSERT_TRUE(within(net_loopback::kPatienceMs, [&] {
    tick_all();
    return copy_of(flash->base) != nullptr;
  }));
  auto* flashCopy = dynamic_cast<_Sparks*>(copy_of(flash->base));
  ASSERT_NE(flashCopy, nullptr);
  const int32_t flashBase = flash->base;
  std::vector<int32_t> frames;
  for (int t = 0; t < 8; ++t) {
    other.tasks.run();
    frames.push_back(flashCopy->frame);
  }
  EXPECT_EQ(frames, (std::vector<int32_t>{0, 0, 1, 2, 3, 4, 4, 4}));
  EXPECT_TRUE(flashCopy->hidden());
  EXPECT_EQ(ExplosionState, 1) << "a copy leaves this station's flash alone";
  for (int t = 0; t < 8; ++t) own.tasks.run();
  EXPECT_EQ(ExplosionState, 0);
  ASSERT_TRUE(within(net_loopback::kPatienceMs, [&] {
    tick_all();
    own.net_tick();
    other.tasks.run();
    return other.recvTable.find_pointer(flashBase) == nullptr;
  }));
  scene_purge();
}
