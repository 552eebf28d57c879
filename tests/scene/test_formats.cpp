// The resource file readers: palettes, textures, masks, waves and fonts, good and bad files.
#include <cstring>
#include <vector>

#include "display/device.h"
#include "display/surface.h"
#include "scene/formats/data_file.h"
#include "scene/formats/readers.h"
#include "tests/scene/scene_test.h"

using namespace fixture;

namespace {

// Builds small resource files in memory, passes them to the readers and checks the decoded fields,
// or a null result for a damaged file. A second group of tests draws on surfaces and reads the
// written screenshot back. What a reader produces depends on global state: the selected texture
// format, the data prefix and the display device. SetUp therefore fixes the first two and clears
// the resource error, and tests that alter the display device save it and put it back. Readers are
// consumed by reading, so repeated reads use new ones.
class FormatTest : public SceneTest {
protected:
    void SetUp() override {
        // The base class must run first: it moves into a temporary folder, where files written by
        // these tests then land.
        SceneTest::SetUp();
        select_texture_format(1, 0);
        set_data_prefix("");
        resourceError() = 0;
    }
    void TearDown() override {
        select_texture_format(1, 0);
        SceneTest::TearDown();
    }
};

// Values cycle through 0 to 3, so the pixels stay inside even the four-entry colour maps used
// below.
std::vector<uint8_t> ramp(size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = uint8_t(i % 4);
    return v;
}

// The bytes of the surface's screenshot.
std::vector<uint8_t> screenshot_of(const ibSurface& surface) {
    std::vector<uint8_t> bytes;
    FILE* f = std::fopen("shot.tga", "wb");
    EXPECT_NE(f, nullptr);
    if (!f) return bytes;
    EXPECT_EQ(tga_write(surface, f), 1);
    // Closing flushes the buffered bytes; the file is read back by name on the next line and could
    // be short without it.
    std::fclose(f);
    EXPECT_TRUE(read_data_file("shot.tga", bytes, false));
    return bytes;
}

// The chunk list of a texture whose 16-bit pixels are 565.
Bytes pixel_format_565() {
    Bytes masks;
    // The masks give red the top 5 bits, green the middle 6 and blue the low 5, with no alpha.
    masks.u32(0xF800).u32(0x07E0).u32(0x001F).u32(0);
    Bytes chunks;
    chunk(chunks, "PFRM", masks);
    chunks.tag("ENDR").u32(0);
    return chunks;
}

}  // namespace

TEST_F(FormatTest, PaletteChunksAndBuiltTables) {
    Bytes file = palette_file(2);
    // An unknown chunk of 5 bytes is skipped with its padding.
    Bytes extra;
    chunk(extra, "XTRA", Bytes().u8(1).u8(2).u8(3).u8(4).u8(5));
    file.raw(extra);
    // The word at offset 4 counts the bytes after the 8-byte head. Unless it is raised, the
    // appended chunk would lie beyond the declared length and the skipping would go untested.
    file.put_u32(4, uint32_t(file.size() - 8));
    ByteReader in = reader_of(file);
    auto palette = palette_read(in);
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(palette->colours[1][0], 1);
    EXPECT_EQ(palette->colours[1][1], 254);
    // The file holds two colours, so entry 2 is the first one it leaves untouched and must read as
    // 0.
    EXPECT_EQ(palette->colours[2][0], 0);
    // The file has no table chunks, so palette_read builds the tables itself: one opacity table
    // and 32 each for fog and intensity. For the two-byte format below, fog and intensity have 8.
    EXPECT_EQ(palette->opacityCount, 1);
    EXPECT_EQ(palette->fogCount, 32);
    EXPECT_EQ(palette->intensityCount, 32);

    // The first step alone builds nothing: what the file lacked is only noted.
    ByteReader chunks = reader_of(file);
    PaletteTablesRead read;
    auto bare = palette_read_chunks(chunks, read);
    ASSERT_NE(bare, nullptr);
    EXPECT_FALSE(read.opacity || read.fog || read.intensity);
    EXPECT_EQ(bare->opacityCount + bare->fogCount + bare->intensityCount, 0);
    EXPECT_EQ(bare->colours[1][1], 254);

    select_texture_format(2, 0);
    ByteReader again = reader_of(file);
    auto wide = palette_read(again);
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide->tableFormat, 2);
    EXPECT_EQ(wide->fogCount, 8);
    EXPECT_EQ(wide->intensityCount, 8);
}

