// The display device: mode checks, the start-up fall-back, mode switches and frame presentation.
#include "display/device.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "display/hardware.h"
#include "display/raster_fill.h"
#include "engine/diagnostics.h"
#include "platform/window.h"

namespace {

DisplayDevice g_device;

// The back buffer of drivers 1 and 2 while no hardware device draws: the
// software frame that the platform shows in the window or full screen.
std::unique_ptr<uint8_t[]> g_backBuffer;
size_t g_backBufferBytes = 0;

// What the screen shows now, kept for 8-bit frames so that a palette change
// can be shown at once without a new frame being drawn.
std::unique_ptr<uint8_t[]> g_frontCopy;
size_t g_frontCopyBytes = 0;
bool g_frontValid = false;

FramePresenter g_presenter = nullptr;
void* g_presenterUser = nullptr;

// The modes the windowed and full-screen presentations offer.
struct Mode {
    int width, height;
};
constexpr Mode kModes[] = {
    {320, 200}, {320, 240}, {400, 300}, {512, 384}, {640, 400},
    {640, 480}, {800, 600}, {1024, 768}, {1280, 1024},
};

bool mode_listed(int width, int height)
{
    for (const Mode& m : kModes)
        if (m.width == width && m.height == height)
            return true;
    return false;
}

// The software frame is any size a window can be made with, within what the rasterizer's edge
// tables hold: one entry per screen line, and per column for upright walls drawn turned.
bool size_usable(int width, int height)
{
    const int side = std::min(platform::max_frame_side, kEdgeTableLines);
    return width >= 1 && height >= 1 && width <= side && height <= side;
}

bool bpp_usable(int bytesPerPixel)
{
    return bytesPerPixel == 1 || bytesPerPixel == 2 || bytesPerPixel == 4;
}

void refresh_layout()
{
    g_device.current16Layout = screen_image_format();
}

void make_back_buffer()
{
    DisplayDevice& d = g_device;
    size_t bytes = size_t(d.xres > 0 ? d.xres : 0) * size_t(d.yres > 0 ? d.yres : 0) *
                   size_t(d.screenBytesPerPixel > 0 ? d.screenBytesPerPixel : 0);
    if (bytes != g_backBufferBytes || !g_backBuffer) {
        g_backBuffer.reset(bytes ? new uint8_t[bytes]() : nullptr);
        g_backBufferBytes = bytes;
    }
    d.lockedPixels = g_backBuffer.get();
    d.lockedPitch = d.xres * d.screenBytesPerPixel;
}

int g_frontWidth = 0, g_frontHeight = 0;

void keep_front_copy(const uint8_t* pixels, int width, int height, int pitch)
{
    DisplayDevice& d = g_device;
    if (d.screenBytesPerPixel != 1 || !pixels || width <= 0 || height <= 0) {
        g_frontValid = false;
        return;
    }
    size_t row = size_t(width);
    size_t bytes = row * size_t(height);
    if (bytes != g_frontCopyBytes) {
        g_frontCopy.reset(new uint8_t[bytes]);
        g_frontCopyBytes = bytes;
    }
    for (int y = 0; y < height; ++y)
        std::memcpy(g_frontCopy.get() + y * row, pixels + size_t(y) * size_t(pitch), row);
    g_frontWidth = width;
    g_frontHeight = height;
    g_frontValid = true;
}

void send_frame(const uint8_t* pixels, int width, int height, int pitch)
{
    DisplayDevice& d = g_device;
    if (!g_presenter || !pixels || width <= 0 || height <= 0)
        return;
    PresentedFrame frame{pixels, width, height, pitch, d.screenBytesPerPixel, screen_image_format(),
                         d.xstretch, d.ystretch, d.driverKind == kDriverFullScreen, d.palette};
    g_presenter(frame, g_presenterUser);
}

}  // namespace

DisplayDevice& display_device() { return g_device; }

void set_hardware_device(HardwareDevice* device) { g_device.hardware = device; }

int32_t display_xstretch() { return g_device.xstretch; }
int32_t display_ystretch() { return g_device.ystretch; }
int32_t texture_format() { return g_device.textureBytesPerPixel; }
uint32_t texture_format_mask() { return g_device.textureFormatMask; }
int32_t display_driver_kind() { return g_device.driverKind; }
int32_t screen_bytes_per_pixel() { return g_device.screenBytesPerPixel; }
int32_t display_xres() { return g_device.xres; }
int32_t display_yres() { return g_device.yres; }
int32_t locked_pitch() { return g_device.lockedPitch; }

