// 2D drawing on the OpenGL device against the same drawing on a 16-bit memory surface: fills,
// lines, a child's place, pictures, masks and text give the same pixels; translucent fills come close.
#include <cstdlib>
#include <cstring>

#include "display/draw2d.h"
#include "display/font.h"
#include "display/image.h"
#include "display/mask.h"
#include "display/mask_blit.h"
#include "display/pixel_format.h"
#include "display/text.h"
#include "gl_scene.h"

namespace {

class Gl2D : public GlScene {
protected:
    void SetUp() override
    {
        GlScene::SetUp();
        memory = std::make_unique<ibSurface>(kWidth, kHeight, 2, 0u);
        memory->set_palette(&palette);
        ASSERT_EQ(display_device().current16Layout, kFormat565);

        picture = std::make_unique<ibImage>(16, 8, 2);
        picture->format = kFormat565;
        auto* p = reinterpret_cast<uint16_t*>(picture->pixels);
        for (int i = 0; i < 16 * 8; ++i)
            p[i] = uint16_t(i * 517 + 3);

        mask = std::make_unique<ibMask>("m");
        mask->width = 16;
        mask->height = 4;
        mask->pixelFormat = 2;
        uint8_t* d = mask->allocate_data(4 * (1 + 1 + 10 + 1));
        for (int row = 0; row < 4; ++row) {
            *d++ = 0x83;  // three transparent
            *d++ = 0x05;  // five pixels
            for (int i = 0; i < 5; ++i) {
                const uint16_t v = uint16_t(0x07E0 + row * 3 + i);
                std::memcpy(d, &v, 2);
                d += 2;
            }
            *d++ = 0x88;  // eight transparent
        }
        mask->flags |= kMaskLoaded;

        font.first = 'A';
        font.last = 'B';
        font.cellWidth = 8;
        font.glyphHeight = 8;
        font.glyphBits = {0x18, 0x24, 0x42, 0x7E, 0x42, 0x42, 0x42, 0x00, 0x7C, 0x42, 0x42, 0x7C, 0x42, 0x42, 0x7C, 0x00};
    }
    void TearDown() override
    {
        free_font(font);
        mask.reset();
        picture.reset();
        memory.reset();
        GlScene::TearDown();
    }
    // The frame and the memory surface as 565 pixels.
    std::vector<uint16_t> device_pixels()
    {
        std::vector<uint16_t> out(size_t(kWidth) * kHeight);
        platform::gl::read_pixels16(0, 0, kWidth, kHeight, true, out.data(), kWidth * 2);
        return out;
    }
    std::vector<uint16_t> memory_pixels()
    {
        std::vector<uint16_t> out(size_t(kWidth) * kHeight);
        for (int y = 0; y < kHeight; ++y)
            std::memcpy(&out[size_t(y) * kWidth], memory->page() + y * memory->pitch, size_t(kWidth) * 2);
        return out;
    }

