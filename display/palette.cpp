// Palettes: colour matching, the opacity, fog and intensity tables, fog lookups and colour edits.
#include "display/palette.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>

#include "display/device.h"
#include "display/pixel_format.h"
#include "display/raster_fill.h"

namespace {

// Builds and reads the lookup tables that let a software renderer blend, fog and darken colours
// without arithmetic per pixel. The allocators size the tables from tableFormat, the builders fill
// them from the current colours, and shade, fog_colour and the other lookups pick a table by
// level. Tables are not rebuilt when the colours, the format or the fog range change, so set those
// first and then build again. The fog range is one global shared by every palette, while tables
// and counts belong to each palette.
FogRange g_fog;

// Fills a 16-bit table indexed by 15-bit colour whose red, green and blue each map on their own:
// value(c, v) is the 0..255 level of channel c (0 red, 1 green, 2 blue) for the channel's 5 bits scaled
// to v = 0..248. As the pixel layouts pack each channel apart, every entry is the three packed parts combined.
template <typename Value>
void fill_by_channel(uint16_t* table, Value value)
{
    // Packing 32 levels for each channel takes 96 calls instead of three for each of the 32768
    // entries.
    uint32_t part[3][32];
    for (int k = 0; k < 32; ++k) {
        part[0][k] = pack_rgb16(value(0, k << 3), 0, 0);
        part[1][k] = pack_rgb16(0, value(1, k << 3), 0);
        part[2][k] = pack_rgb16(0, 0, value(2, k << 3));
    }
    // The index holds red in bits 10 to 14, green in 5 to 9 and blue in 0 to 4, so 0x7C00 takes
    // red part 31 and part 0 of the other two.
    for (int j = 0; j < 32768; ++j) table[j] = uint16_t(part[0][j >> 10] | part[1][(j >> 5) & 31] | part[2][j & 31]);
}

inline uint32_t rgb32(int r, int g, int b) { return (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b); }

// Turns a distance into its 16.16 reciprocal: 1 gives 65536 and 2000 gives 8388 >> 8 = 32. Larger
// results therefore mean nearer.
int32_t reciprocal(float distance)
{
    double r = 16777216.0 / double(distance);
    // Written as a negation so that NaN also becomes 0, like a negative distance.
    if (!(r >= 0.0))
        r = 0.0;
    // A distance of 0 divides to infinity, which must be capped because converting it to int32_t
    // is undefined.
    if (r > 2147483647.0)
        r = 2147483647.0;
    return int32_t(r) >> 8;
}

}  // namespace

FogRange& fog_range() { return g_fog; }

// Keeps the two reciprocals in step with the distances. Writing start or end through fog_range()
// leaves the old reciprocals in force, and those are what the lookups compare.
void set_fog_range(float start, float end, int colourIndex)
{
    g_fog.start = start;
    g_fog.end = end;
    g_fog.colourIndex = colourIndex;
    g_fog.fogNearInv = reciprocal(start);
    g_fog.fogFarInv = reciprocal(end);
}

ibPalette::ibPalette() = default;
ibPalette::~ibPalette() = default;

// Pointers handed out earlier by the table accessors dangle after this. tableFormat and
// fogColourIndex are kept.
void ibPalette::free_tables()
{
    opacityStore.clear();
    fogStore.clear();
    intensityStore.clear();
    opacityPtrs.clear();
    fogPtrs.clear();
    intensityPtrs.clear();
    blendSources = opacityCount = fogCount = intensityCount = 0;
}

uint8_t ibPalette::nearest_colour(uint8_t r, uint8_t g, uint8_t b) const
{
    int best = 0;
    int bestDistance = 1 << 30;
    for (int i = 0; i < 256; ++i) {
        int d = std::abs(colours[i][0] - r) + std::abs(colours[i][1] - g) + std::abs(colours[i][2] - b);
        // The distance is the sum of the three channel differences, at most 765. The strict
        // comparison keeps the lowest index among equally near colours.
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
            if (d == 0)
                break;
        }
    }
    return uint8_t(best);
}