int32_t screen_image_format()
{
    switch (g_device.screenBytesPerPixel) {
    case 1: return kFormat8;
    case 2: return g_device.screen565 ? kFormat565 : kFormat555;
    case 3:
    case 4: return kFormat24;
    default: return kFormatNone;
    }
}

int set_display_params(int xres, int yres, int bytesPerPixel, int /*flag*/, int xstretch, int ystretch)
{
    g_device.xres = xres;
    g_device.yres = yres;
    g_device.screenBytesPerPixel = bytesPerPixel;
    g_device.xstretch = xstretch;
    g_device.ystretch = ystretch;
    // The packing functions follow the screen from the start, whatever the
    // driver: without this, 16-bit software frames would pack every colour to 0.
    refresh_layout();
    return 0;
}

int enumerate_directdraw(int width, int height, int bytesPerPixel, uint32_t flags, int* reason)
{
    if (reason)
        *reason = 0;
    if (flags == 0)
        return bpp_usable(bytesPerPixel) && size_usable(width, height) ? 1 : 0;
    if (flags & kDisplayUnsupported)
        return 0;
    if (flags & kDisplayTextures) {
        if (!g_device.hardware) {
            warn_log("DirectDraw not found", 0);
            if (reason)
                *reason = 1;
            return 0;
        }
        return g_device.hardware->check_mode(width, height, bytesPerPixel, flags, reason);
    }
    if (flags & (kDisplayDirectDraw | kDisplayFullScreen)) {
        // The platform's window and full screen take 8-bit paletted, 16-bit
        // 565 and 32-bit frames of the listed sizes.
        // Only a check: the layout changes when the mode is opened, never by asking (a probe
        // mid-run would repack the screen under pictures already loaded).
        if (!mode_listed(width, height) || !bpp_usable(bytesPerPixel)) {
            if (reason)
                *reason = 3;
            return 0;
        }
        return 1;
    }
    return 0;
}

int query_display_mode(int width, int height, int bytesPerPixel, uint32_t flags, int* format, int* reason)
{
    int ok = enumerate_directdraw(width, height, bytesPerPixel, flags, reason);
    if (ok == 1 && format) {
        switch (bytesPerPixel) {
        case 1: *format = kFormat8; break;
        case 2:
            // The window's and full screen's own 16-bit frames are 565.
            *format = g_device.screen565 || (flags & (kDisplayDirectDraw | kDisplayFullScreen)) ? kFormat565 : kFormat555;
            break;
        case 3:
        case 4: *format = kFormat24; break;
        default: *format = kFormatNone; break;
        }
    }
    return ok;
}

void default_display_mode(int* width, int* height, int* bytesPerPixel, uint32_t* flags)
{
    *width = 640;
    *height = 480;
    *bytesPerPixel = 1;
    *flags = 0;
}

void start_display(int* width, int* height, int* bytesPerPixel, uint32_t* flags, int xstretch, int ystretch)
{
    uint32_t check = *flags & 0x3F00;
    if (check & kDisplayTextures)
        check |= kDisplayCreate;
    if (!enumerate_directdraw(*width, *height, *bytesPerPixel, check, nullptr)) {
        uint32_t defaults = 0;
        default_display_mode(width, height, bytesPerPixel, &defaults);
        for (uint32_t bit : {0x100u, 0x200u, 0x400u, 0x800u, 0x1000u})
            if (!(defaults & bit))
                *flags &= ~bit;
    }
    // A 16-bit software frame is shown as the window's 555 bitmap.
    if (!(*flags & (kDisplayDirectDraw | kDisplayFullScreen)) && *bytesPerPixel == 2)
        g_device.screen565 = g_device.texture565 = 0;
    select_texture_format(*bytesPerPixel, -1);
    set_display_params(*width, *height, *bytesPerPixel, int(*flags & 0x100), xstretch < 1 ? 1 : xstretch,
                       ystretch < 1 ? 1 : ystretch);
    set_display_shutdown(display_shutdown);
    if (!g_presenter)
        use_platform_presenter();
    if (*flags & kDisplayDirectDraw)
        open_display(*flags);
}