// Seven bytes make two whole colours and one byte over. Entry 1 ends with 10 + 5 = 15, and the
// loose 16 must not become the red of entry 2.
TEST_F(FormatTest, PaletteColourChunkOfSevenBytes) {
    Bytes palt;
    for (int i = 0; i < 7; ++i) palt.u8(uint8_t(10 + i));
    Bytes body;
    chunk(body, "PALT", palt);
    Bytes f = palette_of(body);
    ByteReader in = reader_of(f);
    auto palette = palette_read(in);
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(palette->colours[1][2], 15);
    EXPECT_EQ(palette->colours[2][0], 0);
}

TEST_F(FormatTest, PaletteFaults) {
    struct Case {
        const char* what;
        Bytes file;
    };
    std::vector<Case> cases;
    {
        Bytes f = palette_file(4);
        f.data[2] = 'X';
        cases.push_back({"wrong magic", f});
    }
    {
        Bytes f = palette_file(4);
        f.put_u32(4, 1000);
        cases.push_back({"declared length beyond the file", f});
    }
    {
        Bytes body;
        body.tag("PALT").u32(900).u8(1);
        cases.push_back({"chunk longer than the file", palette_of(body)});
    }
    {
        // The declared length ends inside the next chunk's head; the bytes after it must not be read as one.
        Bytes palt;
        palt.u8(1).u8(2).u8(3);
        Bytes body;
        chunk(body, "PALT", palt);
        Bytes f = palette_of(body);
        // The padded chunk takes 12 bytes, so the declared length is 14 and leaves 2 bytes where a
        // chunk head needs 8. The head appended next is complete in the file, so checking against
        // the file's end alone would accept it.
        f.put_u32(4, uint32_t(body.size() + 2));
        f.str("PALT").u32(0x10000).u32(0);
        cases.push_back({"chunk head past the declared length", f});
    }
    {
        Bytes opac;
        // The chunk is 12 bytes long yet announces 100000 tables, so the count has to be checked
        // against the chunk before being used.
        opac.u32(100000).u32(5).u32(0);
        Bytes body;
        chunk(body, "OPAC", opac);
        cases.push_back({"table count beyond the chunk", palette_of(body)});
    }
    for (auto& c : cases) {
        ByteReader in = reader_of(c.file);
        EXPECT_EQ(palette_read(in), nullptr) << c.what;
    }
    EXPECT_EQ(palette_load("absent.plm"), nullptr);
    EXPECT_EQ(resourceError(), 1);
}

TEST_F(FormatTest, TextureHeaderAndPixels) {
    // A colour-mapped 4 x 4 texture, bottom row first.
    std::vector<uint8_t> pixels = ramp(16);
    // Marks the first pixel in the file. Descriptor 0 means bottom row first, so it ends up at the
    // start of the last row, at 3 * 4 = 12.
    pixels[0] = 3;
    Bytes file = tga(4, 4, 1, 8, 4, pixels, nullptr, 0);
    ByteReader in = reader_of(file);
    auto image = txr_read(in, "t.txr", 0);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 4);
    EXPECT_EQ(image->maxLevel, 2);
    EXPECT_EQ(image->format, 1);
    // The pixels start after the 18-byte header and four colour-map entries of 3 bytes, at 30.
    // Entry i is blue i, green 2i, red 3i, which makes the red of entry 2 equal 6.
    EXPECT_EQ(image->fileOffset, 18 + 12);
    EXPECT_EQ(image->pixels[12], 3);  // the file's first row is the bottom row
    EXPECT_EQ(image->palette->colours[2][0], 6);  // red of entry 2

    select_texture_format(4, 0);
    ByteReader again = reader_of(file);
    auto wide = txr_read(again, "t.txr", 0);
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide->bytesPerPixel, 4);
    EXPECT_EQ(wide->pixels[12 * 4 + 2], 9);  // blue, green, red: red of entry 3 is third
    EXPECT_EQ(wide->pixels[12 * 4 + 3], 0xFF);
}

