// Drawing surfaces: memory pages, borrowed back buffers, child windows and hardware viewports.
#pragma once

#include <cstdint>
#include <memory>

#include "display/hardware.h"
#include "display/rect.h"
#include "engine/always_inline.h"

struct ibPalette;
struct ibImage;

// Surface flags (the display flag bits).
enum SurfaceFlag : uint32_t {
    kSurfacePages = 0x0001,     // 3 pages, or 6 with kSurfaceSixPages
    kSurfaceChild = 0x0020,
    kSurfaceSixPages = 0x0100,
    kSurfaceBackBuffer = 0x0200,
    kSurfaceBlits = 0x0800,
    kSurfaceHardware = 0x1000,
    kSurfaceFlipChain = 0x2000,
    kSurfaceDepth = 0x4000,
};

// Draw modes of the 2D routines.
enum DrawMode : int32_t {
    kDrawSolid = 0,
    kDrawTranslucent = 2,
    kDrawCoverage = 3,
    kDrawDisplace = 4,
};

struct ibSurface {
public:
    ibSurface();  // an empty surface; call init, create_viewport or from_image
    ibSurface(int width, int height);
    ibSurface(int width, int height, int bytesPerPixel, uint32_t flags);
    ~ibSurface();
    ibSurface(const ibSurface&) = delete;
    ibSurface& operator=(const ibSurface&) = delete;

    void init(int width, int height, int bytesPerPixel, uint32_t flags);
    void destroy();

    ibRect rect() const;
    ibPalette* root_palette() const;
    ibPalette* palette_of() const { return parent ? root_palette() : palette; }
    ibPalette* set_palette(ibPalette* palette);
    void root_to_local(int16_t* x, int16_t* y) const;
    int set_draw_mode(int mode);
    void release_viewport();
    ibSurface& from_image(ibImage& image);

    bool is_child() const { return parent != nullptr; }
    bool is_hardware() const;
    HAULWAY_ALWAYS_INLINE uint8_t* page() const { return pages[pageIndex]; }

    int32_t width = 0, height = 0;
    int32_t bytesPerPixel = 0;
    int32_t pitch = 0;
    int32_t depthPitch = 0;
    uint32_t flags = 0;
    int32_t pageIndex = 0;
    int32_t pageCount = 0;
    uint8_t* pages[6] = {};
    uint16_t* depthBuffer = nullptr;
    int32_t drawMode = kDrawSolid;
    ibPalette* palette = nullptr;
    float blend = 0.5f;
    uint8_t tint = 0;
    ibSurface* parent = nullptr;
    ibRect rectInParent;
    int32_t hasViewport = 0;
    int32_t fieldToggle = 0;
    HardwareViewport* viewport = nullptr;

private:
    void reset_fields();
    std::unique_ptr<uint8_t[]> ownedPixels;
    std::unique_ptr<uint16_t[]> ownedDepth;
};

// Makes child a window of parent at rect (inclusive, in the parent).
ibSurface* create_viewport(ibSurface* child, ibSurface* parent, const ibRect& rect, uint32_t flags);

// Prepares a surface for drawing (refreshes a child's or back buffer's pixels).
void set_render_target(ibSurface* surface);

// Shows the frame and advances the page.
void present_surface(ibSurface* surface);
