// The OpenGL device: the mode check and its reasons, textures read back exactly, the texture memory
// count through reuse, resizing and closing, and the limits the device can be told to report.
#include <cstring>
#include <random>
#include <vector>

#include "display/draw2d.h"
#include "display/image.h"
#include "display/pixel_format.h"
#include "display/surface.h"
#include "gl_fixture.h"
#include "platform/gl_context.h"
#include "platform/gl_draw.h"

namespace {

// A square 16-bit image of the given format with levels, filled with a seeded pattern.
std::unique_ptr<ibImage> pattern_image(int side, int format, uint32_t seed, uint16_t mask = 0xFFFF)
{
    auto image = std::make_unique<ibImage>(side, side, 2);
    image->name = "pattern";
    image->format = format;
    image->flags |= kImageLevels;
    image->allocate_pixels();
    std::mt19937 random(seed);
    auto* p = reinterpret_cast<uint16_t*>(image->pixels);
    const size_t texels = size_t(image->data_size()) / 2;
    for (size_t i = 0; i < texels; ++i)
        p[i] = uint16_t(random() & mask);
    return image;
}

std::vector<uint16_t> read_back(const ibImage& image)
{
    std::vector<uint16_t> texels(size_t(image.texture->width) * size_t(image.texture->height));
    EXPECT_TRUE(platform::gl::read_texture(image.texture->id, texels.data()));
    return texels;
}

}  // namespace

TEST_F(GlFixture, ModeCheckGivesTheReasonItWarnsOf)
{
    struct Case {
        const char* what;
        int width, height, bpp;
        uint32_t flags;
        const char* limits;
        int ok, reason;
        const char* warning;
    };
    const Case cases[] = {
        {"16 bits in a window", 640, 480, 2, 0x1A00, nullptr, 1, 0, nullptr},
        {"full screen from the mode table", 800, 600, 2, 0x3E00, nullptr, 1, 0, nullptr},
        {"8 bits", 640, 480, 1, 0x1A00, nullptr, 0, 3, "can not find device"},
        {"32 bits", 640, 480, 4, 0x1A00, nullptr, 0, 3, "can not find device"},
        {"a full-screen size outside the table", 641, 480, 2, 0x3E00, nullptr, 0, 3, "can not find video mode"},
        {"too little texture memory", 640, 480, 2, 0x1A00, "texmem=1900000", 0, 5, "notexmem 1900000"},
        {"no 4444 textures", 640, 480, 2, 0x1A00, "formats=565+555", 0, 3, "can not find 565 or 4444 texture format"},
    };
    for (const Case& c : cases) {
        if (c.limits)
            setenv("HAULWAY_GL_LIMITS", c.limits, 1);
        else
            unsetenv("HAULWAY_GL_LIMITS");
        write_file("warn.log", "");
        int reason = -1;
        display_device().screen565 = display_device().texture565 = 0;  // a software 555 frame runs
        EXPECT_EQ(enumerate_directdraw(c.width, c.height, c.bpp, c.flags | 0x8000, &reason), c.ok) << c.what;
        EXPECT_EQ(reason, c.reason) << c.what;
        // Asking leaves the running layout: its pictures would show with red and green crossed.
        EXPECT_EQ(display_device().screen565, 0) << c.what;
        EXPECT_EQ(display_device().texture565, 0) << c.what;
        const std::string log = read_file("warn.log");
        if (c.warning)
            EXPECT_NE(log.find(c.warning), std::string::npos) << c.what << ": " << log;
        else
            EXPECT_EQ(log, "") << c.what;
    }
    // A second device number finds none: the OpenGL device is device 1.
    unsetenv("HAULWAY_GL_LIMITS");
    display_device().configuredDevice = 2;
    int reason = -1;
    EXPECT_EQ(enumerate_directdraw(640, 480, 2, 0x9A00, &reason), 0);
    EXPECT_EQ(reason, 3);
}

