// The resource description in its text and packed forms: sections, materials, problems and fatal messages.
#include <sys/stat.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>

#include "display/device.h"
#include "scene/formats/data_file.h"
#include "scene/formats/readers.h"
#include "scene/module.h"
#include "scene/names.h"
#include "scene/resource_description.h"
#include "tests/child_answer.h"
#include "tests/scene/scene_test.h"

using namespace fixture;

namespace {

// A packed description: NUL-terminated lines, each file item followed by its length and bytes.
struct Packed {
    Bytes bytes;
    // The text goes in without a line end, since the zero byte alone closes a line. Returning the
    // object lets line() and file() be chained in the order the parser will meet them.
    Packed& line(const std::string& text) {
        bytes.str(text).u8(0);
        return *this;
    }
    // The 32-bit length counts the data only, not itself or the line before it. It always agrees
    // with the bytes that follow, so a test that needs a false length has to write to bytes
    // directly.
    Packed& file(const std::string& text, const Bytes& data) {
        line(text);
        bytes.u32(uint32_t(data.size())).raw(data);
        return *this;
    }
};

// Tests write a description beside an imagined scene file and load it by the scene's name: for
// "lvl.b3d" the loader looks for lvl.pro, lvl.res or lvl.rmp. The result tells which form was
// taken: 1 for text, 2 for packed, 3 for mapped.
class ResourceTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        select_texture_format(1, 0);
    }
    // A module with the scene file's material names.
    std::unique_ptr<vrModule> module_with(std::initializer_list<const char*> names) {
        // materialCount and the array must agree, because the loader checks the MATERIALS count
        // against the scene's materials. An empty list gives a count of 0 and an array without
        // elements. Names are cut to 31 characters plus the terminator.
        auto module = std::make_unique<vrModule>("m");
        module->materialCount = int32_t(names.size());
        module->materials = std::make_unique<ibMaterial[]>(names.size());
        int i = 0;
        for (const char* n : names) std::snprintf(module->materials[i++].name, 32, "%s", n);
        return module;
    }
    int load(vrModule& module, const std::string& scenePath) {
        // The owner is cleared by a destructor so that it is reset on a normal return and also
        // when an exception leaves the load. Otherwise the next load would start with a pointer to
        // an earlier module.
        struct Owner {
            explicit Owner(void* m) { scene_set_owner(m); }
            ~Owner() { scene_set_owner(nullptr); }
        } owner(&module);
        // The loader is handed a local copy, so whatever it does to the path, the caller's string
        // stays as it was.
        std::string path = scenePath;
        return load_resource_description(module, ".\\", path);
    }
};

}  // namespace