ColourMatch::ColourMatch(const ibPalette& palette)
{
    Entry all[256];
    for (int i = 0; i < 256; ++i) {
        const uint8_t* c = palette.colours[i];
        all[i] = {c[0] + c[1] + c[2], c[0], c[1], c[2], uint8_t(i)};
    }
    auto key = [](const Entry& e) { return std::make_tuple(e.sum, e.r, e.g, e.b); };
    // Stable: of equal colours the first index comes first, and it alone is kept.
    std::stable_sort(all, all + 256, [&](const Entry& x, const Entry& y) { return key(x) < key(y); });
    // Equal colours are neighbours after the sort, so comparing with the last kept entry removes
    // all repeats.
    for (const Entry& e : all)
        if (count_ == 0 || key(entries_[count_ - 1]) != key(e)) entries_[count_++] = e;
}

uint8_t ColourMatch::nearest(uint8_t r, uint8_t g, uint8_t b) const
{
    const int sum = r + g + b;
    // The first entry whose sum is not below the one asked for; the search walks up from here and
    // down from the entry before it.
    int above = int(std::lower_bound(entries_, entries_ + count_, sum,
                                     [](const Entry& e, int s) { return e.sum < s; }) -
                    entries_);
    int below = above - 1;
    int best = 1 << 30;
    // Larger than any real index, so the first entry examined always replaces it.
    int bestIndex = 256;
    for (;;) {
        // A side ends at the first entry whose sum alone puts it beyond the best distance.
        const bool up = above < count_ && entries_[above].sum - sum <= best;
        const bool down = below >= 0 && sum - entries_[below].sum <= best;
        if (!up && !down) break;
        // Takes the side with the smaller sum gap, and the upper one when both are equal.
        const Entry& e = up && (!down || entries_[above].sum - sum <= sum - entries_[below].sum)
                             ? entries_[above++]
                             : entries_[below--];
        const int d = std::abs(e.r - r) + std::abs(e.g - g) + std::abs(e.b - b);
        // Entries arrive in order of sum, not index, so ties must be settled here to agree with
        // nearest_colour.
        if (d < best || (d == best && e.index < bestIndex)) {
            best = d;
            bestIndex = e.index;
        }
    }
    return uint8_t(bestIndex);
}

void ibPalette::allocate(Tables& store, std::vector<uint8_t*>& ptrs, int count, size_t bytes)
{
    store.clear();
    ptrs.clear();
    if (count <= 0 || bytes == 0)
        return;
    for (int i = 0; i < count; ++i) {
        // The trailing parentheses zero the table. Each table is its own heap block, so the raw
        // pointers stay valid while the store grows.
        store.emplace_back(new uint8_t[bytes]());
        ptrs.push_back(store.back().get());
    }
}

size_t ibPalette::opacity_table_bytes() const
{
    // The size depends on blendSources, which must be set first. With 16 sources a table takes
    // 4096 bytes in format 1 and 1 MB in format 2.
    size_t rows = size_t(std::clamp(blendSources, 0, 256));
    switch (tableFormat) {
    case 1: return rows * 256;
    case 2: return rows * 32768 * 2;
    default: return 0;
    }
}

size_t ibPalette::fog_table_bytes() const
{
    switch (tableFormat) {
    case 1: return 256;
    case 2: return 32768 * 2;
    case 4: return 256 * 4;
    default: return 0;
    }
}

size_t ibPalette::intensity_table_bytes() const { return fog_table_bytes(); }

void ibPalette::allocate_opacity_tables(int count, int sources)
{
    // Rows are source palette entries; more than 256 would name colours that do not exist.
    blendSources = std::clamp(sources, 0, 256);
    opacityCount = count;
    allocate(opacityStore, opacityPtrs, count, opacity_table_bytes());
    // A format without opacity tables allocates none, and the count must then say so.
    if (opacityPtrs.empty() && count > 0)
        opacityCount = 0;
}

