// The screenshot writer: a surface's current page as a TGA file.
#include <cstdio>
#include <cstring>
#include <vector>

#include "display/device.h"
#include "display/palette.h"
#include "display/surface.h"
#include "scene/formats/readers.h"

namespace {
void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
}  // namespace

int tga_write(const ibSurface& surface, FILE* file, const uint8_t (*shown)[3]) {
    if (!file) return 0;
    const int bpp = surface.bytesPerPixel;
    const bool colourMapped = bpp == 1;
    // Surfaces of 3 or 4 bytes are written as true colour of their own depth.
    std::vector<uint8_t> header;
    header.push_back(0);
    header.push_back(colourMapped ? 1 : 0);
    header.push_back(colourMapped ? 1 : 2);
    put16(header, 0);
    put16(header, colourMapped || bpp == 2 ? 256 : 0);
    header.push_back(colourMapped || bpp == 2 ? 24 : 0);
    put16(header, 0);
    put16(header, 0);
    put16(header, uint32_t(surface.width));
    put16(header, uint32_t(surface.height));
    header.push_back(uint8_t(bpp == 1 ? 8 : bpp * 8));
    // A 32-bit page's fourth byte is not drawn: the picture declares 8 alpha bits and writes them
    // opaque, or viewers show a blank picture.
    header.push_back(bpp == 4 ? 0x28 : 0x20);
    if (colourMapped) {
        const ibPalette* palette = surface.root_palette();
        const uint8_t (*colours)[3] = shown ? shown : palette ? palette->colours : nullptr;
        for (int i = 0; i < 256; ++i) {
            header.push_back(colours ? colours[i][2] : 0);
            header.push_back(colours ? colours[i][1] : 0);
            header.push_back(colours ? colours[i][0] : 0);
        }
    }
    if (std::fwrite(header.data(), 1, header.size(), file) != header.size()) return 0;

    const size_t rowBytes = size_t(surface.width) * size_t(bpp);
    int pitch = surface.pitch ? surface.pitch : int(rowBytes);
    const uint8_t* pixels = surface.page();
    bool locked = false;
    if (bpp == 2 && surface.is_hardware()) {
        pixels = lock_back_surface(&pitch);
        locked = pixels != nullptr;
    }
    if (!pixels) return 0;
    std::vector<uint8_t> row(rowBytes);
    // A 16-bit picture is 555; every 16-bit surface holds the screen's layout, the back buffer of
    // a 565 screen and the memory surfaces drawn for it alike.
    const bool convert565 = bpp == 2 && screen_image_format() == kFormat565;
    for (int y = 0; y < surface.height; ++y) {
        const uint8_t* src = pixels + size_t(y) * size_t(pitch);
        if (convert565) {
            for (int x = 0; x < surface.width; ++x) {
                const uint32_t p = uint32_t(src[x * 2]) | uint32_t(src[x * 2 + 1]) << 8;
                const uint32_t q = (p & 0x1F) | ((p >> 1) & 0x3E0) | ((p >> 1) & 0x7C00);
                row[size_t(x) * 2] = uint8_t(q);
                row[size_t(x) * 2 + 1] = uint8_t(q >> 8);
            }
            std::fwrite(row.data(), 1, rowBytes, file);
        } else if (bpp == 4) {
            for (size_t i = 0; i < rowBytes; i += 4) {
                std::memcpy(&row[i], src + i, 3);
                row[i + 3] = 0xFF;
            }
            std::fwrite(row.data(), 1, rowBytes, file);
        } else {
            std::fwrite(src, 1, rowBytes, file);
        }
    }
    if (locked) unlock_back_surface();
    return 1;
}
