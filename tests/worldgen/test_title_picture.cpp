// The title pictures: bitmap files the game's reader takes, one per language, showing the road scene.
#include <gtest/gtest.h>

#include "platform/bitmap.h"
#include "world_fixture.h"

using namespace worldgen_test;

namespace {

platform::Bitmap title(const char* name) {
    const std::vector<uint8_t> bytes = read_file(world() / name);
    platform::Bitmap picture;
    std::string error;
    EXPECT_TRUE(platform::read_bitmap(bytes.data(), bytes.size(), picture, error)) << name << ": " << error;
    return picture;
}

// The share of pixels in rows y0..y1 (fractions of the height) that pass the test.
template <typename Test>
double share(const platform::Bitmap& p, double y0, double y1, Test test) {
    int hits = 0, total = 0;
    for (int y = int(y0 * p.height); y < int(y1 * p.height); ++y)
        for (int x = 0; x < p.width; ++x, ++total) {
            const uint32_t c = p.rgb[size_t(y) * size_t(p.width) + size_t(x)];
            hits += test(int(c >> 16 & 255), int(c >> 8 & 255), int(c & 255)) ? 1 : 0;
        }
    return total ? double(hits) / total : 0.0;
}

}  // namespace

TEST(TitlePicture, EachLanguageHasItsPictureOfTheRoadScene) {
    const platform::Bitmap russian = title(worldgen::files::kTitleRussian);
    const platform::Bitmap english = title(worldgen::files::kTitleEnglish);
    for (const platform::Bitmap* p : {&russian, &english}) {
        EXPECT_EQ(p->width, 640);
        EXPECT_EQ(p->height, 400);
        // Sky at the top, fields and road below the horizon, the yellow name in between.
        EXPECT_GT(share(*p, 0.0, 0.08, [](int r, int, int b) { return b > r + 40; }), 0.95);
        EXPECT_GT(share(*p, 0.7, 1.0, [](int r, int g, int b) { return g >= b && g + 10 >= r; }), 0.9);
        EXPECT_GT(share(*p, 0.1, 0.3, [](int r, int g, int b) { return r > 200 && g > 160 && b < 100; }), 0.05);
    }
    // Only the line in the language's words differs.
    size_t differing = 0;
    for (size_t i = 0; i < russian.rgb.size(); ++i) differing += russian.rgb[i] != english.rgb[i];
    EXPECT_GT(differing, 1000u);
    EXPECT_LT(differing, russian.rgb.size() / 10);
}