TEST_F(FormatTest, EveryTrueColourSourceGivesTheScreenWord) {
    // Red 24, green 16, blue 8 (colour-map entry 8 of the fixture) from every kind of source: a
    // 32-bit texel must read as the screen's 0x00RRGGBB word, whatever the file held.
    const Bytes chunks565 = pixel_format_565();
    // As 555 the colour is 3, 2, 1, so 3 << 10 | 2 << 5 | 1 = 0x0C41, stored low byte first. As
    // 565 green has 6 bits and becomes 4, giving 0x1881. The top byte differs by source: FF for
    // colour-mapped, the stored value for 32-bit, 0 for the others.
    struct Case {
        const char* name;
        Bytes file;
        uint8_t alpha;
    } cases[] = {
        {"colour-mapped", tga(1, 1, 1, 8, 16, {8}), 0xFF},
        {"16-bit 555", tga(1, 1, 2, 16, 0, {0x41, 0x0C}), 0},
        {"16-bit 565", tga(1, 1, 2, 16, 0, {0x81, 0x18}, &chunks565), 0},
        {"24-bit", tga(1, 1, 2, 24, 0, {8, 16, 24}), 0},
        {"32-bit", tga(1, 1, 2, 32, 0, {8, 16, 24, 0x7F}), 0x7F},
    };
    select_texture_format(4, 0);
    for (Case& c : cases) {
        ByteReader in = reader_of(c.file);
        auto image = txr_read(in, "c.txr", 0);
        ASSERT_NE(image, nullptr) << c.name;
        ASSERT_EQ(image->bytesPerPixel, 4) << c.name;
        uint32_t word = 0;
        std::memcpy(&word, image->pixels, 4);
        EXPECT_EQ(word & 0xFFFFFF, 0x181008u) << c.name;
        EXPECT_EQ(word >> 24, c.alpha) << c.name;
    }
}

TEST_F(FormatTest, SixteenBitTexelsTakeTheLayoutTheTexturesUse) {
    // Red 24, green 16, blue 8 stored as 555 (the default) or as 565 (a "PFRM" chunk): on a screen
    // whose textures take only the other layout, the texels are repacked into it.
    const Bytes chunks565 = pixel_format_565();
    // White is here because green changes width. 2 of 31 becomes 4 of 63, which a plain shift
    // gives, but the full 31 must become 63 and not 62, or white would be tinted.
    const uint16_t word555 = 0x0C41, word565 = 0x1881, white555 = 0x7FFF, white565 = 0xFFFF;
    struct Case {
        const char* name;
        int screen565;
        Bytes file;
        uint16_t first, second;
        int format;
    } cases[] = {
        {"555 file, 555 screen", 0, tga(2, 1, 2, 16, 0, {0x41, 0x0C, 0xFF, 0x7F}), word555, white555, 3},
        {"555 file, 565 screen", 1, tga(2, 1, 2, 16, 0, {0x41, 0x0C, 0xFF, 0x7F}), word565, white565, 2},
        {"565 file, 555 screen", 0, tga(2, 1, 2, 16, 0, {0x81, 0x18, 0xFF, 0xFF}, &chunks565), word555, white555, 3},
        {"565 file, 565 screen", 1, tga(2, 1, 2, 16, 0, {0x81, 0x18, 0xFF, 0xFF}, &chunks565), word565, white565, 2},
    };
    const DisplayDevice saved = display_device();
    for (Case& c : cases) {
        // The layout is set before the format is selected, so that both the selection and the read
        // work with this case's screen.
        display_device().screen565 = c.screen565;
        select_texture_format(2, -1);
        ByteReader in = reader_of(c.file);
        auto image = txr_read(in, "c.txr", 0);
        ASSERT_NE(image, nullptr) << c.name;
        EXPECT_EQ(image->pixels[0] | image->pixels[1] << 8, c.first) << c.name;
        EXPECT_EQ(image->pixels[2] | image->pixels[3] << 8, c.second) << c.name;
        EXPECT_EQ(image->format, c.format) << c.name;
    }
    display_device() = saved;
}

