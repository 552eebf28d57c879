// Texture files: TGA images with an optional chunk list of pixel format and mip levels.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "display/device.h"
#include "engine/diagnostics.h"
#include "scene/formats/chunk_list.h"
#include "scene/formats/data_file.h"
#include "scene/formats/readers.h"

namespace {

struct TgaHeader {
    uint8_t idLength, colourMapType, imageType;
    uint16_t firstEntry, mapLength;
    uint8_t entrySize;
    uint16_t width, height;
    uint8_t depth, descriptor;
};

bool read_tga_header(ByteReader& in, TgaHeader& h) {
    h.idLength = in.u8();
    h.colourMapType = in.u8();
    h.imageType = in.u8();
    h.firstEntry = in.u16();
    h.mapLength = in.u16();
    h.entrySize = in.u8();
    in.u16();
    in.u16();
    h.width = in.u16();
    h.height = in.u16();
    h.depth = in.u8();
    h.descriptor = in.u8();
    return !in.failed();
}

// A colour map holds at most 256 entries of 24 bits.
bool colour_map_fits(const TgaHeader& h) { return h.entrySize == 24 && h.mapLength <= 256; }

// Where the chunk list says the pixels' formats and levels are.
struct ChunkInfo {
    bool hasList = false;
    size_t listStart = 0;
    bool levelsChunk = false;   // "LVLS"
    bool mipChunk = false;      // "LVMP"
    size_t mipPixels = 0;       // position of the "LVMP" pixels
    size_t mipSizeField = 0;
    uint32_t mipSide = 0;
    uint32_t mipSourceBytes = 0;
};

// The "LVMP" chunk's head: the size field, the side of level 0 and the stored bytes per pixel.
bool read_mip_head(const ByteReader& list, const FileChunk& chunk, ChunkInfo& info) {
    ByteReader head = chunk.body(list);
    info.mipSizeField = head.u32();
    head.u32();
    info.mipSide = head.u32();
    head.u32();
    info.mipSourceBytes = head.u32();
    info.mipPixels = chunk.data + 20;
    return !head.failed();
}

int pixel_code_for_masks(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    if (r == 0x7C00 && g == 0x03E0 && b == 0x001F && a == 0) return 3;
    if (r == 0xF800 && g == 0x07E0 && b == 0x001F && a == 0) return 2;
    if (r == 0x0F00 && g == 0x00F0 && b == 0x000F && a == 0xF000) return 5;
    return 0;
}

// Walks the chunk list at `at`; every chunk must lie inside what was read. 0 on a bad list.
int walk_chunks(ibImage& image, ByteReader& in, size_t at, const uint8_t* mappedBase, ChunkInfo& info) {
    if (!in.seek(at)) return 0;
    for (;;) {
        FileChunk c;
        if (!read_chunk(in, c)) return 0;
        if (c.is("LVLS")) {
            if (mappedBase) internal_error("Mapped file can't be used");
            image.flags |= kImageLevels;
            info.levelsChunk = true;
        } else if (c.is("LVMP")) {
            image.flags |= kImageLevels;
            info.mipChunk = true;
            if (!read_mip_head(in, c, info)) return 0;
        } else if (c.is("PFRM")) {
            ByteReader chunk = c.body(in);
            const uint32_t r = chunk.u32(), g = chunk.u32(), b = chunk.u32(), a = chunk.u32();
            if (chunk.failed()) return 0;
            const int code = pixel_code_for_masks(r, g, b, a);
            if (!code) internal_error(image.name.c_str(), " - unsupported texture format");
            image.format = code;
        } else {
            return 1;  // "ENDR" or any other tag ends the list
        }
        if (c.next() > in.size()) return 1;
        in.seek(c.next());
    }
}

// Reads the image-ID field's chunk-list pointer; 0 on a bad pointer.
int read_chunk_pointer(ByteReader& in, size_t start, const TgaHeader& h, size_t& listAt, bool& has) {
    has = false;
    if (h.idLength < 4) return 1;
    char loff[4];
    in.bytes(loff, 4);
    if (in.failed() || std::memcmp(loff, "LOFF", 4) != 0) return 1;
    if (in.u32() != 4) return 0;
    const uint32_t offset = in.u32();
    if (in.failed()) return 0;
    listAt = start + offset;
    has = true;
    return 1;
}

uint16_t to555(const uint8_t rgb[3]) {
    return uint16_t((rgb[2] >> 3) | (rgb[1] >> 3) << 5 | (rgb[0] >> 3) << 10);
}
uint16_t to565(const uint8_t rgb[3]) {
    return uint16_t((rgb[2] >> 3) | (rgb[1] >> 2) << 5 | (rgb[0] >> 3) << 11);
}

// Every true-colour texel is stored blue first, whatever its source (colour map, 16- or 24-bit
// pixels, mip levels): a 32-bit texel then reads as the screen's x8r8g8b8 word. 16-bit words are
// stored low byte first.
void store_bgr(uint8_t* out, const uint8_t rgb[3]) {
    out[0] = rgb[2];
    out[1] = rgb[1];
    out[2] = rgb[0];
}
void store_word(uint8_t* out, uint16_t word) {
    out[0] = uint8_t(word);
    out[1] = uint8_t(word >> 8);
}

const uint8_t kBlack[3] = {0, 0, 0};

// The 16-bit layout that the textures take, when the file's own one is not among them (a 555
// file on a 565 screen, or the reverse); 0 when the texels can stay as they are.
int foreign_layout_target(int code) {
    const uint32_t offered = texture_format_mask();
    if (code == kFormat555 && !(offered & 0x4) && (offered & 0x2)) return kFormat565;
    if (code == kFormat565 && !(offered & 0x2) && (offered & 0x4)) return kFormat555;
    return 0;
}

// Repacks n 16-bit texels (low byte first) into the other layout; a 555 green's top bit fills the
// sixth green bit, so white stays white.
void repack16(uint8_t* texels, size_t n, int to) {
    for (size_t i = 0; i < n; ++i) {
        const uint32_t p = uint32_t(texels[2 * i]) | uint32_t(texels[2 * i + 1]) << 8;
        const uint32_t q = to == kFormat565 ? (p & 0x1F) | ((p & 0x7FE0) << 1) | ((p >> 4) & 0x20)
                                            : (p & 0x1F) | ((p >> 1) & 0x7FE0);
        store_word(texels + 2 * i, uint16_t(q));
    }
}

size_t level_bytes(const ibImage& image) {
    return size_t(image.width) * size_t(image.height) * size_t(image.bytesPerPixel) / 2;
}

// The bytes of the smaller levels that the drawing may read from an image's level data: level k
// of maxLevel holds (width >> k) x (height >> k) texels and starts where the quarters of the
// levels before it end (ibImage::smaller_level).
size_t mapped_level_bytes(const ibImage& image) {
    const size_t bpp = size_t(image.bytesPerPixel);
    size_t total = 0;
    size_t quarter = size_t(image.width) * size_t(image.height) * bpp / 4;
    for (int k = 1; k <= image.maxLevel; ++k, quarter /= 4)
        total += std::max(quarter, (size_t(image.width) >> k) * (size_t(image.height) >> k) * bpp);
    return total;
}

// One "LEVL" chunk: "DIMS" then "DATA". Levels that do not fit the level buffer fail the read.
int read_level(ibImage& image, ByteReader& level, int srcBytes) {
    const int dstBytes = image.bytesPerPixel;
    bool haveDims = false;
    uint32_t number = 0, w = 0, h = 0;
    while (level.remaining() >= 8) {
        FileChunk c;
        if (!read_chunk(level, c)) return 0;
        ByteReader chunk = c.body(level);
        if (c.is("DIMS")) {
            number = chunk.u32();
            w = chunk.u32();
            h = chunk.u32();
            if (chunk.failed()) return 0;
            haveDims = true;
        } else if (c.is("DATA")) {
            if (!haveDims) return 0;
            if (number < 1 || number > 16 || w > 65535 || h > 65535) return 0;
            // Level L - 1 holds 4wh pixels, L - 2 holds 16wh, ...
            uint64_t before = 0, factor = 4;
            for (uint32_t k = 1; k < number; ++k, factor *= 4) before += factor * w * h;
            const uint64_t pixels = uint64_t(w) * h;
            const uint64_t offset = before * uint64_t(dstBytes);
            if (offset + pixels * uint64_t(dstBytes) > level_bytes(image)) return 0;
            uint8_t* out = image.levels + offset;
            if ((srcBytes == 1 && dstBytes == 1) || (srcBytes == 2 && dstBytes == 2)) {
                if (!chunk.bytes(out, size_t(pixels) * size_t(srcBytes))) return 0;
            } else if (srcBytes == 1 && dstBytes == 4) {
                const uint8_t* src = chunk.view(size_t(pixels));
                if (!src) return 0;
                for (uint64_t i = 0; i < pixels; ++i) {
                    store_bgr(out + i * 4, image.palette ? image.palette->colours[src[i]] : kBlack);
                    out[i * 4 + 3] = 0;
                }
            }
        }
        level.seek(std::min(level.size(), c.next()));
    }
    return 1;
}

int read_levels_chunk(ibImage& image, ByteReader& list) {
    int srcBytes = 0;
    while (list.remaining() >= 8) {
        FileChunk c;
        if (!read_chunk(list, c)) return 0;
        ByteReader chunk = c.body(list);
        if (c.is("LVLH")) {
            chunk.u32();
            srcBytes = int(chunk.u32() / 8);
            if (chunk.failed()) return 0;
        } else if (c.is("LEVL")) {
            if (!srcBytes) return 0;
            if (!read_level(image, chunk, srcBytes)) return 0;
        }
        list.seek(std::min(list.size(), c.next()));
    }
    return 1;
}

int read_mip_block(ibImage& image, ByteReader& in, const ChunkInfo& info, const TgaHeader& h) {
    const size_t room = level_bytes(image);
    if (int(info.mipSourceBytes) == image.bytesPerPixel) {
        if (info.mipSizeField < 16) return 0;
        const size_t n = info.mipSizeField - 16;
        if (n > room || !in.seek(info.mipPixels)) return 0;
        return in.bytes(image.levels, n) ? 1 : 0;
    }
    if (info.mipSourceBytes != 1) return 0;
    uint64_t pixels = 0;
    for (uint64_t s = info.mipSide; s >= 1; s /= 2) {
        pixels += s * s;
        if (s == 1) break;
    }
    const int dst = image.bytesPerPixel;
    if (dst != 2 && dst != 4) return 0;
    if (pixels * uint64_t(dst) > room || !in.seek(info.mipPixels)) return 0;
    const uint8_t* src = in.view(size_t(pixels));
    if (!src) return 0;
    for (uint64_t i = 0; i < pixels; ++i) {
        const uint8_t index = src[i];
        if (index < h.firstEntry || uint32_t(index) > uint32_t(h.firstEntry) + h.mapLength - 1 || !h.mapLength)
            return 0;
        const uint8_t* rgb = image.palette ? image.palette->colours[index] : nullptr;
        if (!rgb) return 0;
        if (dst == 2) {
            store_word(image.levels + i * 2, to555(rgb));
        } else {
            store_bgr(image.levels + i * 4, rgb);
            image.levels[i * 4 + 3] = 0;
        }
    }
    return 1;
}

// Whether an image's stored texels (and levels) can be drawn as they lie in a mapped file.
bool in_place(const TgaHeader& h, const ChunkInfo& info, const ibImage& image, const uint8_t* pixels,
              const uint8_t* levels) {
    const int bytes = image.bytesPerPixel;
    const int stored = h.imageType == 1 && h.depth == 8 ? 1 : h.imageType == 2 ? h.depth / 8 : 0;
    if (stored != bytes || !(h.descriptor & 0x20)) return false;
    if (bytes == 2 && foreign_layout_target(image.format)) return false;
    const auto aligned = [bytes](const uint8_t* p) { return reinterpret_cast<uintptr_t>(p) % uintptr_t(bytes) == 0; };
    if (!aligned(pixels)) return false;
    if (image.flags & kImageLevels)
        return info.mipChunk && int(info.mipSourceBytes) == bytes && aligned(levels);
    return true;
}
}  // namespace

