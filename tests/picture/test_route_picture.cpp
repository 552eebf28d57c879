// The game end to end on the generated route: the F5 screenshot of the race scene from the
// player's start slot, headless.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "picture/tga_picture.h"
#include "race/cockpit/cab_channel.h"
#include "race/cockpit/cockpit_gauges.h"
#include "game_folder.h"
#include "tools/worldgen/trucks/truck_parts.h"

namespace fs = std::filesystem;

namespace {

class RoutePicture : public ::testing::Test {
 protected:
  // Runs the game in a copy of the world with the key script; returns the screenshot's bytes.
  // `settings` replaces keys of truck.ini: "key=value" lines. `output` receives what it printed.
  std::string shoot(const std::string& name, const std::vector<std::string>& settings = {},
                    const std::string& script = "50 key F5 down\n50 key F5 up\n", std::string* output = nullptr) {
    const test_world::GameFolder folder("route_" + name);
    // F5 and F6 reach the engine from the race only with f5f6f7 on.
    std::vector<std::string> keys = settings;
    keys.push_back("f5f6f7=on");
    folder.set_ini_keys(keys);
    folder.write("keys.txt", script);
    // The OpenGL device, when truck.ini asks for it, draws on Mesa's software rasterizer.
    const int status = folder.run(frames, test_world::GameFolder::Start::race, "keys.txt",
                                  "GALLIUM_DRIVER=llvmpipe LIBGL_ALWAYS_SOFTWARE=1 " + environment);
    EXPECT_EQ(status, 0) << name;
    EXPECT_FALSE(fs::exists(folder / "error.log")) << name;
    EXPECT_FALSE(fs::exists(folder / "F5DIR" / "photo001.tga")) << "one key press, one picture";
    lastWarnings = folder.read("warn.log");
    if (output) *output = folder.read("out.txt");
    return folder.read("F5DIR/photo000.tga");
  }

  std::string environment;   // more variables for the game's run ("NAME=value ...")
  int frames = 60;           // frames of the run
  std::string lastWarnings;  // warn.log of the last run
};

constexpr int kGrid = 8, kTolerance = 16;

// The mean colour of each region of a kGrid x kGrid division of the picture.
std::vector<std::array<int, 3>> region_means(const Picture& p) {
  std::vector<std::array<int, 3>> out;
  for (int ry = 0; ry < kGrid; ++ry)
    for (int rx = 0; rx < kGrid; ++rx) {
      std::array<long, 3> sum{};
      long n = 0;
      for (int y = ry * p.height / kGrid; y < (ry + 1) * p.height / kGrid; ++y)
        for (int x = rx * p.width / kGrid; x < (rx + 1) * p.width / kGrid; ++x, ++n)
          for (int k = 0; k < 3; ++k) sum[size_t(k)] += p.rgb[(size_t(y) * size_t(p.width) + size_t(x)) * 3 + size_t(k)];
      out.push_back({int(sum[0] / n), int(sum[1] / n), int(sum[2] / n)});
    }
  return out;
}

// The largest difference of a region's mean colour between two pictures of one size.
int largest_region_difference(const Picture& a, const Picture& b) {
  const auto ma = region_means(a), mb = region_means(b);
  int worst = 0;
  for (size_t r = 0; r < ma.size(); ++r)
    for (size_t k = 0; k < 3; ++k) worst = std::max(worst, std::abs(ma[r][k] - mb[r][k]));
  return worst;
}

// The shot is the whole window; the world is seen in the cab view's rows above the panel.
Picture cab_view(const Picture& p) {
  const ViewRect r = cab_view_rect(PanelGeometry{}, p.width, p.height, 0, 0, 0);
  Picture v = p;
  v.height = r.bottom - r.top;
  v.rgb.assign(p.rgb.begin() + long(size_t(r.top) * size_t(p.width) * 3),
               p.rgb.begin() + long(size_t(r.bottom) * size_t(p.width) * 3));
  return v;
}

// The part of the cab view that the panel's frame and dashboard leave open at the start.
Picture windscreen(const Picture& p) {
  const Picture v = cab_view(p);
  const int x0 = v.width / 10, x1 = v.width - v.width / 10, y0 = v.height / 20, y1 = v.height * 7 / 10;
  Picture w = v;
  w.width = x1 - x0;
  w.height = y1 - y0;
  w.rgb.clear();
  for (int y = y0; y < y1; ++y)
    w.rgb.insert(w.rgb.end(), v.rgb.begin() + long((size_t(y) * size_t(v.width) + size_t(x0)) * 3),
                 v.rgb.begin() + long((size_t(y) * size_t(v.width) + size_t(x1)) * 3));
  return w;
}

// The dashboard: the panel's rows below the windscreen, gauges and the wheel's rim among them.
Picture dashboard(const Picture& p) {
  const int y0 = p.height * 62 / 100, y1 = p.height * 82 / 100;
  Picture d = p;
  d.height = y1 - y0;
  d.rgb.assign(p.rgb.begin() + long(size_t(y0) * size_t(p.width) * 3), p.rgb.begin() + long(size_t(y1) * size_t(p.width) * 3));
  return d;
}

TEST_F(RoutePicture, StartPoseShowsTheRoadBelowAndTheSkyAbove) {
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
    p = cab_view(p);
    EXPECT_GT(p.share(0.35, 0.75, 0.65, 0.95, road_coloured), 0.8) << c.name;
    // The cab's pillars, drawn to the window's scale, stand in the top corners.
    EXPECT_GT(p.share(0.0, 0.0, 1.0, 0.2, sky_coloured), 0.7) << c.name;
  }
}

