// Images (sizes, levels, pixel ownership, deferred loading) and the material record (words, assignment, layout).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "display/image.h"
#include "display/material.h"
#include "display/palette.h"
#include "display_fixture.h"

namespace {

using ImageTest = DisplayTest;

TEST_F(ImageTest, SizesFormatsAndLevels)
{
    struct Case {
        // maxLevel is the number of times the side can be halved before it reaches 1: 8 for 256, 1
        // for 3 (rounded down) and 0 for 1. The 256 x 128 image is not square and gets 0.
        int w, h, bpp, format, maxLevel;
    } cases[] = {
        {256, 256, 1, kFormat8, 8}, {64, 64, 2, kFormat555, 6}, {256, 128, 3, kFormat24, 0},
        {16, 16, 4, kFormat32, 4},  {3, 3, 5, kFormatNone, 1},  {1, 1, 1, kFormat8, 0},
    };
    for (const Case& c : cases) {
        ibImage image(c.w, c.h, c.bpp);
        EXPECT_EQ(image.format, c.format) << c.w << "x" << c.h << "x" << c.bpp;
        EXPECT_EQ(image.maxLevel, c.maxLevel) << c.w << "x" << c.h;
        EXPECT_EQ(image.flags, uint32_t(kImageLoaded));
        EXPECT_NE(image.palette, nullptr);
    }
    ibImage tex(64, 64, 2);
    tex.flags |= kImageLevels;
    // Levels add half of the base size: 64 x 64 x 2 = 8192, plus 4096.
    EXPECT_EQ(tex.data_size(), 12288);

    ibImage big(256, 256, 1);
    // Each level halves the side: 256 >> 3 = 32. The image that is not square has no level 3 and
    // answers 0.
    EXPECT_EQ(big.level_width(3), 32);
    ibImage flat(256, 128, 1);
    EXPECT_EQ(flat.level_width(3), 0);
    EXPECT_EQ(flat.level_pixels(0), nullptr);
}

TEST_F(ImageTest, LevelsFollowOneAnother)
{
    // The levels take 64, 16, 4 and 1 bytes, so they start at 0, 64, 80 and 84. Level 3 is the
    // last; numbers outside 0 to 3 give null.
    ibImage image(8, 8, 1);
    image.flags |= kImageLevels;
    uint8_t* data = image.allocate_pixels();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(image.level_pixels(0), data);
    EXPECT_EQ(image.level_pixels(1), data + 64);
    EXPECT_EQ(image.level_pixels(2), data + 64 + 16);
    EXPECT_EQ(image.level_pixels(3), data + 64 + 16 + 4);
    EXPECT_EQ(image.level_pixels(4), nullptr);
    EXPECT_EQ(image.level_pixels(-1), nullptr);
}

TEST_F(ImageTest, AttachedPixelsAreKeptUntilReleased)
{
    ibImage image("sky.txr");
    image.width = 4;
    image.height = 2;
    image.bytesPerPixel = 1;
    image.flags = kImageLevels;
    // Eight bytes of 4 x 2 base pixels and half as many for the levels, which therefore start at
    // data + 8.
    uint8_t data[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    uint8_t other[12] = {};
    EXPECT_EQ(image.set_pixels(data, nullptr, 0), 1);
    EXPECT_EQ(image.levels, data + 8);
    EXPECT_EQ(image.flags & kImageLoaded, 0u);
    // Offering the attached pointer again is accepted and, with 1 as the last argument, marks the
    // image loaded. A different pointer is refused while one is attached.
    EXPECT_EQ(image.set_pixels(data, nullptr, 1), 1);  // the same pointer again
    EXPECT_NE(image.flags & kImageLoaded, 0u);
    EXPECT_EQ(image.set_pixels(other, nullptr, 1), 0);
    EXPECT_EQ(image.pixel_at(4, 0), image.pixel_at(0, 0));
    // Coordinates wrap round the image: 5,3 becomes 1,1, which is byte 1 x 4 + 1 = 5, holding 6.
    EXPECT_EQ(image.pixel_at(5, 3), 6u);
    EXPECT_EQ(image.swap_pixels(other), data);
    EXPECT_EQ(image.pixels, other);
}

// The calls are kept in a static member because the reader lambdas capture nothing. The string
// outlives a test, so it is cleared before use.
struct ReaderLog {
    static inline std::string calls;
};

TEST_F(ImageTest, DeferredImagesLoadOnceThroughTheSceneReaders)
{
    ImageReaders readers;
    readers.load_by_name = [](ibImage&, const char* name) {
        ReaderLog::calls += std::string("name:") + name + ";";
        return 1;
    };
    readers.read_at = [](ibImage&, ResourceHandle, int32_t pos) {
        ReaderLog::calls += "at:" + std::to_string(pos) + ";";
        return 1;
    };
    set_image_readers(readers);
    ReaderLog::calls.clear();

    ibImage byName("road.txr", nullptr, 0);
    // Assigning the flags also makes sure that kImageLoaded is clear; with it set, load_deferred
    // would call no reader.
    byName.flags = kImageNotOwned;
    byName.load_deferred();
    byName.load_deferred();
    EXPECT_NE(byName.flags & kImageLoaded, 0u);
    byName.unload();
    EXPECT_EQ(byName.flags & kImageLoaded, 0u);

    // A position other than 0 sends the load to read_at, while position 0 above went to
    // load_by_name.
    ibImage inFile("wall", nullptr, 1234);
    inFile.flags = kImageNotOwned;
    inFile.load_deferred();
    ibImage mapped("mapped", nullptr, 99);
    // A mapped image is marked loaded without any reader being called, so position 99 is absent
    // from the log.
    mapped.flags = kImageNotOwned | kImageMapped;
    mapped.load_deferred();
    EXPECT_NE(mapped.flags & kImageLoaded, 0u);
    ibImage owned(2, 2, 1);
    owned.load_deferred();
    EXPECT_EQ(ReaderLog::calls, "name:road.txr;at:1234;");
    EXPECT_EQ(create_texture(owned, 0), 0);  // the software path makes no textures
    // The readers are shared by the whole program, so they are emptied again for the tests that
    // follow.
    set_image_readers(ImageReaders{});
}

TEST(MaterialTest, WordsOfAMaterialLine)
{
    ibMaterial m;
    char line[] = "col 1 tex 3 rot 90 move 0.5 -1 msk 2 att 7 noz  notile usecol";
    m.parse_words(line, true);
    // Numbers in the line count from 1 and are stored from 0: col 1 gives 0, tex 3 gives 2 and msk
    // 2 gives 1. The angle is turned from degrees into radians.
    EXPECT_EQ(m.colour, 0);
    EXPECT_EQ(m.textureIndex, 2);
    EXPECT_EQ(m.maskIndex, 1);
    EXPECT_NEAR(m.rotation, 1.5707963f, 1e-6f);
    EXPECT_FLOAT_EQ(m.moveU, 0.5f);
    EXPECT_FLOAT_EQ(m.moveV, -1.0f);
    EXPECT_EQ(m.att, 7);
    EXPECT_EQ(m.flags, uint32_t(kMatTextured | kMatRotate | kMatMove | kMatMasked | kMatAttribute | kMatNoDepth |
                                kMatNoTile | kMatUseColour));

    ibMaterial t;
    char ttx[] = "ttx 1 transp 0.25 specular";
    t.parse_words(ttx, false);  // software: transparency also switches depth and fog off
    EXPECT_EQ(t.flags, uint32_t(kMatTextured | kMatTextured2 | kMatTransparent | kMatNoDepth | kMatNoFog));
    EXPECT_FLOAT_EQ(t.transparency, 0.25f);
    // The word stands last with no number after it, and the value stays 0.
    EXPECT_FLOAT_EQ(t.specular, 0.0f);

    ibMaterial i;
    // The unknown word and its number are passed over and reading goes on: power and coord after
    // them are still stored, though neither sets a flag.
    char itx[] = "itx 2 env 2 3 reflect 0.5 unknown 9 power 12 coord 1";
    i.parse_words(itx, true);
    EXPECT_EQ(i.flags, uint32_t(kMatTextured | kMatTextured3 | kMatEnvironment | kMatReflect));
    EXPECT_FLOAT_EQ(i.envU, 2.0f);
    EXPECT_FLOAT_EQ(i.reflect, 0.5f);
    EXPECT_EQ(i.power, 12);
    EXPECT_EQ(i.coord, 1);
}

TEST(MaterialTest, ALineWithOnlyANameKeepsTheDefaultsButClearsFlagsAndPointers)
{
    ibMaterial m;
    m.flags = 0xFFFF;
    // Any non-null address will do, since the test only checks that parsing clears the pointer.
    m.texture = reinterpret_cast<ibImage*>(&m);
    char empty[] = "";
    m.parse_words(empty, false);
    EXPECT_EQ(m.flags, 0u);
    EXPECT_EQ(m.texture, nullptr);
    EXPECT_EQ(m.att, -1);
    EXPECT_FLOAT_EQ(m.envU, 1.0f);
    EXPECT_FLOAT_EQ(m.envV, 1.0f);
}

TEST(MaterialTest, AssignCopiesTheDrawingFieldsOnly)
{
    ibMaterial from, to;
    std::strcpy(from.name, "road_asphalt");
    from.flags = kMatTextured;
    from.colour = 9;
    from.power = 50;
    from.specular = 0.7f;
    from.textureIndex = 3;
    from.rotation = 1.0f;
    // The target gets values of its own in fields that assign leaves alone, so that an unwanted
    // copy would show.
    to.power = 5;
    to.envU = 4.0f;
    to.hardwareHandle = 77;
    ibMaterial::assign(to, from);
    EXPECT_STREQ(to.name, "road_asphalt");
    EXPECT_EQ(to.flags, uint32_t(kMatTextured));
    EXPECT_EQ(to.colour, 9);
    EXPECT_EQ(to.textureIndex, 3);
    EXPECT_FLOAT_EQ(to.rotation, 1.0f);
    EXPECT_EQ(to.power, 5);
    EXPECT_FLOAT_EQ(to.specular, 0.0f);
    EXPECT_FLOAT_EQ(to.envU, 4.0f);
    EXPECT_EQ(to.hardwareHandle, 77u);
}

TEST(MaterialTest, RecordLayoutOf116Bytes)
{
    ibMaterial m;
    std::strcpy(m.name, "glass");
    m.flags = 0x1234;
    m.colour = -1;
    m.envU = 2.0f;
    m.rotPointV = 0.5f;
    m.hardwareHandle = 0xABCD;
    m.texture = reinterpret_cast<ibImage*>(&m);
    uint8_t rec[kMaterialRecordSize];
    pack_material_record(m, rec);
    EXPECT_STREQ(reinterpret_cast<const char*>(rec), "glass");
    // The flags follow the 32-byte name, low byte first: 0x1234 is stored as 34 12.
    EXPECT_EQ(rec[32], 0x34);
    EXPECT_EQ(rec[33], 0x12);
    EXPECT_EQ(rec[40], 0xFF);
    EXPECT_EQ(rec[64], 0);  // pointers are not written
    // Copied out bytewise, as a float may not be read through a pointer into a byte array.
    float envU;
    std::memcpy(&envU, rec + 84, 4);
    EXPECT_FLOAT_EQ(envU, 2.0f);
    // The handle fills the last four bytes, 112 to 115.
    EXPECT_EQ(rec[112], 0xCD);

    ibMaterial back;
    unpack_material_record(rec, back);
    EXPECT_STREQ(back.name, "glass");
    EXPECT_EQ(back.colour, -1);
    EXPECT_FLOAT_EQ(back.rotPointV, 0.5f);
    EXPECT_EQ(back.texture, nullptr);

    std::memset(rec, 'x', 32);  // a name without its terminator stays inside the record
    unpack_material_record(rec, back);
    // All 32 bytes are 'x', so the last one gives way to the terminator and 31 remain.
    EXPECT_EQ(std::strlen(back.name), 31u);
}

}  // namespace