// One text description runs through the section kinds, and each item is then checked in the
// module. The blank line between "rain" and "fog" does not count towards EFFECTS 2: if it did,
// "fog" would be taken for a keyword and the load would be fatal.
TEST_F(ResourceTest, TextFormSectionsAndMaterials) {
    write("t1.txr", tga(4, 4, 1, 8, 4, std::vector<uint8_t>(16, 1)));
    write("p.plm", palette_file(3));
    write("m.msk", mask_file("MASK", 2, 1, {0x82}));
    write("w.wav", wave_file(4));
    write("lvl.pro",
          "COLORS 1\n"
          "  anything\n"
          "EFFECTS 2\n"
          "rain strong wind\n"
          "\n"
          "fog\n"
          "TEXTUREFILES 1\n"
          "t1.txr\n"
          "PALETTEFILES 1\n"
          "p.plm\n"
          "MASKFILES 2\n"
          "m.msk\n"
          "absent.msk\n"
          "MATERIALS 2\n"
          "road tex 1 col 3 rot 90 specular\n"
          "sign msk 1 transp 0.5 move 0.25 0.5 att 1 power\n"
          "SOUNDFILES 4\n"
          "w.wav\n"
          "absent.wav\n"
          "w.wav noload\n"
          "w.wav\n"
          "SOUNDS 1\n"
          "hornSound 4\n");
    {
        // The inner block destroys this module before the good load below registers the same names
        // again.
        auto module = module_with({"road", "sign", "road"});
        EXPECT_NE(fatal_of([&] { load(*module, "lvl.b3d"); }), "");  // 2 material lines for 3 materials
    }

    auto ok = module_with({"road", "sign"});
    ASSERT_EQ(load(*ok, "lvl.b3d"), 1);
    ASSERT_EQ(ok->effectNames.size(), 2u);
    EXPECT_EQ(ok->effectNames[0], "rain");
    // The parameters are the rest of the line after the first word, line end included. An effect
    // with nothing after its name gets a null pointer, not an empty string.
    EXPECT_EQ(*ok->effectParameters[0], "strong wind\n");
    EXPECT_EQ(ok->effectParameters[1], nullptr);
    ASSERT_EQ(ok->textures.size(), 1u);
    EXPECT_EQ(scene_find("t1.txr"), ok->textures[0].get());
    // The mask that could not be made still takes its slot, so the numbers that material lines use
    // for later masks do not shift.
    EXPECT_EQ(ok->masks.size(), 2u);
    EXPECT_NE(ok->masks[0], nullptr);
    EXPECT_EQ(ok->masks[1], nullptr);  // a mask that cannot be made is no problem

    const ibMaterial& road = ok->materials[0];
    EXPECT_EQ(road.flags, 0x1u | 0x8u);
    // Numbers in the description count from 1 and are stored from 0: "col 3" becomes 2, "tex 1" is
    // textures[0], and "att 1" below becomes 0, the road material.
    EXPECT_EQ(road.colour, 2);
    // Rotation is written in degrees and kept in radians, so 90 becomes half of pi.
    EXPECT_NEAR(road.rotation, 1.5707963f, 1e-6);
    EXPECT_EQ(road.texture, ok->textures[0].get());
    const ibMaterial& sign = ok->materials[1];
    // Only this bit is compared because "transp" on the same line sets further bits, and some of
    // those depend on the display device.
    EXPECT_EQ(sign.flags & 0x10u, 0x10u);
    EXPECT_EQ(sign.mask, ok->masks[0].get());
    EXPECT_FLOAT_EQ(sign.transparency, 0.5f);
    EXPECT_FLOAT_EQ(sign.moveV, 0.5f);
    EXPECT_EQ(sign.att, 0);
    ASSERT_EQ(ok->samples.size(), 4u);
    EXPECT_EQ(ok->samples[1], nullptr);  // a missing wave is no problem either
    // With "noload" the sample exists and knows its size of 4 bytes, but holds no data.
    EXPECT_EQ(ok->samples[2]->data, nullptr);
    EXPECT_EQ(ok->samples[2]->dataSize, 4u);
    // "hornSound 4" names the fourth sample, index 3. It is the fourth only because the missing
    // wave kept its place in the list.
    EXPECT_EQ(ok->sounds[0]->number, 3);
    EXPECT_EQ(scene_find("hornSound"), ok->sounds[0].get());
    EXPECT_EQ(scene_find("road"), &ok->materials[0]);
}

// A missing wave and one with no sound bytes are both reported, yet neither stops the load, even
// though humSound plays the missing one.
TEST_F(ResourceTest, AWaveThatIsMissingOrEmptyIsWarnedAboutAndTheModuleLoads) {
    write("w.wav", wave_file(4));
    write("empty.wav", wave_file(0));
    write("lvl.pro", "SOUNDFILES 3\nw.wav\nabsent.wav\nempty.wav\nSOUNDS 1\nhumSound 2\n");
    set_warn_log_name("warn.log");
    auto module = module_with({});
    const int loaded = load(*module, "lvl.b3d");
    // Logging is switched off before the first assertion, because a failed ASSERT leaves the test
    // at once and would keep the log name set for later tests.
    set_warn_log_name("");
    ASSERT_EQ(loaded, 1);
    ASSERT_EQ(module->samples.size(), 3u);
    EXPECT_EQ(module->samples[1], nullptr);
    std::ifstream in("warn.log");
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The good wave must not be reported. In the two warnings below, the closing 2 and 3 match the
    // places of the waves in the section, counted from 1.
    EXPECT_EQ(log.find("w.wav is"), std::string::npos) << log;
    EXPECT_NE(log.find("The wave absent.wav is missing or holds no sound; its sounds stay silent. 2"), std::string::npos) << log;
    EXPECT_NE(log.find("The wave empty.wav is missing or holds no sound; its sounds stay silent. 3"), std::string::npos) << log;
}

