// The OpenGL device: the mode check with its reasons, opening and closing, scenes, presentation,
// the read-back frame and the surfaces' viewports.
#include "display/gl_device.h"

#include <cstdio>
#include <string>

#include "display/device.h"
#include "display/image.h"
#include "display/surface.h"
#include "display/triangle_list.h"
#include "engine/diagnostics.h"
#include "platform/gl_context.h"

namespace {

// The modes a full-screen device offers: the desktop shows them scaled.
struct FullScreenMode {
    int width, height;
};
constexpr FullScreenMode kFullScreenModes[] = {
    {320, 200}, {320, 240}, {400, 300}, {512, 384}, {640, 400}, {640, 480}, {800, 600}, {1024, 768}, {1280, 1024},
};

// Only an exact pair matches, so 1280 by 720 is refused although both numbers are within the
// largest mode.
bool full_screen_mode(int width, int height)
{
    for (const FullScreenMode& m : kFullScreenModes)
        if (m.width == width && m.height == height)
            return true;
    return false;
}

constexpr long long kLeastTextureMemory = 2097152;

}  // namespace

GlDevice::GlDevice() = default;

GlDevice::~GlDevice() = default;

// Returns 1 when the mode can be used, else 0 with reason 3 for a missing device, mode or format
// and 5 for too little texture memory. The first failing test decides the message. Without flag
// 0x8000 no context is asked, freeMemory stays 0 and the memory test refuses the mode.
int GlDevice::check_mode(int width, int height, int bytesPerPixel, uint32_t flags, int* reason)
{
    if (reason)
        *reason = 0;
    DisplayDevice& d = display_device();
    // Configured device 1 gives a skip of 0 and is accepted; device 2 gives 1 and is refused.
    // open() tests the same field without setting it, so this check has to run first after the
    // configured number changes.
    d.deviceSkip = d.configuredDevice - 1;
    const char* message = nullptr;
    uint32_t result = kHardwareOk;
    long long freeMemory = 0;
    // One device, drawing 16-bit frames only: another depth or device number finds none.
    if (d.deviceSkip > 0 || bytesPerPixel != 2) {
        message = "can not find device";
        result = kHardwareNoDevice;
    } else if ((flags & 0x0400) && !full_screen_mode(width, height)) {
        // The size is compared with the list only under flag 0x0400; without it any size gets past
        // this step.
        message = "can not find video mode";
        result = kHardwareNoDevice;
    } else if (flags & 0x8000) {
        platform::gl::Limits limits;
        std::string error;
        // The limits can only be read from an open context. If none is open, one is opened for the
        // question and closed again; a context already in use must survive the check, so it is
        // only read.
        const bool wasOpen = open_;
        if (wasOpen || platform::gl::open(width, height, false, error)) {
            limits = platform::gl::limits();
            if (!wasOpen)
                platform::gl::close();
            // Both formats are required. Masking and comparing with the full pair refuses a device
            // that has just one of them, which a plain nonzero test would let through.
            if ((limits.formats & (platform::gl::format_565 | platform::gl::format_4444)) !=
                (platform::gl::format_565 | platform::gl::format_4444)) {
                message = "can not find 565 or 4444 texture format";
                result = kHardwareNoFormat;
            }
            // A negative figure is replaced by 2^40, so a device that reports no amount passes the
            // memory test below.
            freeMemory = limits.freeTextureMemory < 0 ? (1LL << 40) : limits.freeTextureMemory;
        } else {
            message = "can not create d3d device";
            result = kHardwareNoDevice;
        }
    }
    if (result != kHardwareOk) {
        warn_log(d3d_error_name(result, message), result);
        if (reason)
            *reason = 3;
        return 0;
    }
    // Exactly 2097152 is still enough; only less is refused.
    if (freeMemory < kLeastTextureMemory) {
        warn_log_count("notexmem", int64_t(freeMemory));
        if (reason)
            *reason = 5;
        return 0;
    }
    // Asking sets no layout: the device's is set when it opens, the pictures a running software
    // frame holds keep theirs.
    d.textureMemoryKind = 2;
    return 1;
}

bool GlDevice::open(int width, int height, int bytesPerPixel, uint32_t flags)
{
    DisplayDevice& d = display_device();
    if (d.deviceSkip > 0 || bytesPerPixel != 2)
        return false;
    std::string error;
    vsync_ = (flags & 0x2000) != 0;
    if (!platform::gl::open(width, height, vsync_, error))
        return false;
    // Set only once the context exists, so after a failed first open the other methods still see a
    // closed device and return early.
    open_ = true;
    // Textures and surfaces carry the generation they were made in. Keeping the current one here
    // lets those from an earlier context be told apart, even if their ids come up again.
    generation_ = platform::gl::generation();
    width_ = width;
    height_ = height;
    const platform::gl::Limits limits = platform::gl::limits();
    units_ = limits.textureUnits;
    maxTexture_ = limits.maxTextureSize;
    freeMemory_ = limits.freeTextureMemory;
    d.hardwareFormats = limits.formats;
    d.textureMemoryKind = 2;
    d.screen565 = d.texture565 = 1;
    // The frame starts black with the far depth.
    const int all[4] = {0, 0, width, height};
    platform::gl::clear(all, true, 0, true);
    return true;
}

