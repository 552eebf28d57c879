// 2D drawing throughput at 640 x 480 in 8-bit and 16-bit: clear, fill, image blit and mask blit (Mpixel/s).
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "display/device.h"
#include "display/draw2d.h"
#include "display/image.h"
#include "display/mask.h"
#include "display/mask_blit.h"
#include "display/palette.h"
#include "display/surface.h"

namespace {

constexpr int kW = 640, kH = 480;

// A screen, a surface with its palette (and its opacity tables for translucent drawing).
struct Scene {
    // The display parameters and texture format are set before the surface is made, and the
    // palette's ramp, base colours and table format before its opacity tables are built from it.
    // Only translucent scenes build those tables and switch the surface's draw mode.
    explicit Scene(int bpp, bool translucent = false)
    {
        display_device().screen565 = 1;
        set_display_params(kW, kH, bpp, 0, 1, 1);
        select_texture_format(bpp, -1);
        palette.set_grey_ramp();
        palette.set_base_colours();
        palette.tableFormat = bpp;
        if (translucent)
            palette.build_opacity_tables(4, 8);
        surface = std::make_unique<ibSurface>(kW, kH, bpp, 0);
        surface->set_palette(&palette);
        clear_surface(surface.get(), 0, 0);
        if (translucent) {
            surface->drawMode = kDrawTranslucent;
            surface->blend = 0.5f;
        }
    }
    // Declared before the surface, which is given its address, so the surface is destroyed first
    // and never outlives its palette.
    ibPalette palette;
    std::unique_ptr<ibSurface> surface;
};

void report(benchmark::State& state, int64_t pixelsPerIteration)
{
    // The counter holds the whole run's megapixels; kIsRate makes the library divide that by the
    // run's time.
    state.counters["Mpixel/s"] = benchmark::Counter(double(pixelsPerIteration) * double(state.iterations()) / 1e6,
                                                    benchmark::Counter::kIsRate);
}

void BM_Clear(benchmark::State& state)
{
    Scene scene(int(state.range(0)));
    int colour = 0;
    for (auto _ : state) {
        // Cycles through colours 0 to 7, so successive clears never repeat the value already on
        // the surface.
        clear_surface(scene.surface.get(), colour++ & 7, 0);
        benchmark::DoNotOptimize(scene.surface->page());
    }
    report(state, int64_t(kW) * kH);
}

void BM_FillRect(benchmark::State& state)
{
    Scene scene(int(state.range(0)), state.range(1) != 0);
    for (auto _ : state) {
        // The corners are counted as inclusive: columns 10 to 521 are 512 and rows 10 to 393 are
        // 384, the area reported below.
        fill_rect(scene.surface.get(), ibRect{10, 10, 10 + 511, 10 + 383}, 5, 0);
        benchmark::DoNotOptimize(scene.surface->page());
    }
    report(state, 512 * 384);
}

void BM_ImageBlit(benchmark::State& state)
{
    const int bpp = int(state.range(0));
    const bool translucent = state.range(1) != 0;
    Scene scene(bpp, translucent);
    // Translucent blits take 8-bit source indices on both pixel sizes.
    ibImage image(256, 256, translucent ? 1 : bpp);
    // Opaque bytes run through 0 to 255 by sevens, wrapping in uint8_t; translucent ones stay
    // within indices 0 to 7.
    for (int i = 0; i < 256 * 256 * image.bytesPerPixel; ++i)
        image.pixels[i] = uint8_t(translucent ? i % 8 : i * 7);
    for (auto _ : state) {
        // Images land at x 40 and 296, y 20 and 220, ending at 552 and 476, inside the surface.
        // The two rows overlap by 56 lines, and the report counts those pixels twice because they
        // are drawn twice.
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x)
                draw_image(scene.surface.get(), 40 + x * 256, 20 + y * 200, &image);
        benchmark::DoNotOptimize(scene.surface->page());
    }
    report(state, 4 * 256 * 256);
}

// A 128 x 128 disc: literal runs inside, transparent runs outside.
std::unique_ptr<ibMask> disc_mask(int pixelFormat)
{
    std::vector<uint8_t> data;
    const int size = 128, r = 60;
    for (int y = 0; y < size; ++y) {
        int dy = y - size / 2, half = 0;
        // Finds the largest half with half² + dy² <= 3600. The middle row (dy = 0) gives 60, so 4
        // transparent, 120 literal and 4 transparent pixels; where dy is 60 or more either way,
        // half stays 0 and the row is blank.
        while ((half + 1) * (half + 1) + dy * dy <= r * r)
            ++half;
        int left = size / 2 - half, lit = half * 2;
        // A transparent run is one byte, the high bit plus a length of at most 127, so longer gaps
        // are split; a zero length writes nothing.
        auto skip = [&](int n) {
            for (; n > 0; n -= 127)
                data.push_back(uint8_t(0x80 | (n > 127 ? 127 : n)));
        };
        skip(left);
        for (int n = lit; n > 0; n -= 127) {
            int run = n > 127 ? 127 : n;
            // A literal run's length byte keeps the high bit clear, which tells it from a skip;
            // run * pixelFormat data bytes must follow it.
            data.push_back(uint8_t(run));
            for (int i = 0; i < run * pixelFormat; ++i)
                data.push_back(uint8_t(1 + (i % 7)));
        }
        skip(size - left - lit);
    }
    auto mask = std::make_unique<ibMask>("disc.msk");
    mask->width = size;
    mask->height = size;
    mask->pixelFormat = pixelFormat;
    std::memcpy(mask->allocate_data(int32_t(data.size())), data.data(), data.size());
    mask->flags |= kMaskLoaded;
    return mask;
}

void BM_MaskBlit(benchmark::State& state)
{
    const int bpp = int(state.range(0));
    const bool clipped = state.range(1) != 0;
    Scene scene(bpp);
    auto mask = disc_mask(bpp);
    int64_t pixels = 0;
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
            pixels += (x - 64) * (x - 64) + (y - 64) * (y - 64) <= 60 * 60;
    for (auto _ : state) {
        for (int i = 0; i < 16; ++i) {
            // Clipped columns start at -64, 176, 416 and 656: the first is half off the left edge
            // and the last wholly beyond the 640 width.
            int x = clipped ? -64 + (i % 4) * 240 : 20 + (i % 4) * 150;
            int y = clipped ? -64 + (i / 4) * 160 : 10 + (i / 4) * 115;
            blit_mask(scene.surface.get(), x, y, mask.get(), 0);
        }
        benchmark::DoNotOptimize(scene.surface->page());
    }
    report(state, 16 * pixels);
}

}  // namespace

BENCHMARK(BM_Clear)->ArgName("bpp")->Arg(1)->Arg(2);
// Each Args pair is read back as range(0), the bytes per pixel, and range(1), the flag.
BENCHMARK(BM_FillRect)->ArgNames({"bpp", "translucent"})->Args({1, 0})->Args({2, 0})->Args({1, 1})->Args({2, 1});
BENCHMARK(BM_ImageBlit)->ArgNames({"bpp", "translucent"})->Args({1, 0})->Args({2, 0})->Args({1, 1})->Args({2, 1});
BENCHMARK(BM_MaskBlit)->ArgNames({"bpp", "clipped"})->Args({1, 0})->Args({2, 0})->Args({1, 1})->Args({2, 1});