// The two files differ only in the final line end. Without it the unknown keyword is passed over
// and the load succeeds; with it the same keyword is fatal.
TEST_F(ResourceTest, LastKeywordLineWithoutLineEndIsNotActedOn) {
    write("a.pro", "COLORS 0\nBOGUS 1");
    auto module = module_with({});
    EXPECT_EQ(load(*module, "a.b3d"), 1);
    write("b.pro", "COLORS 0\nBOGUS 1\n");
    auto other = module_with({});
    EXPECT_NE(fatal_of([&] { load(*other, "b.b3d"); }).find("illegal keyword BOGUS"), std::string::npos);
}

TEST_F(ResourceTest, MaterialLineKeywords) {
    struct Case {
        const char* line;
        uint32_t flags;
        float specular;
        int power;
        int coord;
    };
    // The expected values lean on the starting ones set in the loop: 7, 3 and 5 remain wherever a
    // line gives no value. "power 8" is stored as given, while "coord 2" is a number from 1 and
    // becomes 1. In "reflect env 2" the word env is consumed as the value of reflect, so the 0x800
    // that "env 2 3" brings in the line above is absent.
    const Case cases[] = {
        {"specular", 0, 7.0f, 3, 5},          // nothing follows: the values stay
        {"specular 2.5 power", 0, 2.5f, 3, 5},
        {"power 8 coord 2", 0, 7.0f, 8, 1},
        {"usecol noz nof notile", 0x1000 | 0x80 | 0x100 | 0x200, 7.0f, 3, 5},
        {"env 2 3 reflect 0.5 ttx 4", 0x2000 | 0x800 | 0x1 | 0x2, 7.0f, 3, 5},
        {"reflect env 2", 0x2000, 7.0f, 3, 5},  // an optional value takes whatever token follows
        {"itx 1 unknown words", 0x1 | 0x40, 7.0f, 3, 5},
    };
    for (const auto& c : cases) {
        ibMaterial m;
        // Starting with these bits set shows that the parser clears old flags: any bit left over
        // would break the exact comparison below.
        m.flags = 0xFFFF;
        m.specular = 7.0f;
        m.power = 3;
        m.coord = 5;
        char line[120];
        std::snprintf(line, sizeof line, "%s\n", c.line);
        // Unknown words inside a material line are skipped and the result is still 1, unlike an
        // unknown section keyword, which is fatal.
        EXPECT_EQ(parse_material_line(line, m), 1);
        EXPECT_EQ(m.flags, c.flags) << c.line;
        EXPECT_FLOAT_EQ(m.specular, c.specular) << c.line;
        EXPECT_EQ(m.power, c.power) << c.line;
        EXPECT_EQ(m.coord, c.coord) << c.line;
    }
}

