// The generated circuit drawn by the scene application in software or through the OpenGL device,
// with the frame read back as RGB, for the tests that compare the two.
#pragma once

#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "generated_world.h"
#include "display/device.h"
#include "display/gl_device.h"
#include "display/render_context.h"
#include "display/surface.h"
#include "picture/scene_fixture.h"
#include "engine/name_registry.h"
#include "scene/node.h"
#include "scene/scene_appl.h"
#include "tools/worldgen/worldgen.h"

// A frame as 0x00RRGGBB pixels, top row first.
struct Shot {
    int width = 0, height = 0;
    std::vector<uint32_t> rgb;
    uint32_t at(int x, int y) const { return rgb[size_t(y) * size_t(width) + size_t(x)]; }
};

class CircuitShots : public SceneFixture {
protected:
    void SetUp() override
    {
        setenv("GALLIUM_DRIVER", "llvmpipe", 1);
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        unsetenv("HAULWAY_GL_LIMITS");
        AppFixture::SetUp();
        test_world::copy_default_world(".");
        ini_ = read_file("truck.ini");
    }
    void TearDown() override
    {
        finish();
        AppFixture::TearDown();
    }
    // Ends a running application and its display.
    void finish()
    {
        app.reset();
        scene = nullptr;
        close_display();
        display_device() = DisplayDevice{};
        windingReversed = 0;
    }
    // Starts the game's display and scene on the circuit: 640 x 480 at 16 bits with fog and depth,
    // through the device or in software; settings are "key=value" lines replacing truck.ini's.
    void start(bool device, const std::vector<std::string>& settings = {})
    {
        finish();
        // The game always has the device; d3d in truck.ini decides whether it is opened.
        install_gl_device();
        std::vector<std::string> all = {"xres=640", "yres=480", "cres=2", "zbuf=on", "fog=on",
                                        device ? "d3d=on" : "d3d=off"};
        all.insert(all.end(), settings.begin(), settings.end());
        write_file("truck.ini", test_world::with_ini_keys(ini_, all));
        start_display();
        scene = new vrSceneAppl();
        app->set_application(scene);
        ASSERT_NE(scene->load_scene("circuit\\", "circ2.b3d", 0), nullptr);
        scene->create_viewer();
        // The falling rain before the eye is the race's to show: a scene without the race keeps
        // it hidden.
        if (auto* rain = static_cast<vrNode*>(findObject(nullptr, "RainNode"))) rain->flags |= NODE_HIDDEN;
    }
    // Runs frames of the whole application and reads the frame back (decoded in the screen's
    // 16-bit layout, or in the one given).
    Shot shoot(int frames = 3, int decodeAs = 0)
    {
        for (int i = 0; i < frames; ++i)
            app->render_frame();
        Shot shot;
        ibSurface* root = app->rootWindow->surface->surface();
        shot.width = root->width;
        shot.height = root->height;
        shot.rgb.resize(size_t(shot.width) * size_t(shot.height));
        int pitch = root->pitch;
        const uint8_t* pixels = root->page();
        const bool device = root->is_hardware();
        if (device)
            pixels = lock_back_surface(&pitch);
        const bool is565 = (decodeAs ? decodeAs : screen_image_format()) == kFormat565;
        for (int y = 0; y < shot.height; ++y)
            for (int x = 0; x < shot.width; ++x) {
                uint16_t p;
                std::memcpy(&p, pixels + y * pitch + x * 2, 2);
                const uint32_t r = is565 ? (p >> 11) << 3 : ((p >> 10) & 31) << 3;
                const uint32_t g = is565 ? ((p >> 5) & 63) << 2 : ((p >> 5) & 31) << 3;
                const uint32_t b = (p & 31) << 3;
                shot.rgb[size_t(y) * size_t(shot.width) + size_t(x)] = r << 16 | g << 8 | b;
            }
        if (device)
            unlock_back_surface();
        return shot;
    }

    vrSceneAppl* scene = nullptr;

private:
    std::string ini_;
};