void GlDevice::close()
{
    if (!open_)
        return;
    // The device's objects are dropped while their context still exists; OpenGL can delete them
    // only through a living context. The early return above makes a second close harmless.
    forgetObjects();
    platform::gl::close();
    open_ = false;
    inScene_ = false;
}

void GlDevice::resize(int width, int height)
{
    if (!open_)
        return;
    // lock_frame() sizes its copy from these members, so they have to change together with the
    // context's size.
    width_ = width;
    height_ = height;
    platform::gl::resize(width, height);
}

void GlDevice::set_palette_entries(const uint8_t (*)[3], int, int)
{
    // Colours are taken from the surfaces' palettes when they are drawn.
}

void GlDevice::present()
{
    if (open_)
        platform::gl::present();
}

uint32_t GlDevice::begin_scene()
{
    if (!open_)
        return kHardwareNoDevice;
    inScene_ = true;
    return kHardwareOk;
}

uint32_t GlDevice::end_scene()
{
    if (!open_)
        return kHardwareNoDevice;
    inScene_ = false;
    platform::gl::flush();
    // The error is taken after the flush, so the scene's result is read once its drawing has been
    // handed over.
    return platform::gl::take_error();
}

const char* GlDevice::error_text(uint32_t code)
{
    switch (code) {
    case kHardwareNoDevice: return "no drawing device can be opened for this mode.";
    case kHardwareNoFormat: return "the drawing device lacks a texture layout the game needs.";
    case kHardwareTooLarge: return "the texture is larger than the drawing device takes.";
    case kHardwareNoMemory: return "the drawing device has no texture memory left.";
    case kHardwareLostObject: return "the object belongs to a drawing device that was closed.";
    default: return platform::gl::error_name(code);
    }
}

uint8_t* GlDevice::lock_frame(int* pitch)
{
    if (!open_)
        return nullptr;
    // The caller gets a pointer into this member, valid until unlock_frame() or the next lock. It
    // is a copy: unlocking discards it and writes nothing back to the frame.
    locked_.assign(size_t(width_) * size_t(height_), 0);
    const bool layout565 = screen_image_format() != kFormat555;
    platform::gl::read_pixels16(0, 0, width_, height_, layout565, locked_.data(), width_ * 2);
    // The pitch is in bytes, two for each pixel: a frame 640 wide gives 1280.
    if (pitch)
        *pitch = width_ * 2;
    return reinterpret_cast<uint8_t*>(locked_.data());
}

void GlDevice::unlock_frame()
{
    locked_.clear();
    locked_.shrink_to_fit();
}

HardwareViewport* GlDevice::create_viewport(ibSurface& surface)
{
    auto* viewport = new HardwareViewport;
    // root_rect() includes its last column and row, hence the + 1: 0 to 639 is a width of 640. The
    // caller owns the record, and release_viewport() deletes the one stored in the surface.
    const ibRect r = root_rect(surface);
    *viewport = {r.x0, r.y0, r.x1 - r.x0 + 1, r.y1 - r.y0 + 1};
    return viewport;
}

void GlDevice::release_viewport(ibSurface& surface)
{
    delete surface.viewport;
    // Cleared so that make_current() skips the surface and a second release deletes only a null
    // pointer.
    surface.viewport = nullptr;
}

void GlDevice::make_current(ibSurface& surface)
{
    // Drawing takes the surface's place at draw time; the viewport record only follows it.
    if (surface.viewport) {
        const ibRect r = root_rect(surface);
        *surface.viewport = {r.x0, r.y0, r.x1 - r.x0 + 1, r.y1 - r.y0 + 1};
    }
}

ibRect root_rect(const ibSurface& surface)
{
    int left = 0, top = 0;
    // Adds up the offsets of every surface that has a parent; the root's own rectangle is not
    // used. A surface 64 wide at x 10, inside one at x 100 in the root, spans 110 to 173.
    for (const ibSurface* s = &surface; s->parent; s = s->parent) {
        left += s->rectInParent.x0;
        top += s->rectInParent.y0;
    }
    return ibRect{left, top, left + surface.width - 1, top + surface.height - 1};
}

namespace {
GlDevice* g_installed = nullptr;
}

GlDevice& install_gl_device()
{
    // Built on the first call and kept until the program ends, so the pointers registered below
    // stay valid while it runs. Installing again registers the same device.
    static GlDevice device;
    g_installed = &device;
    set_hardware_device(&device);
    set_hardware_renderer(&device);
    triangleListDrawer = [](vrRenderContext& context, const DeviceLVertex* vertices, int vertexCount,
                            const uint16_t* indices, int indexCount, bool) {
        if (g_installed)
            g_installed->drawTriangleList(context, vertices, vertexCount, indices, indexCount);
    };
    // Slots know nothing of the device and give their buffer places back through this hook. It
    // captures nothing and finds the device through g_installed, as the triangle drawer does.
    DeviceSlot::releaseHook = [](DeviceSlot& slot) {
        if (g_installed)
            g_installed->releaseSlot(slot);
    };
    return device;
}

// Null until install_gl_device() has run.
GlDevice* gl_device() { return g_installed; }
