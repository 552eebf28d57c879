// The trucks' exhaust clouds as the game draws them, in software and through the OpenGL device:
// the same race frames are shot with the exhaust on and off, and what the clouds changed is
// compared between the two.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "game_folder.h"
#include "race/game_settings.h"
#include "tga_picture.h"

namespace fs = std::filesystem;

namespace {

constexpr int kShots = 5;

// What the clouds changed in a run's shots.
struct Puffs {
  long pixels = 0;    // changed pixels over all shots
  long overColour = 0;  // changed pixels whose background has a clear colour cast
  long seeThrough = 0;  // those of them that keep a good part of that cast
};

int cast(const uint8_t* p) { return std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}); }

Puffs compare(const std::vector<Picture>& with, const std::vector<Picture>& without) {
  Puffs puffs;
  for (size_t i = 0; i < with.size(); ++i) {
    const Picture &a = with[i], &b = without[i];
    for (int x = 0; x < a.width; ++x) {
      for (int y = 0; y < a.height; ++y) {
        const size_t at = (size_t(y) * size_t(a.width) + size_t(x)) * 3;
        const uint8_t *p = &a.rgb[at], *q = &b.rgb[at];
        if (std::equal(p, p + 3, q)) continue;
        ++puffs.pixels;
        // A cloud's greys have no cast of their own: where the sky's blue or the grass's green
        // still tints the cloud, the picture behind shows through it.
        if (cast(q) >= 32) {
          ++puffs.overColour;
          puffs.seeThrough += 4 * cast(p) >= cast(q) ? 1 : 0;
        }
      }
    }
  }
  return puffs;
}

class ExhaustPicture : public ::testing::Test {
 protected:
  // The race from the player's cab with four rivals, the player driving on behind them: shots
  // from frame 250 every 50 frames, through the device or in software, with the exhaust's smoke
  // and vapour on or off (the other effects as the first start sets them).
  std::vector<Picture> shoot(bool device, bool exhaust) {
    const std::string name = std::string("exhaust_") + (device ? "device" : "software") + (exhaust ? "_on" : "_off");
    const test_world::GameFolder folder(name, test_world::GameFolder::Files::linked);
    folder.set_ini_keys({"xres=640", "yres=480", "cres=2", device ? "d3d=on" : "d3d=off", "aicar=4", "f5f6f7=on"});
    uint32_t eff = 0x3CD;
    if (!exhaust) eff &= ~uint32_t(eff_exhaust | eff_vapour);
    std::string ini = folder.read("truck.ini");
    ini.replace(ini.find("[EFFECTS]"), 9, "[EFFECTS]\neff=" + std::to_string(eff));
    folder.write("truck.ini", ini);
    std::string keys = "60 key UP down\n";
    for (int i = 0; i < kShots; ++i) keys += std::to_string(250 + 50 * i) + " key F5 down\n" + std::to_string(250 + 50 * i) + " key F5 up\n";
    folder.write("keys.txt", keys);
    const int frames = 250 + 50 * (kShots - 1) + 5;
    // The device draws on Mesa's software rasterizer whatever the machine has.
    EXPECT_EQ(folder.run(frames, test_world::GameFolder::Start::race, "keys.txt",
                         "GALLIUM_DRIVER=llvmpipe LIBGL_ALWAYS_SOFTWARE=1"),
              0)
        << name << "\n" << folder.read("out.txt");
    EXPECT_FALSE(fs::exists(folder / "error.log")) << name << "\n" << folder.read("error.log");
    std::vector<Picture> shots(kShots);
    for (int i = 0; i < kShots; ++i) {
      char file[32];
      std::snprintf(file, sizeof file, "F5DIR/photo%03d.tga", i);
      EXPECT_TRUE(shots[size_t(i)].read(folder.read(file))) << name << " " << file;
    }
    return shots;
  }
};

}  // namespace

TEST_F(ExhaustPicture, TheDevicesPuffsAreSeeThroughBehindTheRivals) {
  const Puffs software = compare(shoot(false, true), shoot(false, false));
  const Puffs device = compare(shoot(true, true), shoot(true, false));
  // Software draws puffs over these frames: the player's own and the rivals' ahead.
  ASSERT_GT(software.pixels, 2000);
  // The device's quads grow to twice the side of the software's sprites, so they cover up to four
  // times as much; more than that is a cloud grown past its size.
  EXPECT_GT(device.pixels, software.pixels / 4) << device.pixels << " against " << software.pixels;
  EXPECT_LT(device.pixels, software.pixels * 6) << device.pixels << " against " << software.pixels;
  // What lies behind a puff shows through it: the clouds fade as they age, rather than standing
  // as grey balls and, behind a truck, as a column up the sky (a newborn puff is solid).
  ASSERT_GT(device.overColour, device.pixels / 2);
  EXPECT_GT(device.seeThrough, device.overColour / 2) << device.seeThrough << " of " << device.overColour;
}