TEST_F(GlFixture, StartUpOpensTheDeviceOrFallsBackToEightBitSoftware)
{
    open();
    ASSERT_TRUE(on_device());
    EXPECT_EQ(display_driver_kind(), kDriverWindowed);
    EXPECT_EQ(display_device().textureMemoryKind, 2);
    EXPECT_EQ(screen_image_format(), kFormat565);
    EXPECT_EQ(texture_format_mask(), 0x16u);
    close_display();

    display_device() = DisplayDevice{};
    install_gl_device();
    setenv("HAULWAY_GL_LIMITS", "texmem=1900000", 1);
    open();
    EXPECT_FALSE(on_device());
    EXPECT_EQ(display_driver_kind(), kDriverSoftware);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    EXPECT_EQ(bpp, 1);
    EXPECT_EQ(mode & 0x1F00u, 0u);
}

TEST_F(GlFixture, TexturesReadBackAsUploaded)
{
    open();
    ASSERT_TRUE(on_device());
    struct Case {
        int format;
        uint16_t mask;  // 555 texels keep their unused top bit clear
    };
    for (const Case c : {Case{kFormat565, 0xFFFF}, Case{kFormat555, 0x7FFF}, Case{kFormat4444, 0xFFFF}}) {
        auto image = pattern_image(4, c.format, uint32_t(c.format));
        ASSERT_EQ(create_texture(*image, 0), 1) << c.format;
        ASSERT_NE(image->texture, nullptr);
        EXPECT_EQ(image->texture->level, 0);
        const std::vector<uint16_t> texels = read_back(*image);
        EXPECT_EQ(std::memcmp(texels.data(), image->pixels, 32), 0) << c.format;
    }
}

TEST_F(GlFixture, OversizedTextureStartsAtTheLargestLevelThatFits)
{
    setenv("HAULWAY_GL_LIMITS", "maxtex=64", 1);
    open();
    ASSERT_TRUE(on_device());
    auto image = pattern_image(256, kFormat565, 7);
    ASSERT_EQ(create_texture(*image, 0), 1);
    EXPECT_EQ(image->texture->level, 2);
    EXPECT_EQ(image->texture->width, 64);
    const std::vector<uint16_t> texels = read_back(*image);
    EXPECT_EQ(std::memcmp(texels.data(), image->level_pixels(2), texels.size() * 2), 0);
    // A picture without levels that is too large gets nothing.
    ibImage picture(100, 65, 2);
    picture.format = kFormat565;
    EXPECT_EQ(create_texture(picture, 0), 0);
}

TEST_F(GlFixture, TextureMemoryCountFollowsSurfacesMadeAndReleased)
{
    open();
    ASSERT_TRUE(on_device());
    const int32_t start = texture_memory_count();
    auto a = pattern_image(256, kFormat565, 1);
    ASSERT_EQ(create_texture(*a, 0), 1);
    EXPECT_EQ(texture_memory_count() - start, 256 * 256 * 2);
    const platform::gl::TextureId first = a->texture->id;
    // Released into the cache, the surface still counts; the next texture of its size reuses it.
    release_texture(*a);
    EXPECT_EQ(texture_memory_count() - start, 256 * 256 * 2);
    auto b = pattern_image(256, kFormat565, 2);
    ASSERT_EQ(create_texture(*b, 0), 1);
    EXPECT_EQ(b->texture->id, first);
    EXPECT_EQ(texture_memory_count() - start, 256 * 256 * 2);
    EXPECT_EQ(read_back(*b), std::vector<uint16_t>(reinterpret_cast<uint16_t*>(b->pixels),
                                                   reinterpret_cast<uint16_t*>(b->pixels) + 256 * 256));
    // A cached surface that does not fit is let go and leaves the count.
    release_texture(*b);
    auto c = pattern_image(128, kFormat565, 3);
    ASSERT_EQ(create_texture(*c, 0), 1);
    EXPECT_EQ(texture_memory_count() - start, 128 * 128 * 2);
    // Another layout of the same size does not take the cached surface either.
    release_texture(*c);
    auto d = pattern_image(128, kFormat4444, 4);
    ASSERT_EQ(create_texture(*d, 0), 1);
    EXPECT_EQ(texture_memory_count() - start, 128 * 128 * 2);

    // Closing the device takes its textures along; the image's restore path makes its own again.
    close_display();
    EXPECT_EQ(texture_memory_count(), start);
    EXPECT_NE(d->texture, nullptr);
    open();
    ASSERT_TRUE(on_device());
    EXPECT_EQ(device->texture_lost(*d), 1);
    EXPECT_EQ(restore_texture(*d), 1);
    EXPECT_EQ(device->texture_lost(*d), 0);
    EXPECT_EQ(texture_memory_count() - start, 128 * 128 * 2);
    EXPECT_EQ(read_back(*d), std::vector<uint16_t>(reinterpret_cast<uint16_t*>(d->pixels),
                                                   reinterpret_cast<uint16_t*>(d->pixels) + 128 * 128));
}

