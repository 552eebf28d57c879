// Images: pictures in memory with their pixel format, smaller levels and deferred loading.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "display/hardware.h"
#include "engine/always_inline.h"

struct ibPalette;
struct ibSurface;

// Image flags.
enum ImageFlag : uint32_t {
    kImageLoaded = 0x01,
    kImageTexture = 0x02,      // a texture or picture surface exists
    kImageNotOwned = 0x04,
    kImageColourKey = 0x08,
    kImageLevels = 0x10,
    kImageMapped = 0x200,      // pixels lie in the mapped resource file
    kImageDirectRead = 0x400,  // pixels go straight from the data file to the texture
    kImageKeepTexture = 0x800,
    kImageRefused = 0x1000,    // a deferred picture whose data could not be read: never paged in
};

// The resource file a deferred image or mask is read from; only the scene's
// readers know what it is.
using ResourceHandle = void*;

struct ibImage;

// Readers of the scene layer that fill deferred images; installed by them.
struct ImageReaders {
    // Loads the image's pixels and levels from the named texture file; 0 when they cannot be read.
    int (*load_by_name)(ibImage& image, const char* name) = nullptr;
    // Reads them from the open resource file at a position; 0 when they cannot be read.
    int (*read_at)(ibImage& image, ResourceHandle file, int32_t position) = nullptr;
};
void set_image_readers(const ImageReaders& readers);
const ImageReaders& image_readers();

struct ibImage {
public:
    ibImage();
    ibImage(int width, int height, int bytesPerPixel);
    explicit ibImage(ibSurface* surface);
    explicit ibImage(const char* name);
    ibImage(const char* name, ResourceHandle resource, int32_t position);
    virtual ~ibImage();
    ibImage(const ibImage&) = delete;
    ibImage& operator=(const ibImage&) = delete;

    int32_t data_size() const;
    int set_pixels(uint8_t* data, uint8_t* levels, int loaded);
    uint8_t* swap_pixels(uint8_t* data);
    uint32_t pixel_at(int x, int y) const;
    HAULWAY_ALWAYS_INLINE int32_t level_width(int level) const { return maxLevel == 0 || level < 0 || level > 31 ? 0 : width >> level; }
    // Level 0 answered inline: the drawing asks for it with every polygon.
    HAULWAY_ALWAYS_INLINE uint8_t* level_pixels(int level) const { return level == 0 ? (maxLevel > 0 ? pixels : nullptr) : smaller_level(level); }
    int load_deferred();
    void unload();

    // Pixel storage of data_size() bytes that the image keeps, for readers
    // (sets pixels and, with kImageLevels, levels). The flags stay: a deferred
    // image still unloads and reloads into the same storage.
    uint8_t* allocate_pixels();
    // Frees storage that allocate_pixels made (pixels and levels are then absent).
    void free_pixels();

    std::string name;             // file name, empty when none
    uint8_t* pixels = nullptr;
    uint8_t* levels = nullptr;
    std::unique_ptr<ibPalette> palette;
    int32_t width = 0, height = 0;
    int32_t bytesPerPixel = 0;
    int32_t maxLevel = 0;
    int32_t filePosition = 0;
    int32_t fileOffset = 0;
    HardwareSurface* pictureSurface = nullptr;
    ResourceHandle resourceFile = nullptr;
    uint32_t flags = 0;
    int32_t format = 0;
    HardwareTexture* texture = nullptr;
    HardwareSurface* textureSurface = nullptr;

private:
    uint8_t* smaller_level(int level) const;
    // Pixels come zeroed from calloc: a large picture's fresh pages are zero already, so a loaded
    // picture is not written twice (once with zeros, once with its pixels).
    struct FreeBytes {
        void operator()(uint8_t* p) const;
    };
    std::unique_ptr<uint8_t[], FreeBytes> owned;
};

// Bytes of texture memory held in device texture surfaces: raised for each surface made and
// lowered when one is finally released (any thread).
int32_t texture_memory_count();
void add_texture_memory(int32_t bytes);

// Textures: on the software path nothing is made; a hardware device makes them.
int create_texture(ibImage& image, int fromDataFile);
int restore_texture(ibImage& image);
void release_texture(ibImage& image);