TEST_F(ResourceTest, PackedFormContinuesAfterEachItemsData) {
    // The palette file is followed by junk inside its item: the parse resumes L bytes after its start.
    Bytes palette = palette_file(2);
    // These four bytes are counted in the item's length. A parse that resumed where the palette
    // reader stopped would take them for the next line.
    palette.u32(0xABCDEF);
    Packed res;
    res.line("PALETTEFILES 1").file("p.plm", palette);
    res.line("");
    res.line("TEXTUREFILES 2").file("a.txr", tga(2, 2, 1, 8, 2, {0, 1, 1, 0}));
    res.line("   ");  // a blank line is no item and has no data after it
    // "noload" changes only what is kept in memory. The length and bytes still follow the line,
    // and the parser has to step over them to reach SOUNDFILES.
    res.file("b.txr noload", tga(2, 2, 1, 8, 2, {1, 1, 1, 1}));
    res.line("SOUNDFILES 1").file("s.wav", wave_file(6));
    res.line("MASKFILES 1").file("k.msk", mask_file("MASK", 2, 1, {0x82}));
    write("lvl.res", res.bytes);
    auto module = module_with({});
    ASSERT_EQ(load(*module, "lvl.b3d"), 2);
    ASSERT_EQ(module->palettes.size(), 1u);
    EXPECT_EQ(module->palettes[0]->colours[1][1], 254);
    ASSERT_EQ(module->textures.size(), 2u);
    EXPECT_TRUE(module->textures[0]->flags & kImageLoaded);
    EXPECT_EQ(module->textures[0]->pixels[1], 1);
    EXPECT_EQ(module->textures[1]->pixels, nullptr);  // noload: only the header was read
    EXPECT_EQ(module->textures[1]->width, 2);
    ASSERT_EQ(module->samples.size(), 1u);
    EXPECT_EQ(module->samples[0]->dataSize, 6u);
    ASSERT_NE(module->masks[0], nullptr);
    // The packed file stays with the module after the load, because the deferred texture below
    // still has to read from it.
    ASSERT_NE(module->resources, nullptr);

    // The deferred texture reads its pixels from the packed file on first use.
    ibImage& deferred = *module->textures[1];
    // The pixel buffer has to exist before txr_read_pixels fills it; the noload texture has had
    // none until now.
    ASSERT_NE(deferred.allocate_pixels(), nullptr);
    ByteReader in = module->resources->reader();
    ASSERT_EQ(txr_read_pixels(deferred, in), 1);
    // The last texel tells the two textures apart: it is 1 in b.txr but 0 in a.txr, so reading
    // from the wrong item would fail here.
    EXPECT_EQ(deferred.pixels[3], 1);
}

TEST_F(ResourceTest, ProblemsAreFatalWithTheirTexts) {
    struct Case {
        const char* what;
        Bytes file;
        const char* expected;
        int materials;  // how many of "road", "kerb" the scene file names
    };
    std::vector<Case> cases;
    // Each case copies the bytes out of a temporary Packed, which lives until the end of the
    // statement, so the chained references stay valid long enough.
    cases.push_back({"unknown keyword", Packed().line("SHADERS 1").line("x").bytes, "illegal keyword SHADERS", 0});
    cases.push_back({"texture that cannot be made",
                     Packed().line("TEXTUREFILES 1").file("bad.txr", Bytes().u8(1)).bytes, "(bad.txr)", 0});
    {
        // file() would write the true length, so this item is put together by hand: it claims
        // 0x7FFFFFFF bytes and only one follows.
        Packed p;
        p.line("TEXTUREFILES 1").line("big.txr").bytes.u32(0x7FFFFFFF).u8(1);
        cases.push_back({"file data longer than the file", p.bytes, "(big.txr)", 0});
    }
    cases.push_back({"section cut short", Packed().line("COLORS 3").line("a").bytes, "unexpected end of file", 0});
    cases.push_back({"wrong material count", Packed().line("MATERIALS 3").line("road").bytes, "num materials", 2});
    cases.push_back({"material texture past the table", Packed().line("MATERIALS 1").line("road tex 2").bytes,
                     "(road)", 1});
    // "road att 2" leads to kerb and "kerb att 1" leads back to road. Both numbers are within the
    // table, so only following the chain reveals the loop.
    cases.push_back({"attached layers that loop",
                     Packed().line("MATERIALS 2").line("road att 2").line("kerb att 1").bytes, "(road)", 2});
    cases.push_back({"attached layer past the table", Packed().line("MATERIALS 1").line("road att 9").bytes,
                     "(road)", 1});
    // A sound plays one of the description's samples, numbered from 1.
    for (const char* sound : {"aSound 0", "aSound 2", "aSound"})
        cases.push_back({sound, Packed().line("SOUNDFILES 1").file("s.wav", wave_file(6)).line("SOUNDS 1").line(sound).bytes,
                         "(aSound)", 0});
    for (const auto& c : cases) {
        // Every case overwrites the same file, and the module is built with as many scene
        // materials as the case needs, so that the count check fails only in the case meant for
        // it.
        write("bad.res", c.file);
        auto module = c.materials == 2 ? module_with({"road", "kerb"})
                      : c.materials == 1 ? module_with({"road"})
                                         : module_with({});
        const std::string message = fatal_of([&] { load(*module, "bad.b3d"); });
        EXPECT_NE(message.find("A problem was found in the resource file."), std::string::npos) << c.what;
        EXPECT_NE(message.find(") bad.res"), std::string::npos) << c.what << ": the file is named: " << message;
        EXPECT_NE(message.find(c.expected), std::string::npos) << c.what << ": " << message;
    }
    auto none = module_with({});
    EXPECT_NE(fatal_of([&] { load(*none, "nothing.b3d"); }).find("*.pro/*.res file is absent"), std::string::npos);
    // The description's name is made by changing the scene's extension. A name without a dot gives
    // the plain result 0 instead of the fatal error for an absent file.
    std::string noDot = "noextension";
    EXPECT_EQ(load_resource_description(*none, ".\\", noDot), 0);
}

