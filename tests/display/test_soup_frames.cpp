// The standard triangle scenes drawn whole through the render context, compared with the frames
// the rasterizer drew before its speed work: by fingerprint (the same pixels in 8 and 16 bits, and
// the same again when drawn a second time), and sample by sample against stored frames within a
// shade step (HAULWAY_WRITE_SAMPLED_FRAMES=folder writes the samples of the frames drawn now).
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "display/device.h"
#include "display/pixel_format.h"
#include "display_fixture.h"
#include "soup_scene.h"

namespace {

class SoupFrames : public DisplayTest {
protected:
    void TearDown() override
    {
        renderOptions = savedOptions;
        DisplayTest::TearDown();
    }
    uint32_t savedOptions = renderOptions;
};

TEST_F(SoupFrames, DrawTheSamePixelsAsBefore)
{
    // A change meant to alter the pictures updates these, saying why in its own words.
    const struct {
        const char* file;
        int bytesPerPixel;
        const char* fingerprint;
    } cases[] = {
        {"grid.soup", 1, "70d10f71"},
        {"grid.soup", 2, "5fdad22e"},
        {"town.soup", 1, "8b65fd53"},
        {"town.soup", 2, "f1f68259"},
    };
    for (const auto& c : cases) {
        const std::string path = (std::filesystem::path(HAULWAY_SOURCE_DIR) / "../shared/bench" / c.file).string();
        soup::SoupFrame scene;
        ASSERT_TRUE(scene.load(path, 0, 0, c.bytesPerPixel)) << path;
        scene.draw();
        const std::string first = soup::frame_fingerprint(scene.frame->surface);
        EXPECT_EQ(first, c.fingerprint) << c.file << ", " << 8 * c.bytesPerPixel << "-bit";
        scene.draw();
        EXPECT_EQ(soup::frame_fingerprint(scene.frame->surface), first) << c.file << " drawn again";
    }
}

// Every fourth pixel of every fourth line of a frame, in the page's own bytes: small enough to keep
// beside the tests, dense enough that a change moving more than a few pixels per thousand shows.
constexpr int kSampleStep = 4;

std::string sampled_pixels(const ibSurface& s)
{
    std::string out;
    const auto bpp = static_cast<size_t>(s.bytesPerPixel);
    for (int y = kSampleStep / 2; y < s.height; y += kSampleStep)
        for (int x = kSampleStep / 2; x < s.width; x += kSampleStep)
            out.append(reinterpret_cast<const char*>(s.page() + static_cast<ptrdiff_t>(y) * s.pitch) + bpp * static_cast<size_t>(x), bpp);
    return out;
}

std::array<int, 3> sample_rgb(const std::string& samples, size_t i, int bpp, const ibPalette& pal)
{
    if (bpp == 1) {
        const uint8_t* c = pal.colours[static_cast<uint8_t>(samples[i])];
        return {c[0], c[1], c[2]};
    }
    uint16_t p;
    std::memcpy(&p, samples.data() + 2 * i, 2);
    return {static_cast<int>(red_of_pixel(p)), static_cast<int>(green_of_pixel(p)), static_cast<int>(blue_of_pixel(p))};
}

// The most a channel moves in one shade step: on 8-bit pages a step of the scenes' colour cube (51),
// on 16-bit pages two 5-bit steps (the intensity level, then the pixel's rounding). A sample further
// from its stored colour shows another surface or a wrong texel.
int shade_step(int bytesPerPixel) { return bytesPerPixel == 1 ? 51 : 16; }

TEST_F(SoupFrames, StayWithinAFewPixelsPerThousandOfTheStoredFrames)
{
    // The stored samples were drawn by the rasterizer before its rounding was allowed to change.
    // A faster way of drawing may move edge pixels and rounding by a shade step, no more: at most
    // three samples in a thousand further than a shade step from their stored colour.
    const struct {
        const char* file;
        int bytesPerPixel;
    } cases[] = {{"grid.soup", 1}, {"grid.soup", 2}, {"town.soup", 1}, {"town.soup", 2}};
    const char* write = std::getenv("HAULWAY_WRITE_SAMPLED_FRAMES");
    for (const auto& c : cases) {
        const std::string name = std::string(c.file).substr(0, 4) + "_" + std::to_string(8 * c.bytesPerPixel) + ".bin";
        const std::string path = (std::filesystem::path(HAULWAY_SOURCE_DIR) / "../shared/bench" / c.file).string();
        soup::SoupFrame scene;
        ASSERT_TRUE(scene.load(path, 0, 0, c.bytesPerPixel)) << path;
        scene.draw();
        const std::string drawn = sampled_pixels(scene.frame->surface);
        if (write) {
            const std::filesystem::path out = std::filesystem::path(write) / name;
            std::ofstream file(out, std::ios::binary);
            file << drawn;
            file.close();
            ASSERT_TRUE(file) << "could not write " << out;
            continue;
        }
        std::ifstream in(std::filesystem::path(HAULWAY_SOURCE_DIR) / "tests/display/frames" / name, std::ios::binary);
        const std::string stored{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        ASSERT_EQ(stored.size(), drawn.size()) << name;
        const size_t samples = drawn.size() / static_cast<size_t>(c.bytesPerPixel);
        size_t far = 0;
        for (size_t i = 0; i < samples; ++i) {
            const auto a = sample_rgb(drawn, i, c.bytesPerPixel, scene.frame->pal);
            const auto b = sample_rgb(stored, i, c.bytesPerPixel, scene.frame->pal);
            for (int k = 0; k < 3; ++k)
                if (std::abs(a[k] - b[k]) > shade_step(c.bytesPerPixel)) {
                    ++far;
                    break;
                }
        }
        EXPECT_LE(far * 1000, samples * 3) << c.file << ", " << 8 * c.bytesPerPixel << "-bit: " << far << " of "
                                           << samples << " samples beyond a shade step";
    }
}

}  // namespace
