// The seam where a hardware drawing device plugs into the display layer.
#pragma once

#include <cstdint>

// Opaque objects that only a hardware device knows. The software path never
// creates them; records keep null pointers to them.
struct HardwareSurface;
struct HardwareTexture;
struct HardwareViewport;
struct HardwareMaterial;

struct ibSurface;
struct ibImage;
struct ibMask;
struct ibFont;
struct ibRect;

// Result codes of the device's own (beside those of the driver it runs on).
enum HardwareResult : uint32_t {
    kHardwareOk = 0,
    kHardwareNoDevice = 0x48570001,       // no device could be opened
    kHardwareNoFormat = 0x48570002,       // a texture layout the device lacks
    kHardwareTooLarge = 0x48570003,       // a texture larger than the device takes
    kHardwareNoMemory = 0x48570004,       // the texture memory is used up
    kHardwareLostObject = 0x48570005,     // an object of a device that was closed
};

// A hardware drawing device (an accelerated back-end). The display device
// holds at most one; while none is registered every surface is drawn in
// software and presented through the platform layer. It is used on the main
// thread only, except release calls, which may come from the loader thread.
class HardwareDevice {
public:
    virtual ~HardwareDevice() = default;

    // Mode check for flag words with the texture flag 0x1000: 1 when usable,
    // else 0 with a reason code (1 no objects, 3 not found, 5 texture memory).
    virtual int check_mode(int width, int height, int bytesPerPixel, uint32_t flags, int* reason) = 0;
    virtual bool open(int width, int height, int bytesPerPixel, uint32_t flags) = 0;
    virtual void close() = 0;
    // A new frame size for the open device (the driver kind stays).
    virtual void resize(int /*width*/, int /*height*/) {}
    virtual void set_palette_entries(const uint8_t (*rgb)[3], int first, int count) = 0;
    virtual void present() = 0;
    // Brackets of one window's drawing; a result other than 0 is reported by the caller.
    virtual uint32_t begin_scene() { return 0; }
    virtual uint32_t end_scene() { return 0; }
    // The text of a result code this device gave, or null when it is not one of its own.
    virtual const char* error_text(uint32_t /*code*/) { return nullptr; }
    // The finished frame in the screen's 16-bit layout (read back from the device), valid until
    // unlock_frame; null when there is none.
    virtual uint8_t* lock_frame(int* /*pitch*/) { return nullptr; }
    virtual void unlock_frame() {}

    // Surfaces that draw through the device (flag 0x1000).
    virtual HardwareViewport* create_viewport(ibSurface& surface) = 0;
    virtual void release_viewport(ibSurface& surface) = 0;
    virtual void make_current(ibSurface& surface) = 0;

    // Textures and masks; 1 when the object exists afterwards.
    virtual int create_texture(ibImage& image, int fromDataFile) = 0;
    virtual void release_texture(ibImage& image) = 0;
    // 1 when the image's texture belongs to a device that was closed since it was made.
    virtual int texture_lost(const ibImage& /*image*/) { return 0; }
    virtual int create_mask_surface(ibMask& mask) = 0;
    // Releases a surface the device made (a mask's or a font's glyph surface).
    virtual void release_surface(HardwareSurface* surface) = 0;

    // 2D drawing on device surfaces. Coordinates are the surface's own (the
    // device adds a child's position in the root); colours are 0xAARRGGBB
    // with alpha 255 for solid drawing.
    virtual void fill_rect(ibSurface& surface, const ibRect& rect, uint32_t argb) = 0;
    virtual void draw_line(ibSurface& surface, int x0, int y0, int x1, int y1, uint32_t argb) = 0;
    virtual void clear_depth(ibSurface& surface) = 0;
    // Already clipped to the surface and the picture: w x h pixels from (sx, sy) to (x, y).
    virtual void blit_image(ibSurface& surface, ibImage& image, int sx, int sy, int x, int y, int w, int h) = 0;
    virtual void blit_mask(ibSurface& surface, ibMask& mask, int sx, int sy, int x, int y, int w, int h) = 0;
    // One character cell of advance a with its bottom row at y; false when
    // the font has no glyph surface (the text stops). The device may make
    // the font's glyph surface on first use.
    virtual bool draw_glyph(ibSurface& surface, ibFont& font, int ch, int x, int y, int a, uint32_t argb) = 0;
};