TEST_F(FormatTest, TextureMipLevelsFromTheChunkList) {
    // A 4 x 4 8-bit texture with an "LVMP" block of levels 2 x 2 and 1 x 1 as stored bytes.
    Bytes lvmp;
    // 21 counts the four words after it and the five pixels: 9 8 7 6 for the 2 x 2 level, then 5
    // for the 1 x 1 level. The levels lie back to back in the buffer, so the second starts at
    // index 4.
    lvmp.u32(16 + 5).u32(0).u32(2).u32(0).u32(1).u8(9).u8(8).u8(7).u8(6).u8(5);
    Bytes chunks;
    chunk(chunks, "LVMP", lvmp);
    chunks.tag("ENDR").u32(0);
    Bytes file = tga(4, 4, 1, 8, 16, ramp(16), &chunks);
    ByteReader in = reader_of(file);
    auto image = txr_read(in, "m.txr", 0);
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(image->flags & kImageLevels);
    ASSERT_NE(image->levels, nullptr);
    EXPECT_EQ(image->levels[0], 9);
    EXPECT_EQ(image->levels[4], 5);

    // The same block claiming more bytes than the level buffer holds is refused.
    Bytes big;
    // The 4000 bytes really are present, so the block passes a check against the file's end and
    // must be stopped by the size of the level buffer.
    big.u32(16 + 4000).u32(0).u32(2).u32(0).u32(1);
    for (int i = 0; i < 4000; ++i) big.u8(1);
    Bytes bigChunks;
    chunk(bigChunks, "LVMP", big);
    Bytes bad = tga(4, 4, 1, 8, 16, ramp(16), &bigChunks);
    ByteReader badIn = reader_of(bad);
    EXPECT_EQ(txr_read(badIn, "m.txr", 0), nullptr);
}

TEST_F(FormatTest, TextureLevelsByDimensionsStayInTheirBuffer) {
    // Builds a texture whose levels come as nested chunks: LVLS holds LVLH and LEVL, and LEVL
    // holds DIMS and DATA. Inner chunks are finished first, because the length of an outer one
    // includes them with their padding.
    auto levels_file = [](uint32_t level, uint32_t w, uint32_t h, size_t bytes) {
        Bytes lvlh;
        lvlh.u32(0).u32(8);
        Bytes dims;
        dims.u32(level).u32(w).u32(h);
        Bytes data;
        for (size_t i = 0; i < bytes; ++i) data.u8(uint8_t(i));
        Bytes levl;
        chunk(levl, "DIMS", dims);
        chunk(levl, "DATA", data);
        Bytes lvls;
        chunk(lvls, "LVLH", lvlh);
        chunk(lvls, "LEVL", levl);
        Bytes chunks;
        chunk(chunks, "LVLS", lvls);
        chunks.tag("ENDR").u32(0);
        return tga(8, 8, 1, 8, 4, ramp(64), &chunks);
    };
    Bytes good = levels_file(2, 2, 2, 4);  // level 2 of an 8 x 8 image sits after level 1's 16 pixels
    ByteReader in = reader_of(good);
    auto image = txr_read(in, "l.txr", 0);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->levels[16 + 3], 3);

    // An 8 x 8 image has levels 1 to 3, of 4 x 4, 2 x 2 and 1 x 1. The first two cases are larger
    // than their level, level 0 is the image itself, and 200 is past the last. The data length
    // matches the stated size each time, so it is the dimensions that cause the refusal.
    for (const auto& [level, w, h] : std::vector<std::tuple<uint32_t, uint32_t, uint32_t>>{
             {1, 64, 64}, {3, 2, 2}, {0, 1, 1}, {200, 1, 1}}) {
        Bytes bad = levels_file(level, w, h, size_t(w) * h);
        ByteReader badIn = reader_of(bad);
        EXPECT_EQ(txr_read(badIn, "l.txr", 0), nullptr) << "level " << level << " " << w << "x" << h;
    }
}