    std::unique_ptr<ibSurface> memory;
    std::unique_ptr<ibImage> picture;
    std::unique_ptr<ibMask> mask;
    ibFont font;
};

TEST_F(Gl2D, SolidDrawingGivesTheMemorySurfacesPixels)
{
    for (ibSurface* s : {memory.get(), root.get()}) {
        set_render_target(s);
        clear_surface(s, 4, 0);
        fill_rect(s, ibRect{-10, -10, 20, 15}, 5, 0);
        fill_rect(s, ibRect{150, 100, 200, 300}, 6, 0);
        fill_rect(s, ibRect{30, 5, 34, 9}, int(pack_rgb16(10, 200, 90)), 1);
        draw_hline(s, 50, 300, 10, 7, 0);
        draw_vline(s, 33, 5, 90, 7, 0);
        draw_line(s, 0, 0, 100, 37, 5, 0);
        draw_line(s, 150, 110, 20, 60, 6, 0);
        draw_line(s, 60, 118, 70, 2, 0, 0);
        draw_image(s, 70, 70, picture.get());
        draw_image(s, 150, 115, picture.get());  // cut at the edges
        blit_mask(s, 100, 10, mask.get(), 0);
        blit_mask(s, -5, 100, mask.get(), 0);
        draw_text(s, 5, 110, &font, "ABBA", 5);
        // A window inside: its fills and lines land at its place.
        ibSurface child;
        create_viewport(&child, s, ibRect{40, 30, 119, 89}, 0);
        set_render_target(&child);
        fill_rect(&child, ibRect{0, 0, 10, 10}, 7, 0);
        draw_line(&child, 0, 0, 79, 59, 5, 0);
        draw_line(&child, 79, 0, -20, 20, 6, 0);
    }
    const std::vector<uint16_t> want = memory_pixels(), got = device_pixels();
    int differing = 0;
    for (size_t i = 0; i < want.size(); ++i)
        if (want[i] != got[i] && differing++ < 10)
            ADD_FAILURE() << "pixel " << i % kWidth << "," << i / kWidth << ": " << want[i] << " in memory, " << got[i]
                          << " on the device";
    EXPECT_EQ(differing, 0);
}

TEST_F(Gl2D, TranslucentFillsComeClose)
{
    palette.build_opacity_tables(8, 256);
    for (ibSurface* s : {memory.get(), root.get()}) {
        set_render_target(s);
        clear_surface(s, 4, 0);
        fill_rect(s, ibRect{0, 0, 79, 119}, 7, 0);
        s->set_draw_mode(kDrawTranslucent);
        s->blend = 0.5f;
        fill_rect(s, ibRect{40, 20, 119, 99}, 5, 0);
        s->set_draw_mode(kDrawSolid);
    }
    const std::vector<uint16_t> want = memory_pixels(), got = device_pixels();
    for (auto [x, y] : {std::pair{60, 60}, std::pair{100, 60}, std::pair{20, 60}, std::pair{100, 110}}) {
        const uint16_t a = want[size_t(y) * kWidth + x], b = got[size_t(y) * kWidth + x];
        EXPECT_NEAR(a >> 11, b >> 11, 4) << x << "," << y;
        EXPECT_NEAR((a >> 5) & 63, (b >> 5) & 63, 8) << x << "," << y;
        EXPECT_NEAR(a & 31, b & 31, 4) << x << "," << y;
    }
}

// The translucent draw mode mixes a picture's texels over the frame by the surface's opacity, as a
// 32-bit memory surface mixes them (it has no tables to quantise the mix): none at 0, solid at 1 and
// in the solid mode. Masks are compared with the memory surface's masks; the picture, which memory
// surfaces of 32 bits do not mix, with the same picture coded as a mask.
TEST_F(Gl2D, TranslucentPicturesMixByTheOpacity)
{
    // Every row of the picture as one literal run of its 16 pixels.
    ibMask asMask("p");
    asMask.width = 16;
    asMask.height = 8;
    asMask.pixelFormat = 2;
    uint8_t* d = asMask.allocate_data(8 * (1 + 32));
    for (int row = 0; row < 8; ++row) {
        *d++ = 16;
        std::memcpy(d, picture->pixels + row * 32, 32);
        d += 32;
    }
    asMask.flags |= kMaskLoaded;

    ibSurface memory32(kWidth, kHeight, 4, 0u);
    memory32.set_palette(&palette);
    const uint16_t background = 0xA24A;        // 565: 20, 18, 10
    const uint32_t background32 = 0xA04850u;  // the same as the device fills it
    struct Case {
        int mode;
        float blend;
    };
    for (const Case k : {Case{kDrawTranslucent, 0.0f}, Case{kDrawTranslucent, 0.5f}, Case{kDrawTranslucent, 0.25f},
                         Case{kDrawTranslucent, 1.0f}, Case{kDrawSolid, 0.5f}}) {
        SCOPED_TRACE(testing::Message() << "mode " << k.mode << ", opacity " << k.blend);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                std::memcpy(memory32.page() + y * memory32.pitch + x * 4, &background32, 4);
        set_render_target(root.get());
        fill_rect(root.get(), ibRect{0, 0, kWidth - 1, kHeight - 1}, background, 1);
        for (ibSurface* s : {&memory32, root.get()}) {
            set_render_target(s);
            s->set_draw_mode(k.mode);
            s->blend = k.blend;
            blit_mask(s, 30, 40, mask.get(), 0);
            blit_mask(s, -5, 100, mask.get(), 0);  // cut at the left edge
            if (s == root.get())
                draw_image(s, 70, 70, picture.get());
            else
                blit_mask(s, 70, 70, &asMask, 0);
            s->set_draw_mode(kDrawSolid);
            s->blend = 1.0f;
        }
        const std::vector<uint32_t> got = frame();
        int differing = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                uint32_t want;
                std::memcpy(&want, memory32.page() + y * memory32.pitch + x * 4, 4);
                const uint32_t have = at(got, x, y);
                bool near = true;
                for (int shift : {0, 8, 16})
                    near = near && std::abs(int((want >> shift) & 0xFF) - int((have >> shift) & 0xFF)) <= 3;
                if (!near && differing++ < 5)
                    ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << want << " in memory, " << have
                                  << " on the device";
            }
        EXPECT_EQ(differing, 0);
    }
}

}  // namespace
