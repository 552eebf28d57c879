// The circuit's race with its resources read from the memory-mapped file (the packed file's very
// bytes, renamed .rmp) looks as it does read from the packed file, pixel for pixel, in software at
// 8, 16 and 32 bits and through the OpenGL device at 16: the cab's frame, panel, wheel, gauges and
// overlay bar, all masks, were once attached inside the mapping but never made present, and not
// drawn. At 16 bits some of the route's textures lie at odd places in the file, which 16-bit reads
// must not draw from (the sanitizer build refuses them), and at 32 bits the file's 16-bit texels are
// not what the screen reads: such textures are read as the packed file's are.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "display/device.h"
#include "display/gl_device.h"
#include "race_fixture.h"

namespace {

struct Screen {
  const char* name;
  std::vector<std::string> settings;
  bool device;
  const char* description;  // the route's resources at that depth (its 8-bit part or the other)
};

void PrintTo(const Screen& screen, std::ostream* out) { *out << screen.name; }

class MappedResources : public RaceFixture, public ::testing::WithParamInterface<Screen> {
 protected:
  void TearDown() override {
    finish();
    RaceFixture::TearDown();
  }
  // Ends the game and drops the display, so that the next start opens its own.
  void finish() {
    app.reset();
    close_display();
    display_device() = DisplayDevice{};
  }
  // The circuit's race started afresh (its random draws from the start values a fresh process
  // has), its frame once the cab has come up.
  std::vector<uint32_t> race_frame() {
    finish();
    engine_random_seed(1);
    std::srand(1);
    set_bump_random_seed(1);
    kbmo_queue_reset();
    if (GetParam().device) {
      setenv("GALLIUM_DRIVER", "llvmpipe", 1);
      setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
      install_gl_device();
    }
    start();
    for (int f = 0; f < 30; ++f) frame();
    return platform::last_frame().rgb;
  }
};

TEST_P(MappedResources, TheCircuitReadFromTheMappedFileLooksAsReadFromThePackedOne) {
  set_ini_keys(GetParam().settings);
  const std::vector<uint32_t> packed = race_frame();
  namespace fs = std::filesystem;
  const std::string packedFile = std::string("circuit/") + GetParam().description + ".res";
  ASSERT_TRUE(fs::exists(packedFile));
  // Removed, not only shadowed: the race must read the mapped file.
  fs::rename(packedFile, std::string("circuit/") + GetParam().description + ".rmp");
  const std::vector<uint32_t> mapped = race_frame();
  ASSERT_FALSE(packed.empty());
  ASSERT_EQ(mapped.size(), packed.size());
  const int width = platform::last_frame().width;
  size_t differing = 0, first = packed.size();
  for (size_t i = 0; i < packed.size(); ++i)
    if (packed[i] != mapped[i]) {
      if (!differing) first = i;
      ++differing;
    }
  EXPECT_EQ(differing, 0u) << "of " << packed.size() << " pixels; the first at " << first % size_t(width) << ","
                           << first / size_t(width);
}

const Screen kScreens[] = {
    {"Software8Bit", {"cres=1"}, false, "circ"},
    {"Software16Bit", {"cres=2"}, false, "circ2"},
    {"Software32Bit", {"cres=4"}, false, "circ2"},
    {"Device16Bit", {"cres=2", "d3d=on"}, true, "circ2"},
};

INSTANTIATE_TEST_SUITE_P(Screens, MappedResources, ::testing::ValuesIn(kScreens),
                         [](const ::testing::TestParamInfo<Screen>& info) { return std::string(info.param.name); });

}  // namespace