TEST_F(FormatTest, TextureFaults) {
    struct Case {
        const char* what;
        Bytes file;
    };
    std::vector<Case> cases;
    {
        Bytes f = tga(4, 4, 1, 8, 4, ramp(16));
        f.data[7] = 16;
        cases.push_back({"colour map of 16-bit entries", f});
    }
    {
        Bytes f = tga(4, 4, 1, 8, 4, ramp(16));
        // Bytes 5 and 6 hold the entry count low byte first: 1 + 256 = 257, one more than an 8-bit
        // index can reach.
        f.data[5] = 1;
        f.data[6] = 1;  // 257 entries
        cases.push_back({"colour map of 257 entries", f});
    }
    {
        std::vector<uint8_t> p = ramp(16);
        // The map has four entries, so 9 would look up a colour that was not stored.
        p[5] = 9;
        cases.push_back({"index outside the colour map", tga(4, 4, 1, 8, 4, p)});
    }
    cases.push_back({"pixels cut short", tga(4, 4, 1, 8, 4, ramp(10))});
    cases.push_back({"unknown image type", tga(4, 4, 3, 8, 4, ramp(16))});
    // 60000 * 60000 is 3.6 billion, more than a signed 32-bit size can hold; with wider arithmetic
    // it is plainly beyond the 16 bytes supplied.
    cases.push_back({"size beyond the file", tga(60000, 60000, 1, 8, 4, ramp(16))});
    {
        Bytes chunks;
        chunks.tag("ENDR").u32(0);
        Bytes f = tga(4, 4, 1, 8, 4, ramp(16), &chunks);
        // The 18-byte header is followed by the tag, so this word is at 22 and the chunk-list
        // offset at 26.
        f.put_u32(22, 5);  // "LOFF" must be followed by the word 4
        cases.push_back({"bad chunk-list pointer", f});
    }
    {
        Bytes chunks;
        chunks.tag("ENDR").u32(0);
        Bytes f = tga(4, 4, 1, 8, 4, ramp(16), &chunks);
        // So near the top of the signed range that adding 16 overflows; the offset has to be
        // compared with the file size before anything is added to it.
        f.put_u32(26, 0x7FFFFFF0);
        cases.push_back({"chunk list beyond the file", f});
    }
    for (auto& c : cases) {
        ByteReader in = reader_of(c.file);
        EXPECT_EQ(txr_read(in, "bad.txr", 0), nullptr) << c.what;
    }
    EXPECT_EQ(txr_load("absent.txr", 0), nullptr);
    EXPECT_EQ(resourceError(), 1);
}

TEST_F(FormatTest, UnsupportedPixelFormatIsFatal) {
    Bytes pfrm;
    // One bit per channel matches neither 555 nor 565. The eight pixel bytes are complete, leaving
    // the masks as the sole reason to stop.
    pfrm.u32(0x1).u32(0x2).u32(0x4).u32(0);
    Bytes chunks;
    chunk(chunks, "PFRM", pfrm);
    chunks.tag("ENDR").u32(0);
    Bytes f = tga(2, 2, 2, 16, 0, std::vector<uint8_t>(8, 0), &chunks);
    ByteReader in = reader_of(f);
    // The fatal exit is turned into an exception by the base fixture, and fatal_of returns its
    // text. The message must include the name given to txr_read.
    const std::string message = fatal_of([&] { txr_read(in, "odd.txr", 0); });
    EXPECT_NE(message.find("odd.txr - unsupported texture format"), std::string::npos) << message;
}

