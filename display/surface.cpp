// Drawing surfaces: construction, child windows, palettes, render-target preparation and paging.
#include "display/surface.h"

#include <algorithm>
#include <cstring>

#include "display/device.h"
#include "display/gl_device.h"
#include "display/image.h"
#include "engine/diagnostics.h"

// The viewport pointer is dropped here, not released, so a surface that holds one must go through
// destroy first. rectInParent is left as it was; callers that need it cleared do so themselves.
void ibSurface::reset_fields()
{
    parent = nullptr;
    width = height = bytesPerPixel = pitch = depthPitch = 0;
    flags = 0;
    pageIndex = 0;
    pageCount = 1;
    std::fill(std::begin(pages), std::end(pages), nullptr);
    depthBuffer = nullptr;
    drawMode = kDrawSolid;
    palette = nullptr;
    blend = 0.5f;
    tint = 0;
    hasViewport = 0;
    fieldToggle = 0;
    viewport = nullptr;
    ownedPixels.reset();
    ownedDepth.reset();
}

ibSurface::ibSurface() { reset_fields(); }

ibSurface::ibSurface(int w, int h) : ibSurface(w, h, 1, 0) {}

ibSurface::ibSurface(int w, int h, int bpp, uint32_t f)
{
    rectInParent = {};
    init(w, h, bpp, f);
}

ibSurface::~ibSurface() { destroy(); }

bool ibSurface::is_hardware() const
{
    // create_viewport copies the hardware flag into each child, so looking one level up is enough
    // for nested windows too.
    return (flags & kSurfaceHardware) || (parent && (parent->flags & kSurfaceHardware));
}

void ibSurface::init(int w, int h, int bpp, uint32_t f)
{
    reset_fields();
    width = std::max(w, 0);
    height = std::max(h, 0);
    bytesPerPixel = bpp;
    flags = f;
    pitch = width * bytesPerPixel;

    // Hardware surfaces leave init here with no pixel pages and no depth memory of their own; the
    // device's viewport record takes their place.
    if (flags & kSurfaceHardware) {
        DisplayDevice& d = display_device();
        if (!d.hardware || !d.hardwareOpen)
            internal_error("can not create viewport");
        viewport = d.hardware->create_viewport(*this);
        if (!viewport)
            internal_error("can not create viewport");
        hasViewport = 1;
        d.current16Layout = screen_image_format();
        return;
    }
    if (flags & kSurfaceBackBuffer) {
        DisplayDevice& d = display_device();
        uint8_t* back = acquire_back_buffer();
        // Rows of the borrowed buffer are spaced by the device's locked pitch, which replaces the
        // value computed from width.
        pitch = d.lockedPitch;
        // The borrowed buffer is the screen's; a larger surface would draw past it.
        if (back) {
            width = std::min(width, d.xres);
            height = std::min(height, d.yres);
        }
        pages[0] = back;
        if (flags & kSurfacePages) {
            pageCount = (flags & kSurfaceSixPages) ? 6 : 3;
            // All pages start with the same borrowed address; set_render_target later refreshes
            // the entry for the current page.
            for (int i = 1; i < pageCount; ++i)
                pages[i] = back;
            pageIndex = 1;
        }
    } else {
        // Negative sizes count as zero, and an empty surface keeps a null page. The pixels are not
        // cleared, so they must be drawn before they are read.
        size_t bytes = size_t(width) * size_t(height) * size_t(std::max(bpp, 0));
        if (bytes) {
            ownedPixels.reset(new uint8_t[bytes]);
            pages[0] = ownedPixels.get();
        }
    }
    if (flags & kSurfaceDepth) {
        size_t entries = size_t(width) * size_t(height);
        if (entries) {
            // Unlike the pixels, depth is zeroed. The depth runs accept values greater than or
            // equal to the stored one, so zero lets the first drawing through everywhere.
            ownedDepth.reset(new uint16_t[entries]());
            depthBuffer = ownedDepth.get();
        }
        // This pitch counts depth entries, not bytes.
        depthPitch = width;
    }
}

