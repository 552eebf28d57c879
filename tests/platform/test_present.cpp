// Presented frames: every pixel format to RGB through the palette, and the saved picture.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <unistd.h>

#include "platform/backend.h"
#include "platform/window.h"

TEST(PresentFrame, ConvertsEveryFormatAndAppliesThePaletteAtPresentTime) {
  platform::set_backend(platform::Backend::headless);
  uint32_t palette[256] = {};
  palette[1] = 0x102030;
  palette[2] = 0xFFEEDD;
  // Two pixels per row, rows padded to a pitch of 8 bytes.
  const uint8_t p8[] = {1, 2, 0, 0, 0, 0, 0, 0, 2, 1};
  const uint8_t p565[] = {0x00, 0xF8, 0xE0, 0x07, 0, 0, 0, 0, 0x1F, 0x00, 0xFF, 0xFF};
  const uint8_t p555[] = {0x00, 0x7C, 0xE0, 0x03, 0, 0, 0, 0, 0x1F, 0x00, 0xFF, 0x7F};
  const uint8_t p24[] = {0x30, 0x20, 0x10, 0xDD, 0xEE, 0xFF, 0, 0, 1, 2, 3, 4, 5, 6};
  const uint8_t p32[] = {0x30, 0x20, 0x10, 0x99, 0xDD, 0xEE, 0xFF, 0x99, 1, 2, 3, 0, 4, 5, 6, 0};
  struct Case {
    const uint8_t* pixels;
    int pitch, format;
    uint32_t want[4];
  } cases[] = {
      {p8, 8, platform::frame_8bit, {0x102030, 0xFFEEDD, 0xFFEEDD, 0x102030}},
      {p565, 8, platform::frame_565, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF}},
      {p555, 8, platform::frame_555, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF}},
      {p24, 8, platform::frame_24bit, {0x102030, 0xFFEEDD, 0x030201, 0x060504}},
      {p32, 8, platform::frame_32bit, {0x102030, 0xFFEEDD, 0x030201, 0x060504}},
  };
  for (const Case& c : cases) {
    platform::present_frame(c.pixels, 2, 2, c.pitch, c.format, palette);
    const platform::FrameCopy& f = platform::last_frame();
    ASSERT_EQ(f.width, 2);
    ASSERT_EQ(f.height, 2);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(f.rgb[size_t(i)], c.want[i]) << c.format << " " << i;
  }
  // A palette change shows with the next present of the same pixels.
  palette[1] = 0x0000FF;
  platform::present_frame(p8, 2, 2, 8, platform::frame_8bit, palette);
  EXPECT_EQ(platform::last_frame().rgb[0], 0x0000FFu);
}

// Rows of 16-bit pixels are converted in blocks of eight with a tail: colours at a block's first
// and last pixel, the tail's first and the row's last land where they were, on every row.
TEST(PresentFrame, WideSixteenBitRowsKeepEveryPixelInPlace) {
  platform::set_backend(platform::Backend::headless);
  struct Case {
    int format;
    uint16_t red, green, blue, white, grey;
    uint32_t greyRgb;
  } cases[] = {
      {platform::frame_565, 0xF800, 0x07E0, 0x001F, 0xFFFF, 0x8410, 0x848284},
      {platform::frame_555, 0x7C00, 0x03E0, 0x001F, 0x7FFF, 0x4210, 0x848484},
  };
  const int width = 11, height = 2, pitch = 2 * width + 4;
  for (const Case& c : cases) {
    uint8_t pixels[pitch * height] = {};
    auto put = [&](int x, int y, uint16_t p) {
      pixels[y * pitch + 2 * x] = uint8_t(p);
      pixels[y * pitch + 2 * x + 1] = uint8_t(p >> 8);
    };
    for (int y = 0; y < height; ++y) {
      put(0, y, c.red);
      put(3, y, c.grey);
      put(7, y, c.green);
      put(8, y, c.blue);
      put(10, y, c.white);
    }
    platform::present_frame(pixels, width, height, pitch, c.format, nullptr);
    const platform::FrameCopy& f = platform::last_frame();
    ASSERT_EQ(f.width, width);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        uint32_t want = 0;
        if (x == 0) want = 0xFF0000;
        if (x == 3) want = c.greyRgb;
        if (x == 7) want = 0x00FF00;
        if (x == 8) want = 0x0000FF;
        if (x == 10) want = 0xFFFFFF;
        EXPECT_EQ(f.rgb[size_t(y * width + x)], want) << c.format << " " << x << "," << y;
      }
  }
  // An 8-bit frame without a palette shows black.
  const uint8_t p8[] = {1, 2, 3};
  platform::present_frame(p8, 3, 1, 3, platform::frame_8bit, nullptr);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(platform::last_frame().rgb[size_t(i)], 0u);
}