int txr_read_header(ibImage& image, ByteReader& in, const uint8_t* mappedBase) {
    const size_t start = in.pos();
    TgaHeader h;
    if (!read_tga_header(in, h)) return 0;
    const int bytes = texture_format();
    image.format = bytes == 1 ? 1 : bytes == 2 ? 3 : bytes == 3 ? (h.depth == 32 ? 7 : 6) : bytes == 4 ? 7 : 0;
    const size_t idEnd = start + 18 + h.idLength;
    ChunkInfo info;
    size_t listAt = 0;
    bool hasList = false;
    if (h.idLength && !read_chunk_pointer(in, start, h, listAt, hasList)) return 0;
    if (hasList && !walk_chunks(image, in, listAt, mappedBase, info)) return 0;
    if (!in.seek(idEnd)) return 0;
    if (h.colourMapType) {
        if (!colour_map_fits(h)) return 0;
        if (!image.palette) image.palette = std::make_unique<ibPalette>();
        for (uint32_t i = 0; i < h.mapLength; ++i) {
            const uint8_t b = in.u8(), g = in.u8(), r = in.u8();
            image.palette->colours[i][0] = r;
            image.palette->colours[i][1] = g;
            image.palette->colours[i][2] = b;
        }
        if (in.failed()) return 0;
    }
    image.width = h.width;
    image.height = h.height;
    image.bytesPerPixel = (bytes == 3 && (image.format == 7 || image.format == 5)) ? 4 : bytes;
    image.pixels = nullptr;
    image.levels = nullptr;
    image.maxLevel = 0;
    if (h.width == h.height) {
        for (uint32_t w = h.width; w > 1; w /= 2) ++image.maxLevel;
    }
    image.fileOffset = int32_t(18 + h.idLength + (h.colourMapType ? 3 * h.mapLength : 0));
    image.filePosition = int32_t(start);
    if (mappedBase) {
        // The texels are drawn where they lie only when they are already what the renderer reads:
        // the screen's texel size and 16-bit layout, top row first, on a texel boundary. Others
        // (a 16-bit file on a 32-bit screen, a 16-bit texel at an odd place in the file) are left
        // unattached, for the caller to read as the packed form reads them.
        if (!in_place(h, info, image, mappedBase + start + size_t(image.fileOffset), mappedBase + info.mipPixels))
            return 1;
        // Attached pixels must lie wholly inside the mapped file.
        const size_t pixelBytes = size_t(image.width) * image.height * image.bytesPerPixel;
        const size_t pixelsAt = start + size_t(image.fileOffset);
        if (pixelsAt > in.size() || pixelBytes > in.size() - pixelsAt) return 0;
        uint8_t* levels = nullptr;
        if (image.flags & kImageLevels) {
            // The levels read from there are those of a square image halved down to one pixel:
            // (s/2)^2 + (s/4)^2 + ... texels, about a third of the image (half of it would refuse
            // every texture whose levels close the file).
            if (!info.mipChunk || info.mipPixels > in.size() || mapped_level_bytes(image) > in.size() - info.mipPixels)
                return 0;
            levels = const_cast<uint8_t*>(mappedBase + info.mipPixels);
        }
        image.pixels = const_cast<uint8_t*>(mappedBase + pixelsAt);
        image.levels = levels;
        image.flags |= kImageMapped | kImageNotOwned;
    }
    return 1;
}