void ibPalette::allocate_fog_tables(int count, int colourIndex)
{
    fogCount = count;
    fogColourIndex = colourIndex;
    allocate(fogStore, fogPtrs, count, fog_table_bytes());
    if (fogPtrs.empty() && count > 0)
        fogCount = 0;
}

void ibPalette::allocate_intensity_tables(int count)
{
    intensityCount = count;
    allocate(intensityStore, intensityPtrs, count, intensity_table_bytes());
    if (intensityPtrs.empty() && count > 0)
        intensityCount = 0;
}

uint8_t* ibPalette::opacity_table(int level) const
{
    return level >= 0 && level < int(opacityPtrs.size()) ? opacityPtrs[size_t(level)] : nullptr;
}

uint8_t* ibPalette::fog_table(int level) const
{
    return level >= 0 && level < int(fogPtrs.size()) ? fogPtrs[size_t(level)] : nullptr;
}

uint8_t* ibPalette::intensity_level(int level) const
{
    return level >= 0 && level < int(intensityPtrs.size()) ? intensityPtrs[size_t(level)] : nullptr;
}

void ibPalette::build_opacity_tables(int count, int sources)
{
    allocate_opacity_tables(count, sources);
    const ColourMatch match(*this);
    for (int i = 0; i < int(opacityPtrs.size()); ++i) {
        // The steps leave out both ends: a count of 3 gives 0.25, 0.5 and 0.75, so no table is
        // fully clear or fully opaque.
        float a = float(i + 1) / float(count + 1);
        float na = 1.0f - a;
        uint8_t* table = opacityPtrs[size_t(i)];
        for (int k = 0; k < blendSources; ++k) {
            const uint8_t* s = colours[k];
            if (tableFormat == 1) {
                // The row is the source colour and the column is the colour already behind it, so
                // an entry lies at source * 256 + destination.
                uint8_t* row = table + size_t(k) * 256;
                for (int j = 0; j < 256; ++j) {
                    const uint8_t* d = colours[j];
                    row[j] = match.nearest(uint8_t(a * s[0] + na * d[0]), uint8_t(a * s[1] + na * d[1]),
                                           uint8_t(a * s[2] + na * d[2]));
                }
            } else {
                // The offset counts 16-bit entries, not bytes: each source has its own block of
                // 32768, indexed by the 15-bit destination colour.
                fill_by_channel(reinterpret_cast<uint16_t*>(table) + size_t(k) * 32768,
                                [&](int c, int v) { return uint32_t(a * s[c] + na * v); });
            }
        }
    }
}

void ibPalette::build_fog_tables(int count, int colourIndex)
{
    allocate_fog_tables(count, colourIndex);
    const uint8_t* f = colours[colourIndex & 0xFF];
    const ColourMatch match(*this);
    for (int i = 0; i < int(fogPtrs.size()); ++i) {
        // Level 0 is free of fog and the last level stops short of full fog: a count of 4 gives 0,
        // 0.25, 0.5 and 0.75.
        float a = float(i) / float(count);
        float na = 1.0f - a;
        uint8_t* table = fogPtrs[size_t(i)];
        if (tableFormat == 2) {
            fill_by_channel(reinterpret_cast<uint16_t*>(table),
                            [&](int c, int v) { return uint32_t(a * f[c] + na * v); });
            continue;
        }
        for (int j = 0; j < 256; ++j) {
            const uint8_t* p = colours[j];
            int r = int(a * f[0] + na * p[0]), g = int(a * f[1] + na * p[1]), b = int(a * f[2] + na * p[2]);
            if (tableFormat == 1)
                table[j] = match.nearest(uint8_t(r), uint8_t(g), uint8_t(b));
            else
                reinterpret_cast<uint32_t*>(table)[j] = rgb32(r, g, b);
        }
    }
}