TEST_F(FormatTest, MaskHeaderDataAndCoding) {
    // 5 wide, 1 row: three transparent pixels, then the pixels 5 and 9.
    Bytes file = mask_file("MASK", 5, 1, {0x83, 0x02, 5, 9});
    ByteReader in = reader_of(file);
    auto mask = mask_read(in, file.size());
    ASSERT_NE(mask, nullptr);
    // 0x83 skips three pixels and 0x02 announces two stored ones, 3 + 2 = 5 being the row's width.
    // The size counts the coded bytes, not the pixels, so index 3 is the pixel 9.
    EXPECT_EQ(mask->dataSize, 4);
    EXPECT_EQ(mask->pixels[3], 9);
    EXPECT_FALSE(mask->flags & kMaskRaw);

    select_texture_format(2, 0);
    Bytes raw = mask_file("MSKR", 5, 1, {0x83, 0x02, 5, 9});
    ByteReader rawIn = reader_of(raw);
    auto doubled = mask_read(rawIn, raw.size());
    ASSERT_NE(doubled, nullptr);
    EXPECT_EQ(doubled->dataSize, 8);  // room for the 16-bit pixels
    EXPECT_TRUE(doubled->flags & kMaskRaw);

    struct Case {
        const char* what;
        Bytes file;
        // 0 stands for the file's real size; the last case gives a larger one.
        size_t size;
    };
    const Bytes good = mask_file("MASK", 5, 1, {0x83, 0x02, 5, 9});
    // In the first case the row itself is valid, as 0x85 skips exactly five pixels, so the magic
    // decides. The third announces five stored pixels but has one, and the fourth skips three in a
    // row of two.
    std::vector<Case> cases = {
        {"unknown magic", mask_file("MASX", 5, 1, {0x85}), 0},
        {"shorter than its header", Bytes().tag("MASK").u16(1).u16(1), 0},
        {"run past the data", mask_file("MASK", 5, 1, {0x83, 0x05, 5}), 0},
        {"rows cover more than the width", mask_file("MASK", 2, 1, {0x83}), 0},
        {"size argument beyond the file", good, good.size() + 100},
    };
    for (auto& c : cases) {
        ByteReader caseIn = reader_of(c.file);
        EXPECT_EQ(mask_read(caseIn, c.size ? c.size : c.file.size()), nullptr) << c.what;
    }
}

TEST_F(FormatTest, WaveDataAfterTheHeader) {
    Bytes file = wave_file(10);
    ByteReader in = reader_of(file);
    auto sample = wav_read(in, file.size());
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(sample->dataSize, 10u);
    EXPECT_EQ(sample->data[1], 129);
    EXPECT_TRUE(sample->flags & SAMPLE_LOADED);

    Bytes empty = wave_file(0);
    ByteReader emptyIn = reader_of(empty);
    // A header without samples is a valid, empty wave and must not be confused with a failed read.
    auto none = wav_read(emptyIn, empty.size());
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->dataSize, 0u);

    Bytes cut;
    cut.str("RIFF");
    ByteReader cutIn = reader_of(cut);
    EXPECT_EQ(wav_read(cutIn, cut.size()), nullptr);
    // The same good bytes, with a size one larger than the reader holds.
    ByteReader lying = reader_of(file);
    EXPECT_EQ(wav_read(lying, file.size() + 1), nullptr);
}