void ibSurface::destroy()
{
    // A surface inside a device's window holds the device's record of its place.
    if (viewport) {
        release_viewport();
        return;
    }
    // The pointers are cleared along with the memory, so calling destroy again does no harm. Size
    // and flags keep their old values.
    ownedPixels.reset();
    ownedDepth.reset();
    std::fill(std::begin(pages), std::end(pages), nullptr);
    depthBuffer = nullptr;
}

void ibSurface::release_viewport()
{
    if (!viewport)
        return;
    DisplayDevice& d = display_device();
    if (d.hardware)
        d.hardware->release_viewport(*this);
    else
        delete viewport;  // the device went first; its record is only a rectangle
    viewport = nullptr;
}

ibRect ibSurface::rect() const
{
    if (parent)
        return rectInParent;
    return ibRect{0, 0, width, height};
}

ibPalette* ibSurface::root_palette() const
{
    const ibSurface* s = this;
    while (s->parent)
        s = s->parent;
    return s->palette;
}

// The palette is written to this surface and all its ancestors, so root_palette finds it from any
// window of the same tree. The returned value is the one this surface held, which may differ from
// the root's.
ibPalette* ibSurface::set_palette(ibPalette* p)
{
    ibPalette* previous = palette;
    for (ibSurface* s = this; s; s = s->parent)
        s->palette = p;
    return previous;
}

void ibSurface::root_to_local(int16_t* x, int16_t* y) const
{
    // Ancestors subtract their origins first, then this surface its own. With a window at (100,
    // 50) and a child at (10, 20) inside it, root point (150, 90) becomes (40, 20).
    if (parent)
        parent->root_to_local(x, y);
    *x = int16_t(*x - rectInParent.x0);
    *y = int16_t(*y - rectInParent.y0);
}

int ibSurface::set_draw_mode(int mode)
{
    int previous = drawMode;
    drawMode = mode;
    return previous;
}

ibSurface& ibSurface::from_image(ibImage& image)
{
    reset_fields();
    rectInParent = {};
    bytesPerPixel = image.bytesPerPixel;
    width = image.width;
    height = image.height;
    size_t bytes = size_t(std::max(width, 0)) * size_t(std::max(height, 0)) * size_t(std::max(bytesPerPixel, 0));
    if (bytes) {
        // Cleared first, because an image without pixels still gets a surface of its size.
        ownedPixels.reset(new uint8_t[bytes]());
        if (image.pixels)
            std::memcpy(ownedPixels.get(), image.pixels, bytes);
    }
    pages[0] = ownedPixels.get();
    // From here the image points into this surface's memory and is marked as not owning it, so the
    // surface must outlive any use of the image's pixels. The copy above has to come before this
    // switch.
    image.flags = (image.flags & ~uint32_t(kImageMapped | kImageDirectRead)) | kImageNotOwned;
    image.pixels = pages[0];
    pitch = width * bytesPerPixel;
    return *this;
}

