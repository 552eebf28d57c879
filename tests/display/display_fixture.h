// Test helpers: a clean display device and frames caught instead of shown.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "display/device.h"

struct CaughtFrames {
    int count = 0;
    PresentedFrame last{};
    std::vector<uint8_t> firstPixels;  // the presented frame's first bytes
    uint8_t firstColour[3] = {};       // the screen palette's colour of pixel 0 at present time

    static void catch_frame(const PresentedFrame& f, void* user)
    {
        auto* self = static_cast<CaughtFrames*>(user);
        ++self->count;
        self->last = f;
        self->firstPixels.assign(f.pixels, f.pixels + f.bytesPerPixel * (f.width < 4 ? f.width : 4));
        if (f.bytesPerPixel == 1)
            for (int i = 0; i < 3; ++i)
                self->firstColour[i] = f.palette[f.pixels[0]][i];
    }
};

// Every test starts from a closed device with no hardware and its frames caught.
class DisplayTest : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override
    {
        close_display();
        display_device() = DisplayDevice{};
        set_frame_presenter(nullptr, nullptr);
    }
    void reset()
    {
        close_display();
        display_device() = DisplayDevice{};
        frames = CaughtFrames{};
        set_frame_presenter(CaughtFrames::catch_frame, &frames);
    }
    // A software screen of the given size and pixel size.
    void software_screen(int w, int h, int bpp, int is565 = 0)
    {
        display_device().screen565 = is565;
        set_display_params(w, h, bpp, 0, 1, 1);
        select_texture_format(bpp, -1);
    }
    CaughtFrames frames;
};