void ibPalette::build_intensity_tables(int count)
{
    allocate_intensity_tables(count);
    const ColourMatch match(*this);
    for (int i = 0; i < int(intensityPtrs.size()); ++i) {
        // Level 0 keeps full brightness and the last level keeps 1/count of it, not black: a count
        // of 4 gives 1, 0.75, 0.5 and 0.25.
        float s = 1.0f - float(i) / float(count);
        uint8_t* table = intensityPtrs[size_t(i)];
        if (tableFormat == 2) {
            fill_by_channel(reinterpret_cast<uint16_t*>(table), [&](int, int v) { return uint32_t(s * v); });
            continue;
        }
        for (int j = 0; j < 256; ++j) {
            const uint8_t* p = colours[j];
            int r = int(s * p[0]), g = int(s * p[1]), b = int(s * p[2]);
            if (tableFormat == 1)
                table[j] = match.nearest(uint8_t(r), uint8_t(g), uint8_t(b));
            else
                reinterpret_cast<uint32_t*>(table)[j] = rgb32(r, g, b);
        }
    }
}

namespace {

// An entry of a fog or intensity table: a palette index (format 1), a 16-bit
// pixel for a 15-bit colour (format 2) or a 32-bit pixel (format 4).
uint32_t table_entry(const uint8_t* table, int format, int colour)
{
    // The masks keep any colour value inside the table: 256 entries for palette indices, 32768 for
    // 15-bit colours.
    switch (format) {
    case 1: return table[colour & 0xFF];
    case 2: return reinterpret_cast<const uint16_t*>(table)[colour & 0x7FFF];
    default: return reinterpret_cast<const uint32_t*>(table)[colour & 0xFF];
    }
}

}  // namespace

uint32_t ibPalette::shade(int colour, uint8_t level) const
{
    // Scales 0..255 to the number of tables: with 32 of them, level 128 picks 16 and level 255
    // picks 31. Without tables the pointer is null and the colour comes back unshaded.
    const uint8_t* table = intensity_level(int(level) * intensityCount / 256);
    if (!table)
        return tableFormat == 2 ? uint32_t(colour & 0x7FFF) : pixel_value(colour);
    return table_entry(table, tableFormat, colour);
}

const uint8_t* ibPalette::intensity_table(int level) const
{
    // The level is an int here, so 256 or more lands at or past the count and gives null.
    return intensity_level(level * intensityCount / 256);
}

uint32_t ibPalette::fog_colour(int colour, uint32_t depth) const
{
    const FogRange& fr = g_fog;
    // Depth is compared as a reciprocal, so a greater z is nearer. Dropping 8 bits brings it to
    // the scale of the fog limits.
    int64_t z = int64_t(depth >> 8);
    if (z > fr.fogNearInv)
        return uint32_t(colour);
    if (z <= fr.fogFarInv)
        return uint32_t(fr.colourIndex);
    // Between the ends the level is the fog tables' own, as the textured runs pick it.
    const uint8_t* table = fog_table(fog_level(int32_t(depth), fr.fogNearInv, fr.fogFarInv, fogCount));
    if (!table)
        return uint32_t(colour);
    return table_entry(table, tableFormat, colour);
}

const uint8_t* ibPalette::fog_table_at(int32_t depth) const
{
    if (fogCount <= 0)
        return nullptr;
    return fog_table(fog_level(depth, g_fog.fogNearInv, g_fog.fogFarInv, fogCount));
}

uint32_t ibPalette::fog_word_at(int32_t depth) const
{
    const FogRange& fr = g_fog;
    int64_t z = depth >> 8;
    int64_t f;
    // Both ends are settled here, so fog_level is asked only for depths strictly between them.
    if (z >= fr.fogNearInv)
        f = 0;
    else if (z <= fr.fogFarInv)
        f = 255;
    else
        f = fog_level(depth, fr.fogNearInv, fr.fogFarInv, 255);
    // The top byte falls as fog grows, from 255 at or before the near limit to 0 at or beyond the
    // far one. A 32-bit fog pixel fills only the lower 24 bits, so the addition cannot carry into
    // it.
    return (uint32_t(255 - f) << 24) + pixel_value(fogColourIndex);
}

