// The main menu's DEMO watched by a new player through the OpenGL device and in software, in
// 16 bits: the same frames of its first 3,200, a picture every 50, compared. No pure-white region
// of the device's picture (a white cut-out where software draws an object in its colours, a white
// disc where a glare is tinted and see-through) may be missing from the software picture of the
// same frame. The device's picture may be the whole screen where software's is the scene's
// window scaled to it; places are compared in fractions of each picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "game_folder.h"
#include "picture/tga_picture.h"
#include "replay_script.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFrames = 3200, kEvery = 50;
// Smaller white regions are letters and lamps, which may fall a pixel apart between the devices.
constexpr int kLeastRegion = 40;

bool pure_white(const Picture& p, int x, int y) {
  const uint8_t* c = &p.rgb[(size_t(y) * size_t(p.width) + size_t(x)) * 3];
  return c[0] >= 0xF8 && c[1] >= 0xF8 && c[2] >= 0xF8;
}

struct Region {
  int x0, y0, x1, y1, pixels;
};

// The picture's pure-white regions (pixels joined side by side) of at least kLeastRegion pixels.
std::vector<Region> white_regions(const Picture& p) {
  std::vector<uint8_t> seen(size_t(p.width) * size_t(p.height), 0);
  std::vector<Region> regions;
  std::vector<std::pair<int, int>> stack;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      if (seen[size_t(y) * size_t(p.width) + size_t(x)] || !pure_white(p, x, y)) continue;
      Region r{x, y, x, y, 0};
      stack.assign(1, {x, y});
      seen[size_t(y) * size_t(p.width) + size_t(x)] = 1;
      while (!stack.empty()) {
        const auto [cx, cy] = stack.back();
        stack.pop_back();
        ++r.pixels;
        r.x0 = std::min(r.x0, cx), r.x1 = std::max(r.x1, cx), r.y0 = std::min(r.y0, cy), r.y1 = std::max(r.y1, cy);
        const std::pair<int, int> next[4] = {{cx + 1, cy}, {cx - 1, cy}, {cx, cy + 1}, {cx, cy - 1}};
        for (const auto& [nx, ny] : next) {
          if (nx < 0 || ny < 0 || nx >= p.width || ny >= p.height) continue;
          uint8_t& s = seen[size_t(ny) * size_t(p.width) + size_t(nx)];
          if (s || !pure_white(p, nx, ny)) continue;
          s = 1;
          stack.push_back({nx, ny});
        }
      }
      if (r.pixels >= kLeastRegion) regions.push_back(r);
    }
  return regions;
}

// Whether the other picture is pure white over a fair share of the region's place (its box in
// fractions of the picture, a few pixels wider): a quarter of the region's pixels, scaled by the
// pictures' sizes.
bool white_there(const Picture& other, const Picture& p, const Region& r) {
  const double sx = double(other.width) / p.width, sy = double(other.height) / p.height;
  const int x0 = std::max(0, int(r.x0 * sx) - 3), x1 = std::min(other.width - 1, int((r.x1 + 1) * sx) + 3);
  const int y0 = std::max(0, int(r.y0 * sy) - 3), y1 = std::min(other.height - 1, int((r.y1 + 1) * sy) + 3);
  int white = 0;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) white += pure_white(other, x, y) ? 1 : 0;
  return white >= r.pixels * sx * sy / 4;
}

// The demonstration's pictures through one device, F5DIR's in order.
std::vector<Picture> watch_demo(const test_world::GameFolder& folder, bool device) {
  for (const auto& e : fs::directory_iterator(folder.path()))
    if (e.path().extension() == ".pl") fs::remove(e.path());
  folder.restore("truck.ini");
  folder.set_ini_keys({"cres=2", device ? "d3d=on" : "d3d=off", "f5f6f7=on"});
  fs::remove_all(folder / "F5DIR");
  ReplayScript s;
  s.driver().demo().pictures(kEvery, kFrames);
  folder.write("keys.txt", s.text);
  const int status = folder.run(s.frame + 10, test_world::GameFolder::Start::front_end, "keys.txt",
                                "GALLIUM_DRIVER=llvmpipe LIBGL_ALWAYS_SOFTWARE=1");
  EXPECT_EQ(status, 0) << folder.read("out.txt");
  std::vector<Picture> pictures;
  for (int i = 0;; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "F5DIR/photo%03d.tga", i);
    Picture p;
    if (!p.read(folder.read(name))) break;
    pictures.push_back(std::move(p));
  }
  return pictures;
}

TEST(DemoOnBothDevices, NoWhiteRegionOfTheDevicesPictureIsMissingFromSoftwares) {
  const test_world::GameFolder folder("demo_devices");
  const std::vector<Picture> software = watch_demo(folder, false);
  const std::vector<Picture> device = watch_demo(folder, true);
  ASSERT_EQ(software.size(), size_t(kFrames / kEvery));
  ASSERT_EQ(device.size(), software.size());
  std::string missing;
  for (size_t i = 0; i < device.size(); ++i)
    for (const Region& r : white_regions(device[i]))
      if (!white_there(software[i], device[i], r)) {
        char line[160];
        std::snprintf(line, sizeof line, "\n  frame %d: %d white pixels at (%d, %d)-(%d, %d) of %d x %d",
                      int(i + 1) * kEvery, r.pixels, r.x0, r.y0, r.x1, r.y1, device[i].width, device[i].height);
        missing += line;
      }
  EXPECT_EQ(missing, "") << "white regions of the device's picture that software's lacks";
}

}  // namespace
