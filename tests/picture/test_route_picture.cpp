// The game end to end on the generated route: the F5 screenshot from the start pose, headless.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;  // top row first
  bool read(const std::string& bytes) {
    if (bytes.size() < 18) return false;
    auto u8 = [&](size_t i) { return uint8_t(bytes[i]); };
    auto u16 = [&](size_t i) { return int(u8(i)) | int(u8(i + 1)) << 8; };
    const int idLength = u8(0), mapType = u8(1), type = u8(2);
    const int mapLength = u16(5), mapBits = u8(7);
    width = u16(12);
    height = u16(14);
    const int bits = u8(16);
    const bool topDown = u8(17) & 0x20;
    size_t at = 18 + size_t(idLength);
    std::vector<uint8_t> map;
    if (mapType == 1) {
      map.assign(bytes.begin() + long(at), bytes.begin() + long(at + size_t(mapLength) * size_t(mapBits / 8)));
      at += map.size();
    }
    const int bpp = bits / 8;
    if (bytes.size() < at + size_t(width) * size_t(height) * size_t(bpp)) return false;
    rgb.assign(size_t(width) * size_t(height) * 3, 0);
    for (int y = 0; y < height; ++y) {
      const int row = topDown ? y : height - 1 - y;
      for (int x = 0; x < width; ++x) {
        const size_t src = at + (size_t(y) * size_t(width) + size_t(x)) * size_t(bpp);
        uint8_t* out = &rgb[(size_t(row) * size_t(width) + size_t(x)) * 3];
        if (type == 1) {
          const size_t i = size_t(u8(src)) * 3;
          out[0] = map[i + 2], out[1] = map[i + 1], out[2] = map[i];
        } else if (bpp == 2) {
          const int p = u16(src);
          out[0] = uint8_t((p >> 10 & 31) << 3), out[1] = uint8_t((p >> 5 & 31) << 3), out[2] = uint8_t((p & 31) << 3);
        } else {
          out[0] = u8(src + 2), out[1] = u8(src + 1), out[2] = u8(src);
        }
      }
    }
    return true;
  }
  // Share of the pixels in the rectangle (fractions of the picture) that pass the test.
  template <class Test>
  double share(double x0, double y0, double x1, double y1, Test test) const {
    int hits = 0, total = 0;
    for (int y = int(y0 * height); y < int(y1 * height); ++y)
      for (int x = int(x0 * width); x < int(x1 * width); ++x) {
        const uint8_t* p = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
        hits += test(int(p[0]), int(p[1]), int(p[2])) ? 1 : 0;
        ++total;
      }
    return total ? double(hits) / total : 0.0;
  }
};

// Asphalt: a grey without a colour cast, neither black nor white.
bool road_coloured(int r, int g, int b) {
  const int hi = std::max({r, g, b}), lo = std::min({r, g, b});
  return hi - lo < 24 && hi > 20 && hi < 200;
}
// Sky: blue ahead of red, or the near-white of clouds.
bool sky_coloured(int r, int g, int b) { return (b > r + 25 && b >= g) || (r > 170 && g > 170 && b > 170); }

