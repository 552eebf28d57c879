// Fuzzes the mask blits: coded rows checked, then drawn clipped in every draw mode onto small memory surfaces.
#include <cstring>
#include <memory>
#include <vector>

#include "display/device.h"
#include "display/mask.h"
#include "display/mask_blit.h"
#include "display/palette.h"
#include "display/render_context.h"
#include "display/surface.h"
#include "fuzz/fuzz_common.h"

namespace {

constexpr int kWidth = 24, kHeight = 16;
constexpr size_t kHeader = 7;

// Palettes with tables for each surface size, built once: the 16-bit tables take a while.
struct Palettes {
    ibPalette eight, sixteen, wide;
    Palettes() {
        for (ibPalette* p : {&eight, &sixteen, &wide}) {
            p->set_grey_ramp();
            p->set_base_colours();
        }
        eight.build_opacity_tables(4, 16);
        sixteen.tableFormat = 2;
        sixteen.build_opacity_tables(2, 8);
        wide.tableFormat = 4;
    }
    ibPalette& of(int bytesPerPixel) { return bytesPerPixel == 1 ? eight : bytesPerPixel == 2 ? sixteen : wide; }
};

// The header's bytes, as the game's callers would set a surface up before a blit.
struct Setup {
    int bytesPerPixel, drawMode, pixelFormat, x, y, width, height, depth;
    bool depthBuffer, convert, palette;
    float blend;
    uint8_t tint;
};

Setup setup_of(const uint8_t* h) {
    static const int kBytes[4] = {1, 2, 4, 1};
    static const int kModes[4] = {kDrawSolid, kDrawTranslucent, kDrawCoverage, kDrawDisplace};
    static const float kBlends[8] = {0.0f, 0.1f, 0.25f, 0.5f, 0.75f, 0.99f, 1.0f, 1.5f};
    Setup s;
    s.bytesPerPixel = kBytes[h[0] & 3];
    s.depthBuffer = h[0] & 4;
    s.drawMode = kModes[(h[0] >> 3) & 3];
    s.pixelFormat = (h[0] & 0x20) ? 2 : 1;
    s.convert = h[0] & 0x40;
    s.palette = !(h[0] & 0x80);
    s.x = int8_t(h[1]) / 4;
    s.y = int8_t(h[2]) / 4;
    s.width = h[3];
    s.height = h[4] & 63;
    s.blend = kBlends[h[5] & 7];
    s.tint = uint8_t(h[5] >> 3);
    s.depth = int(h[6]) << 9;
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kHeader) return 0;
    static Palettes palettes;
    const Setup set = setup_of(data);
    const uint8_t* rows = data + kHeader;
    const size_t bytes = size - kHeader;
    const uint32_t savedOptions = renderOptions;
    fuzz::run([&] {
        // The mask owns an exact copy, so that any read past the coded rows is caught.
        ibMask mask("fuzz.msk");
        mask.width = set.width;
        mask.height = set.height;
        mask.pixelFormat = set.pixelFormat;
        if (bytes) std::memcpy(mask.allocate_data(int32_t(bytes)), rows, bytes);
        mask.flags |= kMaskLoaded;
        const bool sound = mask.check_coding();
        // A mask without data has nothing to check and is never drawn.
        FUZZ_EXPECT(sound == (bytes > 0 && mask_coding_sound(rows, bytes, set.width, set.height, set.pixelFormat)));

        ibSurface surface(kWidth, kHeight, set.bytesPerPixel, set.depthBuffer ? kSurfaceDepth : 0u);
        std::memset(surface.page(), 0x5A, size_t(surface.pitch) * kHeight);
        if (surface.depthBuffer)
            for (int i = 0; i < kWidth * kHeight; ++i) surface.depthBuffer[i] = uint16_t(i * 97);
        ibPalette& palette = palettes.of(set.bytesPerPixel);
        if (set.palette) surface.set_palette(&palette);
        surface.drawMode = set.drawMode;
        surface.blend = set.blend;
        surface.tint = set.tint;
        renderOptions = set.depthBuffer ? kRenderDepth : 0u;

        if (sound && set.convert && set.bytesPerPixel == 2) {
            select_texture_format(2, 0);
            mask.convert_to_screen_format(palette);
            select_texture_format(1, 0);
            FUZZ_EXPECT(mask.check_coding());
        }
        // The unclipped path promises nothing outside the surface: only sound 8-bit masks wholly inside.
        if (mask.check_coding() && set.bytesPerPixel == 1 && mask.pixelFormat == 1 && set.x >= 0 && set.y >= 0 &&
            set.x + mask.width <= kWidth && set.y + mask.height <= kHeight)
            blit_mask_fast8(&surface, set.x, set.y, &mask);
        // A mask with pixels is drawn when sound and ends in the fatal error naming it when not.
        const bool drawn = fuzz::survives([&] { blit_mask(&surface, set.x, set.y, &mask, set.depth); });
        FUZZ_EXPECT(drawn == (sound || !mask.pixels));
        if (!drawn) return;
        blit_mask(&surface, set.x - kWidth / 2, set.y + kHeight / 2, &mask, set.depth);
    });
    renderOptions = savedOptions;
    select_texture_format(1, 0);
    return 0;
}
