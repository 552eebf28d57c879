// Movies over the device's frame: a playing movie's picture shows at its placement when the device
// presents, upright and cut at the frame's edges, and the game's picture stays around it.
#include <vector>

#include "display/draw2d.h"
#include "display/pixel_format.h"
#include "display/surface.h"
#include "gl_fixture.h"
#include "platform/clock.h"
#include "platform/gl_context.h"
#include "platform/movie.h"
#include "platform/window.h"
#include "tools/worldgen/media/movie_file.h"
#include "tools/worldgen/formats/palette.h"

namespace {

uint32_t movie_rgb(int index)
{
    static const worldgen::Palette palette;
    const worldgen::Rgb c = palette[index];
    return uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
}

// One silent frame: the top half in one colour, the bottom half in another.
std::unique_ptr<platform::MoviePlayer> two_colour_movie(int width, int height, int top, int bottom)
{
    worldgen::Movie m;
    m.width = width;
    m.height = height;
    std::vector<uint8_t> frame(size_t(width) * size_t(height), uint8_t(bottom));
    std::fill(frame.begin(), frame.begin() + ptrdiff_t(width) * (height / 2), uint8_t(top));
    m.frames.push_back(frame);
    m.sound.assign(size_t(m.sample_rate / m.frames_per_second), 0);
    const std::vector<uint8_t> bytes = worldgen::movie_file(m, worldgen::Palette());
    std::string error;
    auto player = platform::MoviePlayer::open_memory(bytes.data(), bytes.size(), error);
    EXPECT_TRUE(player) << error;
    return player;
}

TEST_F(GlFixture, AMoviePlayingShowsOverTheDevicesFrame)
{
    platform::set_virtual_clock(0);
    open(320, 200);
    ASSERT_TRUE(on_device());
    ibSurface root(320, 200, 2, kSurfaceHardware | kSurfaceDepth);
    set_render_target(&root);
    const uint32_t game = pack_rgb16(200, 100, 48);
    fill_rect(&root, ibRect{0, 0, 319, 199}, int(game), 1);

    const int top = worldgen::pal::kRed, bottom = worldgen::pal::kRed + 3;
    auto movie = two_colour_movie(40, 20, top, bottom);
    ASSERT_TRUE(movie);
    movie->place(300, 10);  // hangs off the right edge
    movie->play(-1);
    device->present();
    const platform::FrameCopy& f = platform::last_frame();
    ASSERT_EQ(f.width, 320);
    ASSERT_EQ(f.height, 200);
    auto at = [&](int x, int y) { return f.rgb[size_t(y) * 320 + size_t(x)]; };
    const uint32_t gameRgb = at(0, 0);
    EXPECT_NE(gameRgb, movie_rgb(top));
    EXPECT_EQ(at(300, 10), movie_rgb(top));
    EXPECT_EQ(at(319, 19), movie_rgb(top));
    EXPECT_EQ(at(300, 20), movie_rgb(bottom));
    EXPECT_EQ(at(319, 29), movie_rgb(bottom));
    EXPECT_EQ(at(299, 10), gameRgb);
    EXPECT_EQ(at(300, 9), gameRgb);
    EXPECT_EQ(at(300, 30), gameRgb);

    // Gone with its player: the next frame the game draws is the game's alone.
    movie.reset();
    fill_rect(&root, ibRect{0, 0, 319, 199}, int(game), 1);
    device->present();
    EXPECT_EQ(platform::last_frame().rgb[size_t(15) * 320 + 310], gameRgb);
}

}  // namespace