TEST_F(FormatTest, GlyphFontsAndSheets) {
    Bytes fixed = glyph_font(3, 65, 8, 9, false);
    ByteReader in = reader_of(fixed);
    auto font = font_read_glyphs(in);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->first, 65);
    EXPECT_EQ(font->last, 67);
    EXPECT_FALSE(font->proportional());
    // A cell 8 wide needs one byte a row, so three glyphs of nine rows take 27 bytes. The last
    // character is 65 + 3 - 1 = 67.
    EXPECT_EQ(font->glyphBits.size(), 27u);

    Bytes cut = glyph_font(3, 65, 8, 9, true);
    cut.data.resize(cut.size() - 1);
    ByteReader cutIn = reader_of(cut);
    EXPECT_EQ(font_read_glyphs(cutIn), nullptr);

    // A 128 x 160 sheet: cells 8 x 10, glyphs 9 rows high. Cell 0's marker row has three set pixels.
    std::vector<uint8_t> sheet(128 * 160, 0);
    for (int x = 0; x < 3; ++x) sheet[size_t(x)] = 1;
    sheet[size_t(128 * 1 + 0)] = 1;  // glyph row 0, leftmost pixel of cell 0
    Bytes sheetFile = tga(128, 160, 1, 8, 2, sheet);
    ByteReader sheetIn = reader_of(sheetFile);
    auto sheetFont = font_read_sheet(sheetIn);
    ASSERT_NE(sheetFont, nullptr);
    EXPECT_EQ(sheetFont->cellWidth, 8);
    EXPECT_EQ(sheetFont->glyphHeight, 9);
    EXPECT_EQ(sheetFont->row_bytes(), 1);
    // Three marker pixels give a width of 4, one more than their count, while an unmarked cell
    // stays at 0. The pixel set in row 1 belongs to the first glyph row, and its leftmost place is
    // the top bit, 0x80.
    EXPECT_EQ(sheetFont->widths[0], 4);
    EXPECT_EQ(sheetFont->widths[1], 0);
    EXPECT_EQ(sheetFont->glyphBits[0], 0x80);

    write("menu.fon", sheetFile);
    EXPECT_NE(font_load("menu.fon"), nullptr);
    // The name is used as given: the loader does not find menu.fon when the extension is left out.
    EXPECT_EQ(font_load("menu"), nullptr);
}

TEST_F(FormatTest, DataPathJoin) {
    set_data_prefix("data/");
    std::string path;
    EXPECT_TRUE(join_data_path("a.txr", path));
    EXPECT_EQ(path, "data/a.txr");
    EXPECT_FALSE(join_data_path(std::string(123, 'x').c_str(), path));  // 5 + 123 + 1 > 128
    EXPECT_EQ(open_data_file(std::string(200, 'x').c_str(), "rb"), nullptr);
    set_data_prefix(std::string(300, 'p').c_str());
    // An overlong prefix is cut to 127 characters, which with the closing zero makes 128.
    EXPECT_EQ(std::string(data_prefix()).size(), 127u);
    set_data_prefix("");
}

TEST_F(FormatTest, ScreenshotOfAnEightBitSurface) {
    ibSurface surface(3, 2, 1, 0);
    ibPalette palette;
    palette.colours[7][0] = 10;
    palette.colours[7][1] = 20;
    palette.colours[7][2] = 30;
    surface.set_palette(&palette);
    for (int y = 0; y < 2; ++y) {
        // Rows are stepped by pitch, which may exceed the width. The picture has no such gap: its
        // pixel 4 is row 1, column 1, drawn as 3 + 1 + 5 = 9.
        for (int x = 0; x < 3; ++x) surface.page()[y * surface.pitch + x] = uint8_t(y * 3 + x + 5);
    }
    const std::vector<uint8_t> bytes = screenshot_of(surface);
    // The palette is declared after the surface and so is destroyed before it; it is detached
    // while both still exist.
    surface.set_palette(nullptr);
    ASSERT_EQ(bytes.size(), 18u + 768u + 6u);
    // Bytes 5 and 6 give 256 colour-map entries of 24 bits, which explains the 768 bytes after the
    // header. Then come width 3, height 2, depth 8 and 0x20 for top row first.
    const uint8_t head[18] = {0, 1, 1, 0, 0, 0, 1, 24, 0, 0, 0, 0, 3, 0, 2, 0, 8, 0x20};
    EXPECT_TRUE(std::equal(head, head + 18, bytes.begin()));
    EXPECT_EQ(bytes[18 + 7 * 3], 30);  // blue first
    EXPECT_EQ(bytes[18 + 7 * 3 + 2], 10);
    EXPECT_EQ(bytes[18 + 768 + 4], 9);
}