int txr_read_pixels(ibImage& image, ByteReader& in) {
    const size_t start = size_t(image.filePosition);
    if (!in.seek(start)) return 0;
    TgaHeader h;
    if (!read_tga_header(in, h)) return 0;
    // The header may have changed since it was first read (a deferred image): the buffers
    // were sized from the first reading, so a different size is a bad file.
    if (h.width != image.width || h.height != image.height || !image.pixels) return 0;
    size_t listAt = 0;
    bool hasList = false;
    if (h.idLength && !read_chunk_pointer(in, start, h, listAt, hasList)) return 0;
    if (h.colourMapType && !colour_map_fits(h)) return 0;
    if (hasList) {
        const bool haveLevelBuffer = image.levels != nullptr;
        image.flags &= ~uint32_t(kImageLevels);
        if (!in.seek(listAt)) return 0;
        for (;;) {
            FileChunk c;
            if (!read_chunk(in, c)) return 0;
            if (c.is("LVLS")) {
                if (!haveLevelBuffer) return 0;
                ByteReader list = c.body(in);
                if (!read_levels_chunk(image, list)) return 0;
                image.flags |= kImageLevels;
            } else if (c.is("LVMP")) {
                if (!haveLevelBuffer) return 0;
                image.flags |= kImageLevels;
                ChunkInfo info;
                if (!read_mip_head(in, c, info)) return 0;
                // The level pixels are read from inside the chunk only.
                ByteReader body(in.data(), c.data + c.size);
                if (!read_mip_block(image, body, info, h)) return 0;
            } else if (!c.is("PFRM")) {
                break;
            }
            if (c.next() > in.size()) break;
            in.seek(c.next());
        }
    }
    if (!in.seek(start + 18 + h.idLength)) return 0;
    if (h.colourMapType) {
        if (!in.skip(3u * h.mapLength)) return 0;
    }
    const int dst = image.bytesPerPixel;
    const size_t w = image.width, height = image.height;
    auto row_of = [&](size_t y) { return (h.descriptor & 0x20) ? y : height - 1 - y; };
    if (h.imageType == 1) {
        if (dst == 2) image.format = (texture_format_mask() & 0x4) ? 3 : 2;
        if (dst != 1 && dst != 2 && dst != 3 && dst != 4) return 0;
        const uint32_t last = uint32_t(h.firstEntry) + h.mapLength;  // one past the last entry
        for (size_t y = 0; y < height; ++y) {
            const uint8_t* src = in.view(w);
            if (!src) return 0;
            uint8_t* out = image.pixels + row_of(y) * w * size_t(dst);
            for (size_t x = 0; x < w; ++x) {
                const uint8_t index = src[x];
                if (index < h.firstEntry || index >= last) return 0;
                if (dst == 1) {
                    out[x] = index;
                    continue;
                }
                const uint8_t* rgb = image.palette ? image.palette->colours[index] : kBlack;
                if (dst == 2) {
                    store_word(out + x * 2, image.format == 3 ? to555(rgb) : to565(rgb));
                } else {
                    uint8_t* o = out + x * size_t(dst);
                    store_bgr(o, rgb);
                    if (dst == 4) o[3] = 0xFF;
                }
            }
        }
    } else if (h.imageType == 2) {
        if (h.depth == 16) {
            if (dst != 2 && dst != 3 && dst != 4) return 0;
            for (size_t y = 0; y < height; ++y) {
                const uint8_t* src = in.view(w * 2);
                if (!src) return 0;
                uint8_t* out = image.pixels + row_of(y) * w * size_t(dst);
                if (dst == 2) {
                    std::memcpy(out, src, w * 2);
                    continue;
                }
                for (size_t x = 0; x < w; ++x) {
                    const uint32_t p = uint32_t(src[x * 2]) | uint32_t(src[x * 2 + 1]) << 8;
                    uint8_t r, g, b, a = 0;
                    if (image.format == 2) {
                        r = uint8_t((p >> 8) & 0xF8), g = uint8_t((p >> 3) & 0xFC), b = uint8_t((p << 3) & 0xFF);
                    } else if (image.format == 5) {
                        r = uint8_t((p >> 4) & 0xF0), g = uint8_t(p & 0xF0), b = uint8_t((p & 0x0F) << 4);
                        a = uint8_t((p >> 8) & 0xF0);
                    } else {
                        r = uint8_t((p >> 7) & 0xF8), g = uint8_t((p >> 2) & 0xF8), b = uint8_t((p << 3) & 0xFF);
                    }
                    uint8_t* o = out + x * size_t(dst);
                    const uint8_t rgb[3] = {r, g, b};
                    store_bgr(o, rgb);
                    if (dst == 4) o[3] = a;
                }
            }
            if (dst != 2) image.format = dst == 4 ? 7 : 6;
        } else if (h.depth == 24) {
            if (dst != 3 && dst != 4) return 0;
            for (size_t y = 0; y < height; ++y) {
                const uint8_t* src = in.view(w * 3);
                if (!src) return 0;
                uint8_t* out = image.pixels + row_of(y) * w * size_t(dst);
                for (size_t x = 0; x < w; ++x) {
                    uint8_t* o = out + x * size_t(dst);
                    std::memcpy(o, src + x * 3, 3);
                    if (dst == 4) o[3] = 0;
                }
            }
        } else if (h.depth == 32) {
            if (dst != 4) return 0;
            for (size_t y = 0; y < height; ++y) {
                const uint8_t* src = in.view(w * 4);
                if (!src) return 0;
                std::memcpy(image.pixels + row_of(y) * w * 4, src, w * 4);
            }
        } else {
            return 0;
        }
    } else {
        return 0;
    }
    if (dst == 2 && h.imageType == 2) {
        // The software renderer writes texels straight into the page: they must be in its layout.
        if (const int to = foreign_layout_target(image.format)) {
            repack16(image.pixels, w * height, to);
            if ((image.flags & kImageLevels) && image.levels) repack16(image.levels, level_bytes(image) / 2, to);
            image.format = to;
        }
    }
    image.flags |= kImageLoaded;
    return 1;
}