class RoutePicture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // One world per process: the test runner may run these tests side by side.
    world = fs::temp_directory_path() / ("haulway_route_picture_" + std::to_string(::getpid()));
    fs::remove_all(world);
    fs::create_directories(world);
    const std::string cmd = "'" + std::string(HAULWAY_BINARY_DIR) + "/worldgen' '" + world.string() + "' >/dev/null 2>&1";
    generated = std::system(cmd.c_str()) == 0;
  }
  static void TearDownTestSuite() { fs::remove_all(world); }

  // Runs the game in a copy of the world with the key script; returns the screenshot's bytes.
  // `settings` replaces keys of truck.ini: "key=value" lines.
  std::string shoot(const std::string& name, const std::vector<std::string>& settings = {},
                    const std::string& script = "50 key F5 down\n50 key F5 up\n") {
    const fs::path dir = fs::temp_directory_path() / ("haulway_route_" + name + "_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::copy(world, dir, fs::copy_options::recursive);
    if (!settings.empty()) {
      std::ifstream in(dir / "truck.ini");
      std::string text, line;
      while (std::getline(in, line)) {
        for (const std::string& s : settings)
          if (line.rfind(s.substr(0, s.find('=') + 1), 0) == 0) line = s;
        text += line + "\n";
      }
      std::ofstream(dir / "truck.ini") << text;
    }
    std::ofstream(dir / "keys.txt") << script;
    const std::string cmd = "cd '" + dir.string() +
                            "' && env HAULWAY_PLATFORM=headless HAULWAY_FRAMES=60 HAULWAY_INPUT=keys.txt '" +
                            HAULWAY_BINARY_DIR + "/haulway' >out.txt 2>&1";
    const int status = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << name;
    EXPECT_FALSE(fs::exists(dir / "error.log")) << name;
    EXPECT_FALSE(fs::exists(dir / "F5DIR" / "photo001.tga")) << "one key press, one picture";
    std::ifstream in(dir / "F5DIR" / "photo000.tga", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fs::remove_all(dir);
    return bytes;
  }

  static fs::path world;
  static bool generated;
};

fs::path RoutePicture::world;
bool RoutePicture::generated = false;

TEST_F(RoutePicture, StartPoseShowsTheRoadBelowAndTheSkyAbove) {
  ASSERT_TRUE(generated);
  struct Case {
    const char* name;
    const char* cres;
    int width, height;
  };
  const Case cases[] = {
      {"8bit", "1", 320, 200},
      {"16bit", "2", 640, 480},
  };
  for (const Case& c : cases) {
    const std::string bytes = shoot(c.name, {"xres=" + std::to_string(c.width), "yres=" + std::to_string(c.height),
                                              std::string("cres=") + c.cres});
    Picture p;
    ASSERT_TRUE(p.read(bytes)) << c.name;
    EXPECT_EQ(p.width, c.width);
    EXPECT_EQ(p.height, c.height);
    EXPECT_GT(p.share(0.35, 0.75, 0.65, 0.95, road_coloured), 0.8) << c.name;
    EXPECT_GT(p.share(0.0, 0.0, 1.0, 0.2, sky_coloured), 0.8) << c.name;
  }
}

TEST_F(RoutePicture, TwoRunsGiveTheSameBytes) {
  ASSERT_TRUE(generated);
  const std::string first = shoot("first"), second = shoot("second");
  ASSERT_FALSE(first.empty());
  EXPECT_TRUE(first == second);
}

TEST_F(RoutePicture, HoldingTheLeftButtonFliesTheCameraAlongTheRoad) {
  ASSERT_TRUE(generated);
  const std::string still = shoot("still");
  const std::string flown = shoot("flown", {}, "5 mouse 160 100 1\n50 key F5 down\n50 key F5 up\n");
  Picture p;
  ASSERT_TRUE(p.read(flown));
  EXPECT_FALSE(still == flown);
  EXPECT_GT(p.share(0.35, 0.75, 0.65, 0.95, road_coloured), 0.8);  // still on the road, looking ahead
}

TEST_F(RoutePicture, MenuRestartPutsTheCameraBackAtTheStartPose) {
  ASSERT_TRUE(generated);
  const std::string still = shoot("restart_still");
  const std::string restarted =
      shoot("restarted", {}, "5 mouse 160 100 1\n30 key ESCAPE down\n30 key ESCAPE up\n45 key RETURN down\n"
                             "45 key RETURN up\n50 key F5 down\n50 key F5 up\n");
  ASSERT_FALSE(restarted.empty());
  EXPECT_TRUE(still == restarted);
}

TEST_F(RoutePicture, FrameRateShowsWhenStatisticsAreOn) {
  ASSERT_TRUE(generated);
  Picture off, on;
  ASSERT_TRUE(off.read(shoot("statistics_off")));
  ASSERT_TRUE(on.read(shoot("statistics_on", {"statistic=on"})));
  // The read-out sits at the bottom left: its rows differ, the sky does not.
  auto differs = [&](double x0, double y0, double x1, double y1) {
    int changed = 0;
    for (int y = int(y0 * on.height); y < int(y1 * on.height); ++y)
      for (int x = int(x0 * on.width); x < int(x1 * on.width); ++x)
        for (int k = 0; k < 3; ++k) changed += on.rgb[(size_t(y) * size_t(on.width) + size_t(x)) * 3 + size_t(k)] !=
                                               off.rgb[(size_t(y) * size_t(off.width) + size_t(x)) * 3 + size_t(k)];
    return changed;
  };
  EXPECT_GT(differs(0.1, 0.8, 0.6, 1.0), 50);
  EXPECT_EQ(differs(0.0, 0.0, 1.0, 0.3), 0);
}

}  // namespace