TEST_F(FormatTest, ScreenshotOfASixteenBitSurfaceIsAlways555) {
    // Red 24, green 16, blue 8 drawn in the screen's layout is written as the picture's 555.
    const struct {
        int screen565;
        uint16_t drawn;
    } cases[] = {{0, 0x0C41}, {1, 0x1881}};
    const DisplayDevice saved = display_device();
    for (const auto& c : cases) {
        display_device().screenBytesPerPixel = 2;
        display_device().screen565 = c.screen565;
        ibSurface surface(1, 1, 2, 0);
        std::memcpy(surface.page(), &c.drawn, 2);
        const std::vector<uint8_t> bytes = screenshot_of(surface);
        ASSERT_EQ(bytes.size(), 18u + 2u) << c.screen565;
        EXPECT_EQ(bytes[16], 16);
        // From a 565 screen 0x1881 must be repacked: green 4 of 63 goes back to 2 of 31, giving
        // 0x0C41.
        EXPECT_EQ(bytes[18] | bytes[19] << 8, 0x0C41) << "screen 565: " << c.screen565;
    }
    display_device() = saved;
}

TEST_F(FormatTest, ScreenshotOfAThirtyTwoBitSurfaceIsOpaque) {
    // Drawn pixels leave the fourth byte 0; the picture must still show them.
    ibSurface surface(2, 1, 4, 0);
    const uint32_t words[2] = {0x00102030u, 0x00FFFFFFu};
    std::memcpy(surface.page(), words, sizeof words);
    const std::vector<uint8_t> bytes = screenshot_of(surface);
    ASSERT_EQ(bytes.size(), 18u + 8u);
    EXPECT_EQ(bytes[2], 2);      // true colour
    EXPECT_EQ(bytes[16], 32);
    EXPECT_EQ(bytes[17], 0x28);  // top row first, 8 alpha bits
    // Words are stored low byte first, so 0x00102030 becomes 30 20 10, with FF written in place of
    // the zero fourth byte.
    const uint8_t pixels[8] = {0x30, 0x20, 0x10, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_TRUE(std::equal(pixels, pixels + 8, bytes.begin() + 18));
}

TEST_F(FormatTest, DeferredMaskReadsOnlyItsOwnBytes) {
    select_texture_format(2, 0);
    Bytes file = mask_file("MASK", 5, 1, {0x83, 0x02, 5, 9});
    // Taken before the filler is added, so it marks where the mask ends inside the larger packed
    // file.
    const size_t own = file.size();
    for (int i = 0; i < 16; ++i) file.u8(0xEE);  // the next item of a packed file
    ibMask mask(0, nullptr, 0);
    ByteReader header = reader_of(file);
    ASSERT_EQ(mask_read_header(mask, header, own, nullptr), 1);
    ASSERT_EQ(mask.dataSize, 8);
    // The room needed is known once the header is read, and it must exist before the data step
    // fills it. Four coded bytes doubled for the two-byte format make 8.
    ASSERT_NE(mask.allocate_data(mask.dataSize), nullptr);
    ByteReader whole = reader_of(file);
    ASSERT_EQ(mask_read_data(mask, whole, 0), 1);
    EXPECT_EQ(mask.pixels[3], 9);
    // Just the mask's four bytes may be read, although the block has room for eight. 0xEE here
    // would mean that the read was sized by the block and ran into the next item.
    for (int i = 4; i < 8; ++i) EXPECT_EQ(mask.pixels[i], 0) << i;
}
