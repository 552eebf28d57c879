// The standard triangle scenes drawn whole through the render context, compared with the frames
// the rasterizer drew before its speed work (by fingerprint): the same pixels in 8 and 16 bits,
// and the same again when drawn a second time.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "display/device.h"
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
        {"grid.soup", 2, "128175a9"},
        {"town.soup", 1, "8b65fd53"},
        {"town.soup", 2, "fcc818e9"},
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

}  // namespace
