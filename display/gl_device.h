// The hardware drawing device on OpenGL: the display's device and the render context's renderer.
#pragma once

#include <cstdint>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "display/hardware.h"
#include "display/rect.h"
#include "display/render_context.h"
#include "platform/gl_draw.h"

struct vrStridedVertices;
struct DeviceSlot;

// A texture or picture made on the device. It lives until its image lets it go; a closed device
// leaves it dead (older generation), and the image's restore path makes it again.
struct HardwareTexture {
    platform::gl::TextureId id = 0;
    uint32_t generation = 0;
    int width = 0, height = 0;     // of the level uploaded
    int format = 0;                // image format code of the texels
    int level = 0;                 // the image level it holds
    bool picture = false;          // a picture for 2D blits (not counted as texture memory)
    bool counted = false;          // raised the texture memory count
};

// A mask's or a font's surface: a keyed texture.
struct HardwareSurface {
    platform::gl::TextureId id = 0;
    uint32_t generation = 0;
    int width = 0, height = 0;
};

// A surface's place on the frame.
struct HardwareViewport {
    int x = 0, y = 0, width = 0, height = 0;
};

// A surface's rectangle in its root surface (inclusive).
ibRect root_rect(const ibSurface& surface);

class GlDevice final : public HardwareDevice, public HardwareRenderer {
public:
    GlDevice();
    ~GlDevice() override;

    // --- the display device ---
    int check_mode(int width, int height, int bytesPerPixel, uint32_t flags, int* reason) override;
    bool open(int width, int height, int bytesPerPixel, uint32_t flags) override;
    void close() override;
    void resize(int width, int height) override;
    void set_palette_entries(const uint8_t (*rgb)[3], int first, int count) override;
    void present() override;
    uint32_t begin_scene() override;
    uint32_t end_scene() override;
    const char* error_text(uint32_t code) override;
    uint8_t* lock_frame(int* pitch) override;
    void unlock_frame() override;

    HardwareViewport* create_viewport(ibSurface& surface) override;
    void release_viewport(ibSurface& surface) override;
    void make_current(ibSurface& surface) override;

    int create_texture(ibImage& image, int fromDataFile) override;
    void release_texture(ibImage& image) override;
    int texture_lost(const ibImage& image) override;
    int create_mask_surface(ibMask& mask) override;
    void release_surface(HardwareSurface* surface) override;

    void fill_rect(ibSurface& surface, const ibRect& rect, uint32_t argb) override;
    void draw_line(ibSurface& surface, int x0, int y0, int x1, int y1, uint32_t argb) override;
    void clear_depth(ibSurface& surface) override;
    void blit_image(ibSurface& surface, ibImage& image, int sx, int sy, int x, int y, int w, int h) override;
    void blit_mask(ibSurface& surface, ibMask& mask, int sx, int sy, int x, int y, int w, int h) override;
    bool draw_glyph(ibSurface& surface, ibFont& font, int ch, int x, int y, int a, uint32_t argb) override;

    // --- the renderer ---
    void drawFace(vrRenderContext& context, vrFace& face, const ibMaterial& material) override;
    void drawRSegment(vrRenderContext& context, const T_Vector& position, const vrRFace& outline,
                      const ibMaterial& material) override;
    void drawPolygon(vrRenderContext& context, uint32_t attributes, const ibMaterial& material, int count,
                     int selector) override;
    int drawBatch(vrRenderContext& context, const DeviceBatch& batch) override;
    void drawPoints(vrRenderContext& context, const DeviceLVertex* vertices, int count) override;
    // Triangle lists of lit vertices in the current node's coordinates, with the context's material.
    void drawTriangleList(vrRenderContext& context, const DeviceLVertex* vertices, int vertexCount,
                          const uint16_t* indices, int indexCount);

    bool isOpen() const { return open_; }
    // Whether the device applies several texture stages in one pass (eight units).
    bool multiTexture() const { return units_ >= 8; }
    // The state of the last draw (for the tests of material and render states).
    const platform::gl::State& lastState() const { return state_; }
    // Gives a slot's place in the shared vertex buffers back (any thread).
    void releaseSlot(DeviceSlot& slot);

private:
    struct Cached {
        platform::gl::TextureId id = 0;
        uint32_t generation = 0;
        int width = 0, height = 0, format = 0;
    };
    // One of the buffers that faces and batches keep their vertices in.
    struct Chunk {
        platform::gl::BufferId vertices = 0, extra = 0;
        uint32_t sets = 0, used = 0, capacity = 0;
        std::vector<std::pair<uint32_t, uint32_t>> free;  // offset, count
    };

    // 3D drawing state taken from the render context and the material at draw time.
    void setMaterial(vrRenderContext& context, const ibMaterial& material, bool deviceLighting);
    // The material's colour and opacity over vertices that hold only light.
    void tintPlainVertices(vrRenderContext& context, const ibMaterial& material);
    void setTextureStages(vrRenderContext& context, const ibMaterial& material);
    void placeState(vrRenderContext& context, bool placed);
    platform::gl::TextureId textureOf(ibImage* image);
    void prepareTexCoords(vrRenderContext& context, vrFace& face, const ibMaterial& material);
    void drawStrided(vrRenderContext& context, vrStridedVertices& vertices, platform::gl::Primitive primitive,
                     const ibMaterial& material, const uint16_t* indices, int indexCount, vrStridedVertices* indexOwner);
    bool uploadSlot(vrStridedVertices& vertices);
    void screenState(ibSurface& surface, bool blend);
    void drawScreenQuad(const float corners[4], const float uv[4], uint32_t argb);
    void blitTexels(ibSurface& surface, platform::gl::TextureId texture, bool keyed, int sx, int sy, int x, int y,
                    int w, int h, int width, int height);

    // Textures: the surface made for an image, the one-surface cache and the memory count.
    uint32_t makeSurface(int width, int height, int format, Cached& out);
    void releaseSurfaceLocked(const Cached& surface);
    void loadTexture(ibImage& image, const HardwareTexture& texture, int fromDataFile);
    HardwareSurface* glyphSurface(ibFont& font);
    bool alive(uint32_t generation) const;
    // Drops what a closing device holds: the cache, the count of its textures, the vertex buffers.
    void forgetObjects();

    bool open_ = false;
    uint32_t generation_ = 0;
    int width_ = 0, height_ = 0;
    bool vsync_ = false;
    int units_ = 8;
    long long freeMemory_ = -1;
    int maxTexture_ = 0;
    std::mutex lock_;  // the cache, the live textures and the chunks' free places
    Cached cache_;
    std::unordered_set<HardwareTexture*> live_;
    std::vector<Chunk> chunks_;
    std::vector<uint16_t> locked_;
    bool inScene_ = false;
    platform::gl::State state_;
    float fogColour_[3] = {0, 0, 0};
};

// Registers the OpenGL device as the display's hardware device and the render contexts' renderer.
GlDevice& install_gl_device();
GlDevice* gl_device();