TEST_F(RoutePicture, EveryColourDepthShowsTheSameColours) {
  // The same view in 8-, 16- and 32-bit frames: region by region the mean colour agrees within
  // what palette and 5-bit quantisation explain. A swapped channel, or texels read in the wrong
  // 16-bit layout, move whole regions far beyond it.
  const struct {
    const char* name;
    std::vector<std::string> settings;
  } depths[] = {
      {"8-bit", {"cres=1"}},
      {"16-bit window (555)", {"cres=2"}},
      {"16-bit DirectDraw (565)", {"cres=2", "ddraw=on"}},
      {"32-bit", {"cres=4"}},
  };
  std::vector<std::array<int, 3>> reference;
  for (const auto& depth : depths) {
    const char* name = depth.name;
    const std::string bytes = shoot("depth" + std::to_string(&depth - depths), depth.settings);
    Picture p;
    ASSERT_TRUE(p.read(bytes)) << name;
    if (name[0] == '3') {
      // Every pixel of a 32-bit picture is opaque, or viewers show nothing.
      for (size_t i = 18 + 3; i < bytes.size(); i += 4) ASSERT_EQ(uint8_t(bytes[i]), 0xFF) << "byte " << i;
    }
    // The world through the windscreen, then the cab's panel (its pictures once came out black in
    // the 32-bit frame).
    auto m = region_means(windscreen(p));
    const auto panel = region_means(dashboard(p));
    m.insert(m.end(), panel.begin(), panel.end());
    if (reference.empty()) {
      reference = m;
      continue;
    }
    for (size_t r = 0; r < m.size(); ++r)
      for (size_t k = 0; k < 3; ++k)
        EXPECT_NEAR(m[r][k], reference[r][k], kTolerance)
            << name << (r < kGrid * kGrid ? ", windscreen" : ", panel") << " region " << r % kGrid << ","
            << r / kGrid % kGrid << ", channel " << "RGB"[k];
  }
}

TEST_F(RoutePicture, TwoRunsGiveTheSameBytes) {
  const std::string first = shoot("first"), second = shoot("second");
  ASSERT_FALSE(first.empty());
  EXPECT_TRUE(first == second);
}

TEST_F(RoutePicture, HoldingUpDrivesTheTruckAlongTheRoadAfterTheStart) {
  frames = 330;
  const std::string still = shoot("still", {}, "320 key F5 down\n320 key F5 up\n");
  const std::string driven = shoot("driven", {}, "5 key UP down\n320 key F5 down\n320 key F5 up\n");
  frames = 60;
  Picture p;
  ASSERT_TRUE(p.read(driven));
  p = cab_view(p);
  EXPECT_FALSE(still == driven);
  EXPECT_GT(p.share(0.35, 0.75, 0.65, 0.95, road_coloured), 0.8);  // still on the road, looking ahead
}

TEST_F(RoutePicture, MenuRestartPutsTheTruckBackOnItsSlot) {
  // Driven off after the start, then RESTART from the scene menu: the view is the start's again
  // (within what the truck settling on its wheels moves the camera), far from the driven one. The
  // restarted picture is taken once the scene has faded in again, as the screen shows it.
  frames = 420;
  const std::string start = shoot("restart_start", {}, "50 key F5 down\n50 key F5 up\n");
  const std::string driven = shoot("restart_driven", {}, "5 key UP down\n320 key F5 down\n320 key F5 up\n");
  const std::string restarted =
      shoot("restarted", {}, "5 key UP down\n300 key UP up\n320 key ESCAPE down\n320 key ESCAPE up\n"
                             "325 key RETURN down\n325 key RETURN up\n410 key F5 down\n410 key F5 up\n");
  frames = 60;
  Picture a, b, c;
  ASSERT_TRUE(a.read(start));
  ASSERT_TRUE(b.read(driven));
  ASSERT_TRUE(c.read(restarted));
  // Compared through the windscreen (the panel below is the same in all three): from the cab the
  // driven view is road and sky as well, so it lies less far from the start's than from behind.
  EXPECT_LE(largest_region_difference(windscreen(a), windscreen(c)), kTolerance);
  EXPECT_GT(largest_region_difference(windscreen(a), windscreen(b)), kTolerance);
}