uint32_t ibPalette::pixel_value(int index) const
{
    // The mask wraps the index, so 256 reads entry 0.
    const uint8_t* c = colours[index & 0xFF];
    switch (tableFormat) {
    case 1: return uint32_t(index & 0xFF);
    case 2: return pack_rgb16(c[0], c[1], c[2]);
    default: return rgb32(c[0], c[1], c[2]);
    }
}

void ibPalette::set_base_colours()
{
    static const uint8_t base[8][3] = {{0, 0, 0},       {64, 64, 64}, {128, 128, 128}, {172, 172, 172},
                                       {255, 255, 255}, {255, 0, 0},  {0, 255, 0},     {0, 0, 255}};
    // Copies 24 bytes, the first eight entries; the rest of the palette stays as it was.
    std::memcpy(colours, base, sizeof base);
}

void ibPalette::set_grey_ramp()
{
    for (int i = 0; i < 256; ++i)
        colours[i][0] = colours[i][1] = colours[i][2] = uint8_t(i);
}

void ibPalette::copy_colours(const ibPalette& source) { std::memcpy(colours, source.colours, sizeof colours); }

namespace {

// Trims the range in place and returns false when nothing is left: 300 to 400 becomes 300 to 255.
bool clip_range(int& first, int& last)
{
    if (first < 0)
        first = 0;
    if (last > 255)
        last = 255;
    return first <= last;
}

}  // namespace

void ibPalette::blend_range(int first, int last, uint8_t r, uint8_t g, uint8_t b, int alpha)
{
    // An alpha outside 1..255 is refused, not clamped, and changes nothing.
    if (alpha < 1 || alpha > 255 || !clip_range(first, last))
        return;
    const int c[3] = {r, g, b};
    for (int i = first; i <= last; ++i)
        for (int ch = 0; ch < 3; ++ch)
            colours[i][ch] = uint8_t((c[ch] * alpha + colours[i][ch] * (255 - alpha)) >> 8);
}

void ibPalette::scale_range(int first, int last, float fr, float fg, float fb)
{
    if (!clip_range(first, last))
        return;
    const float f[3] = {fr, fg, fb};
    for (int i = first; i <= last; ++i)
        for (int ch = 0; ch < 3; ++ch) {
            float v = colours[i][ch] * f[ch];
            // Limits come before the narrowing, which would otherwise wrap: 200 scaled by 1.5 is
            // 300 and is stored as 255.
            colours[i][ch] = uint8_t(v >= 255.0f ? 255 : v <= 0.0f ? 0 : int(v));
        }
}

void ibPalette::contrast_range(int first, int last, float kr, float kg, float kb)
{
    if (!clip_range(first, last))
        return;
    const float k[3] = {kr, kg, kb};
    for (int i = first; i <= last; ++i)
        for (int ch = 0; ch < 3; ++ch) {
            // Measures the channel from mid-grey: 0 becomes -1, 128 becomes 0 and 255 about 0.992.
            double x = (colours[i][ch] - 128) / 128.0;
            double e = 1.0 / k[ch];
            // The sign is taken out first, as pow of a negative base with a fractional exponent is
            // NaN. A factor above 1 pushes values away from the middle: with 2, 192 goes from 0.5
            // to 0.707 and ends as 218.
            double y = x > 0 ? std::pow(x, e) : -std::pow(-x, e);
            double v = y * 128.0 + 128.0;
            // NaN fails both range comparisons, so it is caught by name before the conversion to
            // int, which would be undefined.
            colours[i][ch] = uint8_t(v >= 255.0 ? 255 : v <= 0.0 || std::isnan(v) ? 0 : int(v));
        }
}

void select_palette(const ibPalette& palette)
{
    palette_access_hook();
    set_palette_entries(palette.colours, 0, 256);
}
