// A race started at a chosen window size, drawn in software (8 bits) or through the OpenGL device
// (16 bits, on Mesa's software rasterizer whatever the machine has): the test's parameter says
// which. Each start writes the size into the world's truck.ini and starts the game afresh.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "display/device.h"
#include "display/gl_device.h"
#include "race_fixture.h"

struct WindowSize {
  int width, height;
};

class SizedRace : public RaceFixture, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    RaceFixture::SetUp();
    std::ifstream in("truck.ini");
    std::stringstream text;
    text << in.rdbuf();
    ini = text.str();
    if (!GetParam()) return;
    setenv("GALLIUM_DRIVER", "llvmpipe", 1);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  }
  void TearDown() override {
    finish();
    RaceFixture::TearDown();
  }
  // Ends the running game and drops the display, so that the next start opens its own.
  virtual void finish() {
    app.reset();
    close_display();
    display_device() = DisplayDevice{};
  }
  // bytesPerPixel 0: the parameter's (16 through the device, 8 in software).
  void start_at(WindowSize size, int bytesPerPixel = 0) {
    finish();
    std::string text = ini;
    auto set = [&](const std::string& key, const std::string& value) {
      const size_t at = text.find("\n" + key + "=") + 1;
      ASSERT_NE(at, 0u) << key;
      text.replace(at, text.find('\n', at) - at, key + "=" + value);
    };
    set("xres", std::to_string(size.width));
    set("yres", std::to_string(size.height));
    set("cres", std::to_string(bytesPerPixel ? bytesPerPixel : GetParam() ? 2 : 1));
    set("d3d", GetParam() ? "on" : "off");
    std::ofstream("truck.ini") << text;
    if (GetParam()) install_gl_device();
    start();
  }

  std::string ini;  // the world's truck.ini as the test found it
};
