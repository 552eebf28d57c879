// The scene application on the generated route, the camera flown along the road frame by frame:
// the rooms it passes ask for the world part ahead, the loader reads it while the frames go on, the
// part is drawn through its door, and the part behind goes when the next one is asked for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "generated_world.h"
#include "display/surface.h"
#include "engine/channel.h"
#include "scene/collision_record.h"
#include "scene/module.h"
#include "scene/node_room.h"
#include "scene/node_test.h"
#include "scene/scene_appl.h"
#include "scene/viewer.h"
#include "tests/picture/scene_fixture.h"
#include "tests/sanitized_build.h"
#include "tools/worldgen/routes/places.h"
#include "tools/worldgen/routes/route.h"
#include "tools/worldgen/formats/scene_file.h"
#include "tools/worldgen/routes/track.h"
#include "tools/worldgen/worldgen.h"

namespace {

// A request record as the route's rooms carry them: the name's bytes from the low end of each value.
vrEventRecord request(const std::string& bytes, uint32_t code = module_request_code) {
  vrEventRecord r;
  r.word0 = code;
  r.values.assign((bytes.size() + 3) / 4, 0);
  for (size_t i = 0; i < bytes.size(); ++i) r.values[i / 4] |= uint32_t(uint8_t(bytes[i])) << (8 * (i % 4));
  r.count = uint32_t(r.values.size());
  return r;
}

TEST(ModuleRequest, TheNameEndsAtItsZeroByteWithinThirtyOneCharacters) {
  const std::string s31(31, 'p'), s32(32, 'p');
  struct Case {
    const char* what;
    vrEventRecord record;
    bool named;
    std::string name;
  };
  vrEventRecord short_count = request(std::string("circuit\\circ_003") + '\0');
  short_count.count = 2;  // the values beyond the count are not the record's
  const Case cases[] = {
      {"a route part", request(std::string("circuit\\circ_003") + '\0'), true, "circuit\\circ_003"},
      {"padding after the end", request(std::string("ab\0zz\0", 6)), true, "ab"},
      {"31 characters", request(s31 + '\0'), true, s31},
      {"32 characters", request(s32 + '\0'), false, ""},
      {"no end in the values", request("abcdefgh"), false, ""},
      {"no values", request(""), false, ""},
      {"empty name", request(std::string(4, '\0')), false, ""},
      {"end past the count", short_count, false, ""},
      {"another code", request(std::string("ab") + '\0', 0x1), false, ""},
  };
  for (const Case& c : cases) {
    char name[32];
    std::memset(name, 'x', sizeof name);
    EXPECT_EQ(module_request_name(c.record, name), c.named) << c.what;
    EXPECT_EQ(std::string(name), c.name) << c.what;
  }
}

// What one frame left behind.
struct Frame {
  std::string room;             // the viewer's room after the frame
  std::set<std::string> parts;  // the world parts in the channel
  bool loading = false;         // the loader was reading a part when the frame had ended
};

class PartFlight : public SceneFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    test_world::copy_default_world(".");
  }
  // The generated truck.ini (320 x 200) with the colour depth setting: 1 for 8 bits, 2 for 16.
  void start(int cres = 1) {
    std::istringstream in(read_file("truck.ini"));
    std::string text, line;
    while (std::getline(in, line)) text += (line.rfind("cres=", 0) == 0 ? "cres=" + std::to_string(cres) : line) + "\n";
    write_file("truck.ini", text);
    start_display();
    scene = new vrSceneAppl();
    app->set_application(scene);
  }
  void load(const char* file) {
    ASSERT_NE(scene->load_scene("circuit\\", file, 0), nullptr);
    scene->create_viewer();
  }

  std::set<std::string> parts() const {
    std::set<std::string> out;
    for (size_t i = 1; i < scene->modules.size(); ++i) out.insert(scene->modules[i]->name);
    return out;
  }

  // One frame of the application with the camera put at `eye` looking along `forward`; the
  // application's own viewer motion carries the viewer across the doors. The window is filled with
  // colour 0 first, so that holes() can tell what nothing drew on.
  void frame(T_Vector eye, T_Vector forward) {
    const T_Matrix m(T_Vector(forward.y, -forward.x, 0), forward, T_Vector(0, 0, 1), eye);
    double* p = scene->pose;
    matrix_to_pose(m, p[0], p[1], p[2], p[3], p[4], p[5]);
    ibSurface& s = *scene->surface->surface();
    for (int y = 0; y < s.height; ++y) std::memset(s.page() + y * s.pitch, 0, size_t(s.width * s.bytesPerPixel));
    scene->renderFrame();
  }
  // Pixel by pixel, whether the last frame left it at colour 0. Read only where a test compares two
  // pictures: over a whole flight's frames the reading took longer than the drawing.
  std::vector<bool> holes() const {
    const ibSurface& s = *scene->surface->surface();
    std::vector<bool> holes;
    for (int y = 0; y < s.height; ++y)
      for (int x = 0; x < s.width; ++x) {
        const uint8_t* pixel = s.page() + y * s.pitch + x * s.bytesPerPixel;
        holes.push_back(std::all_of(pixel, pixel + s.bytesPerPixel, [](uint8_t b) { return b == 0; }));
      }
    return holes;
  }

  // The doors of the channel's own module that lead into the part.
  std::vector<vrNodeDLDoor*> doors_into(const std::string& part) {
    std::vector<vrNodeDLDoor*> doors;
    scene->module->forEachRoot([&](vrNode* n) {
      if (n->nodeType() != NT_DOOR || !(n->flags & NODE_WORLD_PART_DOOR)) return 0;
      if (part == static_cast<vrNodeDLDoor*>(n)->moduleName) doors.push_back(static_cast<vrNodeDLDoor*>(n));
      return 0;
    });
    return doors;
  }

  vrSceneAppl* scene = nullptr;
};

