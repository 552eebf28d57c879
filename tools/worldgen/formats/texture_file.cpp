// Texture files (.txr): TGA with a "LOFF" chunk list.
#include "tools/worldgen/formats/texture_file.h"

#include "tools/worldgen/formats/bytes.h"

namespace worldgen {

namespace {

constexpr uint8_t kTopRowFirst = 0x20;
constexpr int kIdLength = 12;  // "LOFF", the dword 4, the chunk-list offset

// Side 1 is refused because the mip levels start at half size and need one halving to reach 1 x 1.
// 64 passes (64 & 63 is 0), 96 fails (96 & 95 is 64).
bool square_power_of_two(int w, int h) { return w == h && w >= 2 && (w & (w - 1)) == 0; }

// Writes the 18 bytes that open a TGA; image type 1 is colour-mapped, 2 true colour. The id bytes
// must follow directly, then the colour map if there is one, then the pixels. Sides are cut to 16
// bits.
void tga_header(Bytes& out, uint8_t id_length, bool colour_mapped, int width, int height) {
    out.u8(id_length);
    out.u8(colour_mapped ? 1 : 0);
    out.u8(colour_mapped ? 1 : 2);
    out.u16(0);                       // first colour map entry
    out.u16(colour_mapped ? 256 : 0);  // colour map length
    out.u8(colour_mapped ? 24 : 0);
    out.u16(0);
    out.u16(0);
    out.u16(static_cast<uint16_t>(width));
    out.u16(static_cast<uint16_t>(height));
    out.u8(colour_mapped ? 8 : 16);
    out.u8(kTopRowFirst);
}

void colour_map(Bytes& out, const Palette& palette) {
    // TGA keeps map entries blue first. The header announces 256 of them, so a palette of another
    // length would shift where a reader finds the pixels.
    for (const Rgb& e : palette.colours()) {
        out.u8(e.b);
        out.u8(e.g);
        out.u8(e.r);
    }
}

void chunk(Bytes& out, const char (&tag)[5], const std::vector<uint8_t>& data) {
    out.tag(tag);
    // The stored size leaves out the padding that align4 adds after the data.
    out.u32(static_cast<uint32_t>(data.size()));
    out.append(data);
    out.align4();
}

// With `levels` null the result is a bare TGA without id or chunks. Otherwise the chunk-list
// offset is first written as 0 and patched once the aligned end of the pixels is known.
std::vector<uint8_t> plain_indexed(int width, int height, const std::vector<uint8_t>& indices, const Palette& palette,
                                   const std::vector<uint8_t>* levels, int first_level_side) {
    Bytes out;
    tga_header(out, levels ? kIdLength : 0, true, width, height);
    size_t offset_field = 0;
    if (levels) {
        out.tag("LOFF");
        out.u32(4);
        offset_field = out.size();
        out.u32(0);
    }
    colour_map(out, palette);
    out.append(indices);
    if (levels) {
        out.align4();
        out.patch_u32(offset_field, static_cast<uint32_t>(out.size()));
        Bytes lvmp;
        // Counts the four dwords that follow it plus the level bytes: a 4 x 4 picture has levels
        // of 4 and 1 bytes, so 16 + 5 = 21.
        lvmp.u32(static_cast<uint32_t>(16 + levels->size()));
        lvmp.u32(0);
        lvmp.u32(static_cast<uint32_t>(first_level_side));
        lvmp.u32(0);
        lvmp.u32(1);  // source bytes per pixel
        lvmp.append(*levels);
        chunk(out, "LVMP", lvmp.data());
        chunk(out, "ENDR", {});
    }
    return out.data();
}

}  // namespace

std::vector<uint8_t> texture_file_indices(int width, int height, const std::vector<uint8_t>& indices,
                                          const Palette& palette) {
    return plain_indexed(width, height, indices, palette, nullptr, 0);
}

std::vector<uint8_t> texture_file_8bit(const Picture& picture, const Palette& palette, bool dither, int last) {
    const std::vector<uint8_t> base = picture.indices(palette, dither, last);
    if (!square_power_of_two(picture.width(), picture.height()))
        return plain_indexed(picture.width(), picture.height(), base, palette, nullptr, 0);
    // Levels from half size down to 1 x 1, each filtered from the one above it in true colour.
    std::vector<uint8_t> levels;
    // The full-size picture is not among the levels, being the TGA's own pixels. A 64 x 64 picture
    // gives sides 32, 16, 8, 4, 2 and 1, together 1365 bytes, largest first.
    Picture level = picture.half();
    const int first_side = level.width();
    for (;;) {
        const std::vector<uint8_t> idx = level.indices(palette, dither, last);
        levels.insert(levels.end(), idx.begin(), idx.end());
        if (level.width() == 1) break;
        level = level.half();
    }
    return plain_indexed(picture.width(), picture.height(), base, palette, &levels, first_side);
}

std::vector<uint8_t> texture_file_16bit(const Picture& picture) {
    Bytes out;
    tga_header(out, kIdLength, false, picture.width(), picture.height());
    out.tag("LOFF");
    out.u32(4);
    const size_t offset_field = out.size();
    out.u32(0);
    for (uint16_t p : picture.pixels555()) out.u16(p);
    out.align4();
    out.patch_u32(offset_field, static_cast<uint32_t>(out.size()));
    Bytes pfrm;
    // Bit masks of red, green and blue within a 555 pixel, then an empty alpha mask.
    pfrm.u32(0x7C00);
    pfrm.u32(0x03E0);
    pfrm.u32(0x001F);
    pfrm.u32(0);
    chunk(out, "PFRM", pfrm.data());
    chunk(out, "ENDR", {});
    return out.data();
}

}  // namespace worldgen