std::unique_ptr<ibImage> txr_read(ByteReader& in, const char* name, uint32_t flags) {
    auto image = std::make_unique<ibImage>(name ? name : "");
    image->flags |= flags;
    if (!txr_read_header(*image, in, nullptr)) return nullptr;
    // Guard the allocation: the pixels must at least be present in the file.
    const uint64_t base = uint64_t(image->width) * uint64_t(image->height);
    if (base > in.size()) return nullptr;
    if (!image->allocate_pixels()) {
        resourceError() = 2;
        return nullptr;
    }
    if (!txr_read_pixels(*image, in)) return nullptr;
    return image;
}

std::unique_ptr<ibImage> txr_load(const char* name, uint32_t flags) {
    std::vector<uint8_t> bytes;
    if (!read_resource_file(name, bytes)) return nullptr;
    ByteReader in(bytes.data(), bytes.size());
    return txr_read(in, name, flags);
}

int txr_load_header(ibImage& image, const char* name) {
    std::vector<uint8_t> bytes;
    if (!read_resource_file(name, bytes)) return 0;
    ByteReader in(bytes.data(), bytes.size());
    return txr_read_header(image, in, nullptr);
}

int txr_load_pixels(ibImage& image, const char* name) {
    std::vector<uint8_t> bytes;
    if (!read_resource_file(name, bytes)) return 0;
    ByteReader in(bytes.data(), bytes.size());
    image.filePosition = 0;
    return txr_read_pixels(image, in);
}