// A description whose name leads to a pipe is refused without waiting for a writer, and the fatal
// error names it: the packed form as absent, the mapped form as a file that cannot be opened. Each
// load runs in a child process, which an alarm would end.
TEST_F(ResourceTest, ADescriptionNamedByAPipeIsRefusedByNameWithoutWaiting) {
    const struct {
        const char* scene;
        const char* pipe;
        const char* message;
    } cases[] = {
        {"packed.b3d", "packed.res", "*.pro/*.res file is absent (packed.res)"},
        {"mapped.b3d", "mapped.rmp", "Cannot open *.rmp (mapped.rmp)"},
    };
    for (const auto& c : cases) {
        // Opening a pipe for reading normally blocks until something opens it for writing, and
        // nothing here ever does.
        ASSERT_EQ(::mkfifo(c.pipe, 0644), 0) << c.pipe;
        // The comparison is made in the child and only its outcome is passed back, because a test
        // failure recorded in a child process would not show in the parent's results.
        EXPECT_EQ(answer_in_child([&] {
                      auto module = module_with({});
                      const std::string message = fatal_of([&] { load(*module, c.scene); });
                      return message.find(c.message) != std::string::npos;
                  }),
                  1)
            << c.pipe;
    }
}

TEST_F(ResourceTest, MappedFormAttachesPixelsInsideTheFile) {
    Packed rmp;
    rmp.line("TEXTUREFILES 1").file("a.txr", tga(2, 2, 1, 8, 2, {0, 1, 1, 0}));
    // In the mapped form "noload" does not keep the mask from being attached: its mapped flag is
    // expected below all the same.
    rmp.line("MASKFILES 1").file("k.msk noload", mask_file("MASK", 2, 1, {0x82}));
    write("lvl.rmp", rmp.bytes);
    auto module = module_with({});
    ASSERT_EQ(load(*module, "lvl.b3d"), 3);
    EXPECT_TRUE(module->flags & MODULE_MAPPED);
    ASSERT_TRUE(module->resources && module->resources->mapped());
    const ibImage& image = *module->textures[0];
    EXPECT_TRUE(image.flags & kImageMapped);
    // The pixels must lie wholly within the mapped file: 2 x 2 texels of one byte make the 4 added
    // below. The module has to keep the mapping for as long as the image is used.
    EXPECT_GE(image.pixels, module->resources->data());
    EXPECT_LE(image.pixels + 4, module->resources->data() + module->resources->size());
    EXPECT_EQ(image.pixels[1], 1);
    EXPECT_TRUE(module->masks[0]->flags & kMaskMapped);
}

