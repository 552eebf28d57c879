// Palettes: 256 colours with the opacity, fog and intensity tables of the software renderer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// The rasterizer's fog range, shared by all palettes.
struct FogRange {
    float start = 1.0f;
    float end = 2000.0f;
    int32_t colourIndex = 4;
    int32_t fogNearInv = 65535;   // 16.16 reciprocal of start
    int32_t fogFarInv = 32;       // 16.16 reciprocal of end
};
FogRange& fog_range();
void set_fog_range(float start, float end, int colourIndex);

struct ibPalette {
public:
    ibPalette();
    ~ibPalette();
    ibPalette(const ibPalette&) = delete;
    ibPalette& operator=(const ibPalette&) = delete;

    void free_tables();
    uint8_t nearest_colour(uint8_t r, uint8_t g, uint8_t b) const;

    void build_opacity_tables(int count, int sources);
    void build_fog_tables(int count, int colourIndex);
    void build_intensity_tables(int count);

    // Empty tables of the current format, for readers that load them ready-made;
    // fill them through the table accessors. A count below 1 leaves none.
    void allocate_opacity_tables(int count, int sources);
    void allocate_fog_tables(int count, int colourIndex);
    void allocate_intensity_tables(int count);

    // Bytes of one table of each kind in the current format (0 when that
    // format has no such table).
    size_t opacity_table_bytes() const;
    size_t fog_table_bytes() const;
    size_t intensity_table_bytes() const;

    // One table of a level, or null when the level is not below the count.
    uint8_t* opacity_table(int level) const;
    uint8_t* fog_table(int level) const;
    uint8_t* intensity_level(int level) const;

    // The arrays of table pointers (the span routines index them).
    uint8_t* const* opacity_tables() const { return opacityPtrs.data(); }
    uint8_t* const* fog_tables() const { return fogPtrs.data(); }
    uint8_t* const* intensity_tables() const { return intensityPtrs.data(); }

    // Colour of an entry after shading by level (0 = full brightness, 255 darkest).
    uint32_t shade(int colour, uint8_t level) const;
    const uint8_t* intensity_table(int level) const;
    uint32_t fog_colour(int colour, uint32_t depth) const;
    // The fog table for a depth on 8- and 16-bit screens.
    const uint8_t* fog_table_at(int32_t depth) const;
    // The fog word (amount in the top byte, fog pixel below) on 32-bit screens.
    uint32_t fog_word_at(int32_t depth) const;

    uint32_t pixel_value(int index) const;
    void set_base_colours();
    void set_grey_ramp();
    void copy_colours(const ibPalette& source);
    void blend_range(int first, int last, uint8_t r, uint8_t g, uint8_t b, int alpha);
    void scale_range(int first, int last, float fr, float fg, float fb);
    void contrast_range(int first, int last, float kr, float kg, float kb);

    uint8_t colours[256][3] = {};
    int32_t blendSources = 0;
    int32_t opacityCount = 0;
    int32_t fogCount = 0;
    int32_t intensityCount = 0;
    // Bytes per table entry: 1 = palette indices, 2 = 16-bit pixels indexed by
    // a 15-bit colour, 4 = 32-bit pixels indexed by palette index (fog and
    // intensity only; 32-bit translucency is computed).
    int32_t tableFormat = 1;
    int32_t fogColourIndex = 0;

private:
    using Tables = std::vector<std::unique_ptr<uint8_t[]>>;
    static void allocate(Tables& store, std::vector<uint8_t*>& ptrs, int count, size_t bytes);
    Tables opacityStore, fogStore, intensityStore;
    std::vector<uint8_t*> opacityPtrs, fogPtrs, intensityPtrs;
};

// nearest_colour for many look-ups in one palette (the table builders make thousands): the distinct colours,
// each under its first index, ordered by channel sum and searched outwards from the sum of the colour asked
// for. An entry whose sum differs by more than the best distance so far cannot be nearer, so the answer is
// nearest_colour's after a few steps. The palette's colours must not change while this is in use.
class ColourMatch {
public:
    explicit ColourMatch(const ibPalette& palette);
    uint8_t nearest(uint8_t r, uint8_t g, uint8_t b) const;

private:
    struct Entry {
        int sum;
        uint8_t r, g, b, index;
    };
    Entry entries_[256];
    int count_ = 0;
};

// Hands the palette's colours to the display device as the screen's palette.
void select_palette(const ibPalette& palette);