TEST(PresentFrame, SavesTheLastFrameAsAPicture) {
  platform::set_backend(platform::Backend::headless);
  uint32_t palette[256] = {};
  palette[7] = 0x336699;
  const uint8_t pixels[] = {7, 0, 0, 7, 7, 7};
  platform::present_frame(pixels, 3, 2, 3, platform::frame_8bit, palette);
  // The process id keeps runs from other build folders apart.
  auto path = std::filesystem::temp_directory_path() / ("haulway_frame_" + std::to_string(::getpid()) + ".ppm");
  ASSERT_TRUE(platform::save_last_frame(path.c_str()));
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string header = "P6\n3 2\n255\n";
  ASSERT_EQ(bytes.size(), header.size() + 18);
  EXPECT_EQ(bytes.substr(0, header.size()), header);
  EXPECT_EQ(bytes.substr(header.size(), 6), std::string("\x33\x66\x99\0\0\0", 6));
  std::filesystem::remove(path);
  EXPECT_FALSE(platform::save_last_frame("/nonexistent-folder/x.ppm"));
}

// Every 16-bit value of both layouts, converted eight at a time and one at a time (odd width):
// each channel widened by repeating its top bits below it.
TEST(PresentFrame, EverySixteenBitValueWidensItsChannelsByRepeatingTheirTopBits) {
  platform::set_backend(platform::Backend::headless);
  auto widen = [](uint32_t v, int bits) { return bits == 5 ? (v << 3) | (v >> 2) : (v << 2) | (v >> 4); };
  for (int format : {platform::frame_565, platform::frame_555}) {
    for (int width : {256, 255}) {
      const int height = (65536 + width - 1) / width;
      std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 2);
      for (uint32_t i = 0; i < 65536; ++i) {
        pixels[2 * i] = uint8_t(i);
        pixels[2 * i + 1] = uint8_t(i >> 8);
      }
      platform::present_frame(pixels.data(), width, height, width * 2, format, nullptr);
      const platform::FrameCopy& f = platform::last_frame();
      ASSERT_EQ(f.rgb.size(), size_t(width) * size_t(height));
      for (uint32_t p = 0; p < 65536; ++p) {
        const uint32_t r = format == platform::frame_565 ? widen(p >> 11, 5) : widen((p >> 10) & 31, 5);
        const uint32_t g = format == platform::frame_565 ? widen((p >> 5) & 63, 6) : widen((p >> 5) & 31, 5);
        const uint32_t b = widen(p & 31, 5);
        ASSERT_EQ(f.rgb[p], r << 16 | g << 8 | b) << "format " << format << ", width " << width << ", pixel " << p;
      }
    }
  }
}

// A frame shown in a larger area keeps its shape between bars, and a point of the area (the
// pointer over an OpenGL frame on the whole screen) comes back in the frame's pixels.
TEST(PresentFrame, AFrameStandsInItsAreaWithItsShapeAndAPointComesBackToItsPixels) {
  struct Case {
    int w, h, fw, fh;
    platform::FrameArea area;
    int px, py, fx, fy;  // a point of the area and where it is in the frame
  } cases[] = {
      {1280, 1024, 320, 200, {0, 112, 1280, 800}, 340, 736, 85, 156},  // bars above and below
      {1280, 1024, 320, 200, {0, 112, 1280, 800}, 0, 111, 0, -1},      // on the top bar: outside
      {1280, 720, 640, 480, {160, 0, 960, 720}, 160, 719, 0, 479},     // bars left and right
      {1280, 720, 640, 480, {160, 0, 960, 720}, 159, 0, -1, 0},
      {640, 480, 640, 480, {0, 0, 640, 480}, 639, 479, 639, 479},      // the frame's own size
      {400, 225, 0, 0, {0, 0, 400, 225}, 10, 20, 10, 20},              // no frame: left as it is
  };
  for (const Case& c : cases) {
    const platform::FrameArea a = platform::frame_area(c.w, c.h, c.fw, c.fh);
    EXPECT_EQ(a.x, c.area.x) << c.w << "x" << c.h;
    EXPECT_EQ(a.y, c.area.y) << c.w << "x" << c.h;
    EXPECT_EQ(a.width, c.area.width) << c.w << "x" << c.h;
    EXPECT_EQ(a.height, c.area.height) << c.w << "x" << c.h;
    int x = c.px, y = c.py;
    platform::area_point_to_frame(c.w, c.h, c.fw, c.fh, x, y);
    EXPECT_EQ(x, c.fx) << c.w << "x" << c.h << " at " << c.px << "," << c.py;
    EXPECT_EQ(y, c.fy) << c.w << "x" << c.h << " at " << c.px << "," << c.py;
  }
}