// The route's two scene files: 8-bit textures for colour depth 1, 16-bit for 2.
struct Route {
  int cres;
  const char* scene;  // the scene file; its name is the prefix of its parts' names
  int bytesPerPixel;
};
class RouteFlight : public PartFlight, public ::testing::WithParamInterface<Route> {};

TEST_P(RouteFlight, PartsLoadAheadAreDrawnThroughTheirDoorsAndGoBehindWhileFramesGoOn) {
  const Route route = GetParam();
  start(route.cres);
  load((std::string(route.scene) + ".b3d").c_str());
  scene->collisionFlag = 0;  // the flight follows the road whatever stands over it
  // Below the panorama the scene fills in its ground colour; off, what no room draws stays colour 0.
  scene->env.groundColour = -1;
  ASSERT_NE(scene->loaderThread, nullptr) << "a route with world-part doors runs the loader";
  ASSERT_NE(scene->viewer_room(), nullptr);
  ASSERT_EQ(scene->surface->surface()->bytesPerPixel, route.bytesPerPixel);

  // The circuit as the generator built it; its world parts in the order the road enters them.
  const worldgen::Route circuit(worldgen::circuit_plan(), worldgen::kDefaultSeed);
  const worldgen::SceneVariant variant{route.scene, route.cres != 1};
  std::vector<int> part_rooms;
  for (int k : circuit.summary().room_order)
    if (circuit.in_world_part(k)) part_rooms.push_back(k);
  ASSERT_EQ(part_rooms.size(), 2u);
  const std::string near_part = circuit.part_module(part_rooms[0], variant);
  const std::string far_part = circuit.part_module(part_rooms[1], variant);
  const std::string near_room = circuit.room_name(part_rooms[0], variant);
  const std::string far_room = circuit.room_name(part_rooms[1], variant);

  // The road's centre line, 2.5 m up, from the start line on.
  const worldgen::Track& track = circuit.track();
  const auto& st = track.stations();
  const size_t n = st.size();
  auto eye_at = [&](double s) {
    const double lap = track.length();
    s = std::fmod(s, lap);
    size_t i = 0;
    while (i + 1 < n && st[i + 1].s <= s) ++i;
    const worldgen::Station& a = st[i];
    const worldgen::Station& b = st[(i + 1) % n];
    const double t = std::clamp((s - a.s) / std::max(1e-6, (i + 1 < n ? b.s : lap) - a.s), 0.0, 1.0);
    const worldgen::Vec3 p = a.centre + (b.centre - a.centre) * t;
    return std::pair{T_Vector(float(p.x), float(p.y), float(p.z + 2.5)),
                     T_Vector(float(a.forward.x), float(a.forward.y), 0.0f)};
  };

  // On until the next lap asks for the near part again, 2 m a frame: both parts come and go.
  const double step = 2.0, start = st[track.start_index()].s;
  std::vector<Frame> frames;
  std::vector<bool> with_part, without_part;
  bool far_seen = false;
  for (double s = start; s < start + 1.5 * track.length(); s += step) {
    const auto [eye, forward] = eye_at(s);
    frame(eye, forward);
    Frame f{scene->viewer_room()->name(), parts(), scene->loaderThread->busy()};
    frames.push_back(f);
    far_seen = far_seen || f.room == far_room;
    if (far_seen && f.parts.count(near_part)) break;

    // Just before the door into the near part, with the part in place: the same view with the
    // doors leading nowhere shows what the part covers.
    vrCollision ahead;
    ahead.start = eye;
    ahead.end = eye_at(s + step).first;
    const uint32_t crossing = scene->viewer_room()->query(0, ahead);
    const bool at_near_door = (crossing & 2) && ahead.room && near_room == ahead.room->name();
    if (at_near_door && with_part.empty() && f.parts.count(near_part)) {
      frame(eye, forward);
      with_part = holes();
      std::vector<std::pair<vrNodeDLDoor*, vrNode*>> kept;
      for (vrNodeDLDoor* d : doors_into(near_part)) kept.push_back({d, d->roomBehind});
      for (auto& [door, behind] : kept) door->roomBehind = nullptr;
      frame(eye, forward);
      without_part = holes();
      for (auto& [door, behind] : kept) door->roomBehind = behind;
    }
  }

  auto index_of = [&](auto&& test, size_t from = 0) {
    for (size_t i = from; i < frames.size(); ++i)
      if (test(frames[i])) return i;
    return frames.size();
  };
  ASSERT_TRUE(frames.front().parts.empty()) << "the flight starts in the main scene with no part in place";
  const size_t in_near = index_of([&](const Frame& f) { return f.room == near_room; });
  const size_t in_far = index_of([&](const Frame& f) { return f.room == far_room; }, in_near);
  ASSERT_LT(in_near, frames.size()) << "the viewer never entered " << near_room;
  ASSERT_LT(in_far, frames.size()) << "the viewer never entered " << far_room;

  // Asked for and read while frames went on, in place before its door was reached.
  const size_t near_placed = index_of([&](const Frame& f) { return f.parts.count(near_part) > 0; });
  ASSERT_LT(near_placed, in_near) << near_part << " was not in place when the viewer reached its door";
  // Frames end while the loader reads. Which part's read a frame outlasts depends on how long a frame
  // takes against a load: where frames are slow (a sanitizer build) the near part's read may finish
  // inside the frame that asked for it, and only a larger part's is seen.
  // Under the sanitizers a frame can outlast every read, so there the overlap is not asked for.
  int loading_frames = 0;
  for (const Frame& f : frames) loading_frames += f.loading ? 1 : 0;
  if (!kSanitizedBuild) {
    EXPECT_GT(loading_frames, 0) << "no frame ended while the loader was reading";
  }

  // Drawn: at the door, the part fills the view beyond it; without it the door shows nothing.
  ASSERT_FALSE(with_part.empty()) << "never stood at the door of " << near_room << " with its part in place";
  int behind_door = 0, uncovered = 0;
  for (size_t i = 0; i < with_part.size(); ++i) {
    behind_door += without_part[i] ? 1 : 0;
    uncovered += without_part[i] && with_part[i] ? 1 : 0;
  }
  EXPECT_GT(behind_door, 320 * 200 / 10) << "the door fills a good part of the view";
  EXPECT_EQ(uncovered, 0) << "pixels where the part is were left undrawn";

  // Behind: the far part's request (from the main room after the near part) drops the near one
  // before the far one arrives; the next lap's request drops the far one in turn.
  std::vector<std::set<std::string>> changes;
  for (const Frame& f : frames)
    if (changes.empty() || changes.back() != f.parts) changes.push_back(f.parts);
  const std::vector<std::set<std::string>> expected = {{}, {near_part}, {}, {far_part}, {}, {near_part}};
  EXPECT_EQ(changes, expected);
  EXPECT_LT(index_of([&](const Frame& f) { return f.parts.count(far_part) > 0; }), in_far);
  for (vrNodeDLDoor* d : doors_into(far_part)) EXPECT_EQ(d->roomBehind, nullptr) << "a door into a dropped part";
  EXPECT_EQ(scene->loaderThread->waiting(), 0) << "dropped parts are deleted by the next load";

  // Closing the scene waits for the loader and ends it.
  scene->close_scene();
  EXPECT_EQ(scene->loaderThread, nullptr);
  EXPECT_TRUE(scene->modules.empty());
}

INSTANTIATE_TEST_SUITE_P(BothDepths, RouteFlight, ::testing::Values(Route{1, "circ", 1}, Route{2, "circ2", 2}),
                         [](const auto& info) { return std::string(info.param.scene); });

TEST_F(PartFlight, ASceneWithoutWorldPartsRunsNoLoader) {
  start();
  // One room and the viewer in it, on the route's resources.
  std::vector<std::string> materials;
  for (const worldgen::MaterialDef& m : worldgen::world_materials()) materials.push_back(m.name);
  worldgen::SceneFile plain(materials);
  plain.add_root(worldgen::room_block("hall", {}));
  plain.add_root(worldgen::space_block("start", {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 2}));
  plain.add_root(worldgen::viewer_block("start", "hall"));
  const std::vector<uint8_t> bytes = plain.bytes();
  std::ofstream("circuit/plain.b3d", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  std::filesystem::copy_file("circuit/circ.res", "circuit/plain.res");
  load("plain.b3d");
  ASSERT_NE(scene->viewer_room(), nullptr);
  EXPECT_EQ(scene->loaderThread, nullptr);
}

}  // namespace
