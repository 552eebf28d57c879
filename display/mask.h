// Masks: run-length coded pictures with transparent runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "display/hardware.h"
#include "display/image.h"

struct ibPalette;

// Mask flags.
enum MaskFlag : uint32_t {
    kMaskLoaded = 0x01,
    kMaskSurface = 0x02,
    kMaskNotOwned = 0x04,
    kMaskChecked = 0x08,     // the coded rows were walked and found sound
    kMaskConverted = 0x20,   // recoded to the screen's 16-bit layout
    kMaskRaw = 0x80,         // never converted
    kMaskMapped = 0x200,
    kMaskRefused = 0x1000,   // a deferred mask whose data could not be read: never paged in
};

struct ibMask;

// Readers of the scene layer that fill deferred masks; installed by them.
struct MaskReaders {
    // Each 0 when the rows cannot be read (a missing file, damaged rows).
    int (*load_by_name)(ibMask& mask, const char* name) = nullptr;
    int (*read_at)(ibMask& mask, int32_t position) = nullptr;
};
void set_mask_readers(const MaskReaders& readers);

struct ibMask {
public:
    ibMask(int32_t position, ResourceHandle resource, int32_t dataSize);
    explicit ibMask(const char* name);
    ~ibMask();
    ibMask(const ibMask&) = delete;
    ibMask& operator=(const ibMask&) = delete;

    int set_data(uint8_t* data, int loaded);
    int32_t data_size() const { return dataSize; }
    int load_deferred();
    void unload();
    void convert_to_screen_format(const ibPalette& palette);

    // Storage of size bytes that the mask keeps, for readers (sets pixels and
    // dataSize). The flags stay: a deferred mask still unloads and reloads.
    // `zeroed` false leaves the bytes as they come, for a reader that writes every one of them.
    uint8_t* allocate_data(int32_t size, bool zeroed = true);

    // Walks the coded rows: every row must cover exactly width pixels and no
    // run may read past dataSize bytes. Sets kMaskChecked when sound.
    bool check_coding();

    std::string name;
    int32_t width = 0, height = 0;
    int32_t pixelFormat = 1;
    int32_t dataSize = 0;
    uint8_t* pixels = nullptr;
    ResourceHandle resourceFile = nullptr;
    int32_t filePosition = 0;
    uint32_t flags = 0;
    HardwareSurface* surface = nullptr;

    // mask_opaque_foot_top's answer for every column, and the rows it was worked out from.
    std::vector<int32_t> footTops;
    const uint8_t* footPixels = nullptr;
    int32_t footFormat = 0;

private:
    std::unique_ptr<uint8_t[]> owned;
};

// Walks coded rows of a mask: true when every row covers exactly width pixels
// within size bytes.
bool mask_coding_sound(const uint8_t* data, size_t size, int width, int height, int pixelFormat);

// The first row of the opaque run that reaches the picture's foot in column x: height when the
// column's bottom pixel is transparent, -1 for a column outside the picture or unsound rows.
// Every column's is worked out in one walk of the rows and kept until the rows change.
int mask_opaque_foot_top(ibMask& mask, int x);

int create_mask_surface(ibMask& mask);

// How a mask is shrunk: each pixel the nearest of the mask's, or, for pictures of thin strokes on
// a plain ground (the panel's digits and letters), a pixel whose part of the mask holds any of a
// stroke takes the stroke's value, so that no line of one pixel drops out.
enum class MaskScaling { nearest, strokes };

// A copy of the mask drawn `scale` times its size, each pixel the nearest of the mask's (its
// transparent pixels stay transparent); null for a mask without sound rows in memory.
std::unique_ptr<ibMask> scaled_mask(ibMask& mask, double scale, MaskScaling how = MaskScaling::nearest);

// A glyph (a character in one ink on a plain ground, every pixel opaque) shrunk `scale` (< 1)
// times so that it still reads. Where its strokes fit in the shrunk cell one pixel for one, with
// a column and a row of ground beside them, they are copied so (a glyph drawn with each row twice
// taken with its rows once where only that fits); in a cell smaller still the 3 x 5 pattern `small` (five rows top
// down, bits 4, 2, 1 the columns from the left) is drawn in the glyph's ink, the cell grown to at
// least 4 x 6 so that a column and a row of ground keep it from its neighbours. Without `small`
// such a glyph is shrunk keeping its strokes. Null for a mask without sound rows in memory.
std::unique_ptr<ibMask> shrunk_glyph(ibMask& mask, double scale, const uint8_t* small);

// Copies of masks at one scale, made when first asked for and made again when the scale or the
// mask's rows change (a reload, the recoding to 16 bits). The masks themselves at scale 1.
class ScaledMasks {
public:
    explicit ScaledMasks(MaskScaling how = MaskScaling::nearest) : how_(how) {}
    // With `small` (shrinking strokes only), the copy is the mask's shrunk_glyph.
    ibMask* get(ibMask* mask, double scale, const uint8_t* small = nullptr);
    void clear() { copies_.clear(); }
    size_t size() const { return copies_.size(); }

private:
    struct Copy {
        const uint8_t* pixels = nullptr;
        int32_t pixelFormat = 0;
        std::unique_ptr<ibMask> mask;
    };
    MaskScaling how_;
    double scale_ = 1.0;
    std::unordered_map<const ibMask*, Copy> copies_;
};