TEST_F(RoutePicture, TheTimingReportCountsTheFrameItIsAskedIn) {
  // F6 in two frames of the truck waiting on the grid (full screen, the report goes to warn.log):
  // the same pixels, faces and node tests each time within what the truck settling on its wheels
  // moves the camera, none of them zero, since every frame counts afresh.
  shoot("report", {"ddraw=full"},
        "40 key F6 down\n40 key F6 up\n50 key F5 down\n50 key F5 up\n55 key F6 down\n55 key F6 up\n");
  const std::string output = lastWarnings;
  auto values = [&](const std::string& label) {
    std::vector<long> found;
    for (size_t at = output.find(label); at != std::string::npos; at = output.find(label, at + 1))
      found.push_back(std::atol(output.c_str() + at + label.size()));
    return found;
  };
  for (const char* label : {"\npixels: ", "\nrastr: ", "\nfaces : ", "\ntest info: "}) {
    const std::vector<long> v = values(label);
    ASSERT_EQ(v.size(), 2u) << label;
    EXPECT_GT(v[0], 0) << label;
    EXPECT_NEAR(double(v[1]), double(v[0]), 0.01 * double(v[0])) << label;
  }
}

// The first row of the view, below its top tenth, that is less than half sky: where the land begins.
int horizon_row(const Picture& p) {
  for (int y = p.height / 10; y < p.height; ++y) {
    int sky = 0;
    for (int x = 0; x < p.width; ++x) {
      const uint8_t* c = &p.rgb[(size_t(y) * size_t(p.width) + size_t(x)) * 3];
      sky += sky_coloured(c[0], c[1], c[2]) ? 1 : 0;
    }
    if (2 * sky < p.width) return y;
  }
  return p.height;
}

// The rows of the world's band in a 640 x 480 picture of the generated cab, looking ahead.
std::pair<int, int> world_band() {
  const std::array<double, 4> glass = worldgen::cab_front_window();
  const float fw[4] = {float(glass[0]), float(glass[1]), float(glass[2]), float(glass[3])};
  const float neck[7] = {70, 20, 10, 0, -10, -20, -70};
  const CabBand b = hardware_cab_band(T_Matrix(), fw, 479, 1.2f, neck);
  return {b.top, b.bottom};
}

TEST_F(RoutePicture, TheOpenGlDeviceDrawsTheStartPose) {
  std::vector<std::string> settings = {"xres=640", "yres=480", "cres=2", "zbuf=on", "fog=on", "d3d=on"};
  Picture p;
  ASSERT_TRUE(p.read(shoot("device", settings)));
  EXPECT_EQ(p.width, 640);
  EXPECT_EQ(p.height, 480);
  EXPECT_EQ(p.bits, 16);
  EXPECT_EQ(lastWarnings, "");
  settings.back() = "d3d=off";
  Picture software;
  ASSERT_TRUE(software.read(shoot("device_software", settings)));
  software = cab_view(software);
  // With the device the cab is the 3D cab, drawn over the world: its header over the glass and its
  // dash below (neither sky nor the clear colour), and between them the world with sky above the
  // horizon and the road below it.
  const auto [top, bottom] = world_band();
  ASSERT_GT(top, 40);
  ASSERT_LT(bottom, 440);
  auto rows = [](double y) { return y / 480.0; };
  EXPECT_LT(p.share(0.2, 0.0, 0.8, rows(top - 3), sky_coloured), 0.05) << "the header";
  EXPECT_LT(p.share(0.0, rows(bottom + 20), 1.0, 1.0, sky_coloured), 0.05) << "the dash";
  // On the hood the make's instrument board, a picture the cab pages in when it is chosen: its
  // dark face round two light dials, not the board material's plain colour.
  auto boardFace = [](int r, int g, int b) { return std::max({r, g, b}) < 30; };
  auto dialFace = [](int r, int g, int b) { return std::max({r, g, b}) - std::min({r, g, b}) < 16 && std::min({r, g, b}) > 70; };
  EXPECT_GT(p.share(0.24, 0.79, 0.76, 0.85, boardFace), 0.25) << "the board";
  EXPECT_GT(p.share(0.24, 0.79, 0.76, 0.85, dialFace), 0.25) << "the dials";
  Picture band = p;
  band.height = bottom - top;
  band.rgb.assign(p.rgb.begin() + long(size_t(top) * size_t(p.width) * 3),
                  p.rgb.begin() + long(size_t(bottom) * size_t(p.width) * 3));
  EXPECT_GT(band.share(0.3, 0.03, 0.7, 0.2, sky_coloured), 0.8);
  // Looking level, the horizon lies near the middle of each path's view rows.
  const int horizon = horizon_row(band);
  EXPECT_NEAR(horizon, band.height / 2, band.height / 8);
  EXPECT_NEAR(horizon_row(software), software.height / 2, software.height / 8);
  // (The device draws textured faces darker: its asphalt may come out nearly black.)
  auto asphalt = [](int r, int g, int b) { return std::max({r, g, b}) - std::min({r, g, b}) < 24 && std::max({r, g, b}) < 200; };
  EXPECT_GT(band.share(0.4, double(horizon + 30) / band.height, 0.6, 0.8, asphalt), 0.6) << top << ".." << bottom;
}