int open_display(uint32_t flags, bool keep16BitLayout)
{
    DisplayDevice& d = g_device;
    if (!(flags & (kDisplayDirectDraw | kDisplayFullScreen))) {
        d.driverKind = kDriverSoftware;
        // A 16-bit software frame is shown as the window's 555 bitmap, also after a device.
        if (d.screenBytesPerPixel == 2 && !keep16BitLayout)
            d.screen565 = d.texture565 = 0;
        refresh_layout();
        return 0;
    }
    flags |= kDisplayCreate;
    d.deviceSkip = d.configuredDevice - 1;
    if (flags & kDisplayTextures) {
        if (!d.hardware || !d.hardware->open(d.xres, d.yres, d.screenBytesPerPixel, flags))
            internal_error("can not find device ", d3d_error_name(kHardwareNoDevice, nullptr));
        d.hardwareOpen = true;
        d.lockedPixels = nullptr;
        d.lockedPitch = 0;
    } else {
        if (!mode_listed(d.xres, d.yres) || !bpp_usable(d.screenBytesPerPixel))
            internal_error("can not find video mode", "DirectDraw does not support the requested mode. ");
        if (d.screenBytesPerPixel == 2 && !keep16BitLayout)
            d.screen565 = d.texture565 = 1;
        make_back_buffer();
    }
    d.flipChain = (flags & kDisplayFlip) ? 1 : 0;
    d.driverKind = (flags & kDisplayFullScreen) ? kDriverFullScreen : kDriverWindowed;
    refresh_layout();
    // The textures are packed in the layout just opened (the software renderer draws them in the
    // screen's own).
    d.d3dTextures = (flags & kDisplayTextures) ? 1 : 0;
    select_texture_format(d.textureBytesPerPixel, -1);
    return 0;
}

void close_display()
{
    DisplayDevice& d = g_device;
    if (d.hardwareOpen && d.hardware)
        d.hardware->close();
    d.hardwareOpen = false;
    d.hardwareFormats = 0;
    g_backBuffer.reset();
    g_backBufferBytes = 0;
    d.lockedPixels = nullptr;
    d.lockedPitch = 0;
    d.flipChain = 0;
    d.driverKind = kDriverSoftware;
    d.d3dTextures = 0;
}

void display_shutdown() { close_display(); }

void change_display_mode(int width, int height, int bytesPerPixel, int flags)
{
    DisplayDevice& d = g_device;
    const int wasBytesPerPixel = d.screenBytesPerPixel;
    if (bytesPerPixel == -1)
        bytesPerPixel = d.screenBytesPerPixel;
    d.textureBytesPerPixel = bytesPerPixel;
    d.screenBytesPerPixel = bytesPerPixel;
    d.xres = width;
    d.yres = height;
    uint32_t f;
    // The current driver keeps its hardware device: a new size alone does not close it.
    if (flags == -1)
        f = (d.driverKind == kDriverSoftware ? 0u : d.driverKind == kDriverWindowed ? 0x200u : 0x600u) |
            (d.d3dTextures ? uint32_t(kDisplayTextures) : 0u);
    else
        f = uint32_t(flags);
    int kind = kDriverSoftware;
    if (f & kDisplayDirectDraw)
        kind = kDriverWindowed;
    if (f & kDisplayFullScreen)
        kind = kDriverFullScreen;
    int textures = (f & kDisplayTextures) ? 1 : 0;
    if (kind != d.driverKind || textures != d.d3dTextures) {
        // The pictures already loaded are packed in the running 16-bit layout; a frame of another
        // layout would show them with red and green bits crossed (green pictures). The window
        // shows either layout, so a switch between software drivers, to or from the full screen,
        // keeps it (the device has a layout of its own, and the software one comes back after it).
        const bool keepLayout = wasBytesPerPixel == 2 && bytesPerPixel == 2 && !d.d3dTextures && !textures;
        close_display();
        open_display(f, keepLayout);
    } else if (d.d3dTextures && d.hardwareOpen && d.hardware) {
        d.hardware->resize(width, height);
    } else if (d.driverKind != kDriverSoftware && !d.d3dTextures) {
        // The software back buffer must follow the new size, or drawing at
        // the new resolution would run past it.
        if (d.screenBytesPerPixel == 2 && wasBytesPerPixel != 2)
            d.screen565 = d.texture565 = 1;
        make_back_buffer();
    }
    g_frontValid = false;
    refresh_layout();
}

void select_texture_format(int bytesPerPixel, int prefer565)
{
    g_device.textureBytesPerPixel = bytesPerPixel;
    if (g_device.hardwareOpen) {
        // The device's own layouts, as it reported them when it opened.
        g_device.texture565 = prefer565 == -1 ? g_device.screen565 : prefer565;
        g_device.textureFormatMask = g_device.hardwareFormats;
        return;
    }
    // Without a hardware device textures are drawn by the software renderer in
    // the screen's own layout.
    if (bytesPerPixel == 2)
        g_device.textureFormatMask = g_device.screen565 ? 0x2u : 0x4u;
}

uint8_t* acquire_back_buffer()
{
    DisplayDevice& d = g_device;
    if (d.driverKind == kDriverSoftware || d.d3dTextures)
        return nullptr;
    return d.lockedPixels;
}

