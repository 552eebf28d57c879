// The default destination of presented frames: the platform layer's window or full screen.
#include <cstdint>

#include "display/device.h"
#include "platform/window.h"

namespace {

// Turns a presented frame's palette into 0x00RRGGBB words and hands them with the pixels to the
// platform layer, once use_platform_presenter has registered it.
void present_to_platform(const PresentedFrame& frame, void*)
{
    uint32_t rgb[256];
    for (int i = 0; i < 256; ++i)
        rgb[i] = uint32_t(frame.palette[i][0]) << 16 | uint32_t(frame.palette[i][1]) << 8 | frame.palette[i][2];
    int format = frame.format;
    // Depths of 4 and 3 bytes override the frame's own format; others pass it through.
    if (frame.bytesPerPixel == 4)
        format = platform::frame_32bit;
    else if (frame.bytesPerPixel == 3)
        format = platform::frame_24bit;
    platform::present_frame(frame.pixels, frame.width, frame.height, frame.pitch, format, rgb);
}

}  // namespace

void use_platform_presenter() { set_frame_presenter(present_to_platform, nullptr); }