TEST_F(RoutePicture, TheOpenGlDevicesCabShowsTheWorldOrItsFrameInTheWindowBesideTheDriver) {
  // Nearer the eye than the windscreen, the side window beside the driver would reach above and
  // below the world's rows: there the clear colour (black without fog) showed through it. Drawn
  // by depth or in the list's order, the cab leaves none of it in the window's left fifth.
  auto clearColoured = [](int r, int g, int b) { return std::max({r, g, b}) < 8; };
  for (const char* zbuf : {"zbuf=on", "zbuf=off"}) {
    Picture p;
    ASSERT_TRUE(p.read(shoot("device_side_window", {"xres=640", "yres=480", "cres=2", zbuf, "fog=off", "d3d=on"})));
    EXPECT_EQ(lastWarnings, "");
    EXPECT_EQ(p.share(0.0, 0.0, 0.2, 1.0, clearColoured), 0.0) << zbuf;
  }
}

TEST_F(RoutePicture, TheOpenGlDevicesChaseViewShowsTheDashboardAlongTheWindowsFoot) {
  // V at once: the chase view, with the device the 3D dash before the camera (the software path
  // draws its 2D band instead).
  Picture p;
  ASSERT_TRUE(p.read(shoot("device_chase", {"xres=640", "yres=480", "cres=2", "zbuf=on", "fog=on", "d3d=on"},
                           "30 key V down\n31 key V up\n50 key F5 down\n50 key F5 up\n")));
  EXPECT_EQ(lastWarnings, "");
  auto red = [](int r, int g, int b) { return r > 150 && g < 80 && b < 80; };
  auto lit = [](int r, int g, int b) { return g > 150 && r < 120 && b < 120; };
  auto board = [](int r, int g, int b) { return std::max({r, g, b}) < 35; };
  // The board across the middle of the window's foot, its two needles on the left, the gear,
  // the automatic lamp and the odometer lit on the right; above it the road.
  EXPECT_GT(p.share(0.3, 0.9, 0.7, 1.0, board), 0.6);
  EXPECT_GT(p.share(0.33, 0.9, 0.5, 1.0, red), 0.005);
  EXPECT_GT(p.share(0.55, 0.85, 0.72, 1.0, lit), 0.01);
  EXPECT_LT(p.share(0.3, 0.6, 0.7, 0.75, board), 0.2);
}

TEST_F(RoutePicture, WithoutAUsableDeviceTheWarningSaysWhyAndSoftwareRuns) {
  struct Case {
    const char* name;
    const char* cres;
    const char* environment;
    const char* warning;
  };
  const Case cases[] = {
      {"device_8bit", "1", "", "can not find device"},
      {"device_texmem", "2", "HAULWAY_GL_LIMITS=texmem=1900000", "notexmem 1900000"},
  };
  for (const Case& c : cases) {
    environment = c.environment;
    Picture p;
    ASSERT_TRUE(p.read(shoot(c.name, {"xres=800", "yres=600", std::string("cres=") + c.cres, "d3d=on"}))) << c.name;
    EXPECT_NE(lastWarnings.find(c.warning), std::string::npos) << c.name << ": " << lastWarnings;
    // The fall-back mode: 640 x 480, 8-bit, software.
    EXPECT_EQ(p.width, 640) << c.name;
    EXPECT_EQ(p.height, 480) << c.name;
    EXPECT_EQ(p.bits, 8) << c.name;
    p = cab_view(p);
    EXPECT_GT(p.share(0.35, 0.75, 0.65, 0.95, road_coloured), 0.8) << c.name;
  }
  environment.clear();
}

}  // namespace