ibSurface* create_viewport(ibSurface* child, ibSurface* parent, const ibRect& rect, uint32_t flags)
{
    child->destroy();
    child->rectInParent = rect;
    // Paging, back buffer and depth flags are not inherited. A child shares the parent's depth
    // buffer only if the caller passes kSurfaceDepth in flags.
    child->flags = ((parent->flags | kSurfaceChild) &
                    ~uint32_t(kSurfacePages | kSurfaceSixPages | kSurfaceBackBuffer | kSurfaceBlits | kSurfaceDepth)) |
                   flags;
    ibRect& r = child->rectInParent;
    // Corners are inclusive, hence the limit of width - 1 here and the + 1 in the sizes below. A
    // window from 600 to 700 in a parent 640 wide ends at 639 and is 40 wide.
    r.x1 = std::min(r.x1, parent->width - 1);
    r.y1 = std::min(r.y1, parent->height - 1);
    r.x0 = std::max(r.x0, 0);
    r.y0 = std::max(r.y0, 0);
    if (r.x1 < r.x0 || r.y1 < r.y0 || r.x1 < 0 || r.y1 < 0) {
        // A window clipped away entirely still keeps its parent, but has no size and no pages; the
        // zero pageCount makes set_render_target leave it alone.
        child->width = child->height = child->bytesPerPixel = child->pitch = 0;
        child->pageIndex = child->pageCount = 0;
        child->pages[0] = nullptr;
        child->depthBuffer = nullptr;
        child->parent = parent;
        return child;
    }
    child->width = r.x1 - r.x0 + 1;
    child->height = r.y1 - r.y0 + 1;
    child->bytesPerPixel = parent->bytesPerPixel;
    child->pitch = parent->pitch;
    child->depthPitch = parent->depthPitch;
    child->drawMode = kDrawSolid;
    child->palette = nullptr;
    child->blend = 0.5f;
    child->tint = 0;
    child->fieldToggle = 0;
    child->depthBuffer = nullptr;
    std::fill(std::begin(child->pages), std::end(child->pages), nullptr);
    child->pageIndex = 0;
    child->pageCount = 1;
    child->hasViewport = 0;
    child->parent = parent;
    if (parent->flags & kSurfaceHardware) {
        DisplayDevice& d = display_device();
        if (!d.hardware || !d.hardwareOpen)
            internal_error("can not create viewport");
        child->viewport = d.hardware->create_viewport(*child);
        if (!child->viewport)
            internal_error("can not create viewport");
        child->hasViewport = 1;
        d.current16Layout = screen_image_format();
        return child;
    }
    // The child points into the parent's memory and owns nothing, so the parent must outlive it.
    // Depth offsets count entries, while the page offset below counts bytes.
    if ((child->flags & kSurfaceDepth) && parent->depthBuffer)
        child->depthBuffer = parent->depthBuffer + (size_t(r.y0) * size_t(parent->depthPitch) + size_t(r.x0));
    uint8_t* parentPage = parent->page();
    if (parentPage)
        child->pages[0] = parentPage + size_t(r.y0) * size_t(parent->pitch) + size_t(r.x0) * size_t(child->bytesPerPixel);
    return child;
}

// Call this before drawing, since page addresses can change between frames. A child's address is
// worked out from its parent's current page, so prepare the parent first, and nested windows from
// the outside in.
void set_render_target(ibSurface* s)
{
    if (!s)
        return;
    if (s->is_hardware()) {
        DisplayDevice& d = display_device();
        if (d.hardware && d.hardwareOpen)
            d.hardware->make_current(*s);
        s->pages[s->pageIndex] = nullptr;
        return;
    }
    if (s->flags & kSurfaceBackBuffer) {
        s->pages[s->pageIndex] = acquire_back_buffer();
        s->pitch = display_device().lockedPitch;
        return;
    }
    if (s->parent && s->pageCount > 0) {
        uint8_t* parentPage = s->parent->page();
        s->pages[0] = parentPage ? parentPage + size_t(s->rectInParent.y0) * size_t(s->parent->pitch) +
                                       size_t(s->rectInParent.x0) * size_t(s->bytesPerPixel)
                                 : nullptr;
        s->pitch = s->parent->pitch;
    }
}

void present_surface(ibSurface* s)
{
    // Child windows are shown with the surface that contains them, so presenting one does nothing.
    if (!s || s->parent)
        return;
    if (s->is_hardware()) {
        flip_display();
        return;
    }
    if (!(s->flags & kSurfaceBackBuffer)) {
        present_frame_pixels(s->pages[0], s->width, s->height, s->pitch);
        return;
    }
    switch (s->pageCount) {
    case 3:
        flip_display();
        // The page index moves on but the new page's address is not fetched here; that waits for
        // set_render_target. The single-page case below fetches it at once.
        s->pageIndex = (s->pageIndex + 1) % 3;
        break;
    case 6:
        // Pages k and k + 3 form a pair, and the display flips only after the second. From page 1
        // the index runs 4, 2, 5, 0, 3 and back to 1, with flips on reaching 2, 0 and 1.
        if (s->fieldToggle == 1) {
            flip_display();
            s->pageIndex = (s->pageIndex + 4) % 3;
        } else {
            s->pageIndex = (s->pageIndex + 3) % 6;
        }
        s->fieldToggle ^= 1;
        break;
    default:
        flip_display();
        set_render_target(s);
        break;
    }
}
