// Test fixture for the OpenGL device: llvmpipe through EGL without a display, a scratch folder for
// warn.log, and the display device opened as the application's start-up opens it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "display/device.h"
#include "display/gl_device.h"
#include "engine/core_fixture.h"
#include "platform/backend.h"

class GlFixture : public CoreFixture {
protected:
    static void SetUpTestSuite()
    {
        // The tests draw on Mesa's software rasterizer whatever the machine has; without OpenGL
        // they fail rather than skip.
        setenv("GALLIUM_DRIVER", "llvmpipe", 1);
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        unsetenv("HAULWAY_GL_LIMITS");
    }
    void SetUp() override
    {
        CoreFixture::SetUp();
        platform::set_backend(platform::Backend::headless);
        close_display();
        display_device() = DisplayDevice{};
        device = &install_gl_device();
    }
    void TearDown() override
    {
        close_display();
        display_device() = DisplayDevice{};
        unsetenv("HAULWAY_GL_LIMITS");
        CoreFixture::TearDown();
    }
    // Starts the display as the application does (check, fall back, open): 16 bits, d3d on, z-buffer.
    void open(int width = 640, int height = 480, int bytesPerPixel = 2, uint32_t flags = 0x1A00 | 0x4000)
    {
        w = width;
        h = height;
        bpp = bytesPerPixel;
        mode = flags;
        start_display(&w, &h, &bpp, &mode, 1, 1);
    }
    bool on_device() const { return display_device().d3dTextures == 1 && display_device().hardwareOpen; }

    GlDevice* device = nullptr;
    int w = 0, h = 0, bpp = 0;
    uint32_t mode = 0;
};