// A mip-mapped texture in the mapped form takes its levels from inside the file: they fill about a
// third of the image (16 x 16 texels have 64 + 16 + 4 + 1 in their levels), and a texture whose
// levels close the file is read whole; levels cut short by the file's end are still refused.
TEST_F(ResourceTest, MappedFormAttachesMipLevelsThatCloseTheFile) {
    std::vector<uint8_t> pixels(16 * 16);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i % 2);
    const auto rmp_with_levels = [&](size_t levelBytes) {
        // The first word counts what follows it: four more words, 16 bytes, plus the level data.
        // It is correct for any levelBytes, so the short file is refused for holding too few
        // texels and not for a wrong count.
        Bytes lvmp;
        lvmp.u32(uint32_t(16 + levelBytes)).u32(0).u32(8).u32(0).u32(1);
        for (size_t i = 0; i < levelBytes; ++i) lvmp.u8(uint8_t(i & 1));
        Bytes chunks;
        chunk(chunks, "LVMP", lvmp);
        chunks.tag("ENDR").u32(0);
        Packed rmp;
        rmp.line("TEXTUREFILES 1").file("asphalt.txr", tga(16, 16, 1, 8, 2, pixels, &chunks));
        return rmp.bytes;
    };
    write("mip.rmp", rmp_with_levels(85));
    auto module = module_with({});
    ASSERT_EQ(load(*module, "mip.b3d"), 3);
    ASSERT_TRUE(module->resources && module->resources->mapped());
    const ibImage& image = *module->textures[0];
    EXPECT_TRUE(image.flags & kImageMapped);
    // Halving 16 gives levels of 8, 4, 2 and 1 texels a side, so the last is level 4 and holds a
    // single texel.
    ASSERT_EQ(image.maxLevel, 4);
    const uint8_t* last = image.level_pixels(4);
    ASSERT_NE(last, nullptr);
    EXPECT_LE(last + 1, module->resources->data() + module->resources->size());
    // Level bytes alternate 0 and 1 from the start of level 1, so its second texel is 1. The last
    // level's texel is byte 84 counted from 0, which is even and so 0.
    EXPECT_EQ(image.level_pixels(1)[1], 1);
    EXPECT_EQ(*last, 0);  // the 85th level byte
    scene_remove_owner(module.get());

    // 60 bytes do not even fill level 1, which needs 64.
    write("short.rmp", rmp_with_levels(60));
    auto cut = module_with({});
    const std::string message = fatal_of([&] { load(*cut, "short.b3d"); });
    EXPECT_NE(message.find("(asphalt.txr)"), std::string::npos) << message;
}

// "transp" switches depth and fog off only for the software rasterizer, which draws transparent
// faces after the rest; a hardware device draws them depth-tested and fogged like any other.
TEST_F(ResourceTest, TransparentMaterialsKeepDepthAndFogOnADevice) {
    write("glass.pro", "MATERIALS 2\nsmoke col 7 transp 0.5\nwall col 4\n");
    DisplayDevice& d = display_device();
    // d refers to the device itself and not to a copy, so both fields are saved here and written
    // back after the loop.
    const int32_t textures = d.d3dTextures;
    const bool open = d.hardwareOpen;
    for (bool device : {false, true}) {
        d.d3dTextures = device ? 1 : 0;
        d.hardwareOpen = device;
        // A new module is loaded in each round because the depth and fog bits are settled while
        // the description is read, from the device's state at that moment.
        auto module = module_with({"smoke", "wall"});
        ASSERT_EQ(load(*module, "glass.b3d"), 1);
        EXPECT_EQ(module->materials[0].flags & 0x20u, 0x20u) << device;
        // 0x80 and 0x100 are the bits that "noz" and "nof" set in a material line. Together they
        // make the 0x180 expected without a device.
        EXPECT_EQ(module->materials[0].flags & (0x80u | 0x100u), device ? 0u : 0x180u) << device;
        // 0x1A0 joins 0x20, 0x80 and 0x100: the wall has no "transp" and must get none of the
        // three in either round.
        EXPECT_EQ(module->materials[1].flags & 0x1A0u, 0u) << device;
        scene_remove_owner(module.get());
    }
    d.d3dTextures = textures;
    d.hardwareOpen = open;
}