TEST_F(GlFixture, TextureMemoryLimitRefusesTexturesPastIt)
{
    setenv("HAULWAY_GL_LIMITS", "texmem=2200000", 1);
    open();
    ASSERT_TRUE(on_device());
    std::vector<std::unique_ptr<ibImage>> images;
    int made = 0;
    for (int i = 0; i < 10; ++i) {
        images.push_back(pattern_image(512, kFormat565, uint32_t(i)));
        made += create_texture(*images.back(), 0);
    }
    // 512 x 512 x 2 bytes each: four fit in 2.2 MB, the rest are refused with a warning.
    EXPECT_EQ(made, 4);
    EXPECT_NE(read_file("warn.log").find("no texture memory left"), std::string::npos);
}

TEST_F(GlFixture, FrameReadsBackInTheScreenLayout)
{
    open(320, 200);
    ASSERT_TRUE(on_device());
    ibSurface root(320, 200, 2, kSurfaceHardware | kSurfaceDepth);
    set_render_target(&root);
    const uint32_t pixel = pack_rgb16(200, 100, 50);
    fill_rect(&root, ibRect{10, 20, 29, 39}, int(pixel), 1);
    int pitch = 0;
    const uint8_t* frame = lock_back_surface(&pitch);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(pitch, 640);
    auto at = [&](int x, int y) {
        uint16_t v;
        std::memcpy(&v, frame + y * pitch + x * 2, 2);
        return v;
    };
    EXPECT_EQ(at(10, 20), pixel);
    EXPECT_EQ(at(29, 39), pixel);
    EXPECT_EQ(at(30, 39), 0);
    EXPECT_EQ(at(29, 40), 0);
    EXPECT_EQ(at(9, 20), 0);
    unlock_back_surface();
}

// What HAULWAY_GL_LIMITS says only lowers what the driver offers: a negative or unreadable number
// raises nothing (a negative texture memory would read as "no limit").
TEST(GlLimits, TheTextOnlyLowersWhatTheDriverOffers)
{
    namespace gl = platform::gl;
    struct Case {
        const char* text;
        long long texmem;
        int maxtex, units;
        uint32_t formats;
    };
    const uint32_t all = gl::format_565 | gl::format_555 | gl::format_4444;
    const Case cases[] = {
        {"texmem=1048576,maxtex=256,units=2,formats=565+4444", 1048576, 256, 2, gl::format_565 | gl::format_4444},
        {"texmem=-1", 64 << 20, 4096, 8, all},
        {"texmem=-99999999999999999999,maxtex=-5,units=-1", 64 << 20, 4096, 8, all},
        {"texmem=999999999999,maxtex=99999,units=9", 64 << 20, 4096, 8, all},
        {"texmem=0,formats=", 0, 4096, 8, 0},
        {",,=,maxtex,units=x", 64 << 20, 4096, 8, all},
    };
    for (const Case& c : cases) {
        gl::Limits l;
        l.freeTextureMemory = 64 << 20;
        l.maxTextureSize = 4096;
        l.textureUnits = 8;
        l.formats = all;
        gl::lower_limits(l, c.text);
        EXPECT_EQ(l.freeTextureMemory, c.texmem) << c.text;
        EXPECT_EQ(l.maxTextureSize, c.maxtex) << c.text;
        EXPECT_EQ(l.textureUnits, c.units) << c.text;
        EXPECT_EQ(l.formats, c.formats) << c.text;
    }
    // A driver that tells no texture memory keeps none told by a negative number.
    gl::Limits untold;
    untold.freeTextureMemory = -1;
    gl::lower_limits(untold, "texmem=-7");
    EXPECT_EQ(untold.freeTextureMemory, -1);
}