uint8_t* lock_back_surface(int* pitch)
{
    DisplayDevice& d = g_device;
    // A device's frame is read back in the screen's 16-bit layout.
    if (d.d3dTextures && d.hardwareOpen && d.hardware)
        return d.hardware->lock_frame(pitch);
    if (d.driverKind == kDriverSoftware || !g_backBuffer)
        return nullptr;
    if (pitch)
        *pitch = d.xres * d.screenBytesPerPixel;
    return g_backBuffer.get();
}

void unlock_back_surface()
{
    DisplayDevice& d = g_device;
    if (d.d3dTextures && d.hardwareOpen && d.hardware)
        d.hardware->unlock_frame();
}

void fill_back_rect(int left, int top, int right, int bottom, uint32_t colour)
{
    DisplayDevice& d = g_device;
    uint8_t* base = g_backBuffer.get();
    if (!base)
        return;
    if (right > d.xres)
        right = d.xres;
    if (bottom > d.yres)
        bottom = d.yres;
    if (left < 0)
        left = 0;
    if (top < 0)
        top = 0;
    int bpp = d.screenBytesPerPixel;
    for (int y = top; y < bottom; ++y) {
        uint8_t* p = base + size_t(y) * size_t(d.lockedPitch) + size_t(left) * size_t(bpp);
        for (int x = left; x < right; ++x, p += bpp) {
            if (bpp == 1)
                *p = uint8_t(colour);
            else if (bpp == 2)
                std::memcpy(p, &colour, 2);
            else
                std::memcpy(p, &colour, 4);
        }
    }
}

void flip_display()
{
    DisplayDevice& d = g_device;
    if (d.driverKind == kDriverSoftware)
        return;
    if (d.d3dTextures) {
        if (d.hardware)
            d.hardware->present();
        return;
    }
    present_frame_pixels(d.lockedPixels, d.xres, d.yres, d.lockedPitch);
}

void create_gdi_palette()
{
    for (int i = 0; i < 256; ++i)
        g_device.palette[i][0] = g_device.palette[i][1] = g_device.palette[i][2] = uint8_t(i);
}

void set_palette_entries(const uint8_t (*rgb)[3], int first, int count)
{
    DisplayDevice& d = g_device;
    if (first < 0) {
        count += first;
        first = 0;
    }
    if (count > 256 - first)
        count = 256 - first;
    if (count <= 0)
        return;
    std::memcpy(d.palette[first], rgb[first], size_t(count) * 3);
    if (d.hardwareOpen && d.hardware) {
        d.hardware->set_palette_entries(rgb, first, count);
        return;
    }
    // The screen shows the new colours at once, as a realised palette would.
    if (g_frontValid && d.screenBytesPerPixel == 1)
        send_frame(g_frontCopy.get(), g_frontWidth, g_frontHeight, g_frontWidth);
}

void present_frame_pixels(const uint8_t* pixels, int width, int height, int pitch)
{
    if (!pixels)
        return;
    width = std::min(width, g_device.xres);
    height = std::min(height, g_device.yres);
    keep_front_copy(pixels, width, height, pitch);
    send_frame(pixels, width, height, pitch);
}

void gdi_present_frame(const uint8_t* pixels)
{
    present_frame_pixels(pixels, g_device.xres, g_device.yres, g_device.xres * g_device.screenBytesPerPixel);
}

const char* d3d_error_name(uint32_t code, const char* prefix)
{
    static char buffer[256];
    std::string text = prefix ? std::string(prefix) + " " : std::string();
    const char* name = nullptr;
    if (g_device.hardware)
        name = g_device.hardware->error_text(code);
    text += name ? name : "(unknown)";
    std::snprintf(buffer, sizeof buffer, "%s", text.c_str());
    return buffer;
}

namespace {

// One scene bracket on the open device, its failure a warning with the given text.
void scene_bracket(uint32_t (HardwareDevice::*bracket)(), const char* text)
{
    DisplayDevice& d = g_device;
    if (!d.d3dTextures || !d.hardwareOpen || !d.hardware)
        return;
    if (const uint32_t result = (d.hardware->*bracket)())
        warn_log(d3d_error_name(result, text), result);
}

}  // namespace

void device_begin_scene() { scene_bracket(&HardwareDevice::begin_scene, "begin scene"); }

void device_end_scene() { scene_bracket(&HardwareDevice::end_scene, "end scene"); }

void palette_access_hook() {}
void polygon_output_hook() {}
void display_hook_on() {}
void display_hook_off() {}

void set_frame_presenter(FramePresenter presenter, void* user)
{
    g_presenter = presenter;
    g_presenterUser = user;
}
