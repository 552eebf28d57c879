// Two copies of the game, headless, each in its own copy of the generated world, meet over
// 127.0.0.1 through the network screens: one hosts (NETWORK, HOST, NEW GAME, then START once the
// other has joined), the other joins (NETWORK, JOIN); both enter the town on the server's roster,
// the server's truck drives into the circuit's gate, which sends the race to the client, whose
// truck follows it into the same gate: both race the circuit with the setting the server chose.
// The only test in which two game programs meet: it waits the server's 10 s of looking for another
// server, as a player does.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>

#include "game_folder.h"
#include "picture/tga_picture.h"
#include "tests/net_loopback.h"

namespace fs = std::filesystem;

namespace {

// A script built frame by frame, by mouse and keys.
struct NetScript {
  std::string text;
  int frame = 4;
  NetScript& wait(int frames) {
    frame += frames;
    return *this;
  }
  NetScript& key(const char* name, int times = 1) {
    for (int i = 0; i < times; ++i) {
      text += std::to_string(frame) + " key " + name + " down\n" + std::to_string(frame) + " key " + name + " up\n";
      frame += 2;
    }
    return *this;
  }
  NetScript& type(const std::string& word) {
    for (char c : word) text += std::to_string(frame++) + " char " + c + "\n";
    return *this;
  }
  NetScript& click(int x, int y) {
    const std::string at = " mouse " + std::to_string(x) + " " + std::to_string(y);
    text += std::to_string(frame) + at + " 0\n" + std::to_string(frame + 1) + at + " 1\n" +
            std::to_string(frame + 2) + at + " 0\n";
    frame += 4;
    return *this;
  }
  // The intro ended, the first run's driver named, the main menu's NETWORK.
  NetScript& to_connection_screen(const std::string& driver) {
    text += "2 char  \n";
    return key("8", 8).type(driver).key("13").wait(4).click(100, 158).wait(4);
  }
  // In the town: its menu's RECORD switched on (the bottom item), the menu closed again; the
  // next race is recorded.
  NetScript& record_switch_on() { return key("27").wait(4).click(320, 222).wait(4).key("27").wait(4); }
  // From the town's start, once the truck may move: west along the ring road, slowing, a right
  // turn onto the green and on into the circuit's gate.
  NetScript& drive_to_circuit_gate(int from) {
    const int up = from, turn = from + 190, on = turn + 60;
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

}  // namespace

TEST(NetGameRun, TwoStationsMeetThroughTheScreensAndRaceFromTheTown) {
  test_world::GameFolder server("net_server"), client("net_client");
  const uint16_t port = net_loopback::free_port();
  for (const test_world::GameFolder* f : {&server, &client}) f->write("truck.ini", with_session(f->read("truck.ini"), port));

  // Frames line up with wall time once a station is in its session (its clock is paced): the
  // client's truck sets off well after the server's has sent the race.
  NetScript host;
  host.to_connection_screen("HOST").click(430, 405).wait(4);  // HOST: the network new-game screen
  host.click(430, 127).wait(30).key("F5");                     // NEW GAME: looking for a server
  host.wait(700).key("F5");                                    // serving, ANN joined
  const int start = host.frame;
  host.click(550, 107);                                        // START: the town after the frame
  host.wait(200).record_switch_on();
  host.drive_to_circuit_gate(start + 304);
  NetScript join;
  join.to_connection_screen("ANN").click(430, 342).wait(30).key("F5");  // JOIN: looking
  join.wait(700).key("F5");                                              // joined, waiting
  join.wait(start + 400 - join.frame).record_switch_on();
  join.drive_to_circuit_gate(start + 304 + 250);
  const int frames = std::max(host.frame, join.frame) + 150;

  server.write("keys.txt", host.text);
  client.write("keys.txt", join.text);
  const std::string env = "-u HAULWAY_START HAULWAY_INPUT=keys.txt HAULWAY_FRAMES=" + std::to_string(frames);
  auto serverRun = std::async(std::launch::async, [&] { return server.run(env); });
  const int clientStatus = client.run(env);
  EXPECT_EQ(serverRun.get(), 0) << server.read("out.txt");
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
}
