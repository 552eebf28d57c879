// Typed INI readers and writers: absence conventions, conversions, list words and the fatal bad number.
#include <iterator>

#include "core_fixture.h"
#include "engine/ini.h"

namespace {

// Checks the typed INI readers and writers against one small file, written afresh before each test
// so that a test may change or remove it. ENV holds single values and CAR holds lists of words. A
// reader takes a section, a key, a default and an output, and its source is either a file name or
// text already in memory. Malformed list words end the run, so those cases compare an exit code
// and then the text in error.log.
class Ini : public CoreFixture {
protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        write_file("truck.ini",
                   "[ENV]\n"
                   "hex=0x1F\n"
                   "octal=010\n"
                   "plain= -42 \n"
                   "never=Never\n"
                   "none=NONE\n"
                   "lower=no\n"
                   "empty=\n"
                   "big=70000\n"
                   "real=2.5e1xyz\n"
                   "[CAR]\n"
                   "two=1 2\n"
                   "four=1 2 3 4\n"
                   "hashed=1.5 #skip 3\n"
                   "off=off\n"
                   "upper=Off\n"
                   "longs=0x10 -3\t010\n"
                   "bad=1.0 2.0x 3\n"
                   "badlong=7 1.5\n");
    }
    const char* ini = "truck.ini";
};

TEST_F(Ini, SingleValuesAndTheirConversions)
{
    // The long reader takes the base from the prefix: 0x1F gives 31 and 010 gives 8. The int
    // reader is decimal, so it stops at the x (0) and reads 010 as 10. Both stop at the point of
    // 2.5e1xyz and give 2.
    struct Case {
        const char* key;
        int32_t as_long, as_int;
    } cases[] = {
        {"hex", 31, 0},          {"octal", 8, 10},          {"plain", -42, -42},
        {"never", 99, 99},       {"none", 99, 99},          {"lower", 0, 0},  // only a capital N means absent
        {"empty", 99, 99},       {"missing", 99, 99},       {"real", 2, 2},
    };
    for (const Case& c : cases) {
        // No row expects -1, so an output left unwritten shows up. The two calls also spell the
        // section differently, ENV and env.
        int32_t l = -1, i = -1;
        EXPECT_EQ(ini_get_long("ENV", c.key, 99, l, ini), 0);
        EXPECT_EQ(ini_get_int("env", c.key, 99, i, ini), 0);
        EXPECT_EQ(l, c.as_long) << c.key;
        EXPECT_EQ(i, c.as_int) << c.key;
    }
    // 70000 does not fit in 16 bits; the low 16 bits stay, which is 4464.
    int16_t s = 0;
    ini_get_short("ENV", "big", 5, s, ini);
    EXPECT_EQ(s, int16_t(70000 - 65536));
    ini_get_short2("ENV", "none", 5, s, ini);
    EXPECT_EQ(s, 5);

    double d = 0;
    // Unlike the integer readers, this one takes the exponent, so 2.5e1 is 25, and the trailing
    // letters are ignored.
    ini_get_double("ENV", "real", 1.25, d, ini);
    EXPECT_EQ(d, 25.0);
    ini_get_double("ENV", "never", 1.25, d, ini);
    EXPECT_EQ(d, 1.25);
    float f = 0;
    // The default is given as a double but comes back rounded to float, hence the comparison with
    // 0.1f.
    ini_get_float("ENV", "missing", 0.1, f, ini);
    EXPECT_EQ(f, 0.1f);
    ini_get_float("ENV", "plain", 0.1, f, ini);
    EXPECT_EQ(f, -42.0f);
    ini_get_float("ENV", "missing", 1.0, f, "absent.ini");
    EXPECT_EQ(f, 1.0f);
}

TEST_F(Ini, TextIsCutToItsBufferAndKeptAsWritten)
{
    // The size counts the closing zero: 4 leaves three characters, while 1 and 0 both leave none.
    // A default is cut in the same way, so "off" at size 3 becomes "of".
    struct Case {
        const char* key;
        size_t size;
        const char* text;
    } cases[] = {
        {"real", 61, "2.5e1xyz"}, {"real", 4, "2.5"},  {"real", 1, ""},  {"real", 0, ""},
        {"never", 61, "Never"},   {"missing", 61, "off"}, {"missing", 3, "of"},  // no "N" convention here
    };
    for (const Case& c : cases)
        EXPECT_EQ(ini_get_text("ENV", c.key, "off", ini, c.size), c.text) << c.key << " " << c.size;
}

TEST_F(Ini, WritersKeepTheOtherKeys)
{
    ASSERT_TRUE(ini_put_long("ENV", "plain", -7, ini));
    // The file has no EFFECTS section yet, so this write has to create it.
    ASSERT_TRUE(ini_put_double("EFFECTS", "volume", 0.25, ini));
    ASSERT_TRUE(ini_put_double("EFFECTS", "far", 1e21, ini));
    int32_t v = 0;
    ini_get_long("ENV", "plain", 0, v, ini);
    EXPECT_EQ(v, -7);
    ini_get_long("ENV", "hex", 0, v, ini);
    EXPECT_EQ(v, 31);
    double d = 0;
    ini_get_double("EFFECTS", "volume", 0, d, ini);
    EXPECT_EQ(d, 0.25);
    EXPECT_NE(read_file(ini).find("far=1e+21\n"), std::string::npos);
    EXPECT_NE(read_file(ini).find("badlong=7 1.5\n"), std::string::npos);
}

TEST_F(Ini, FloatLists)
{
    const float def[4] = {10, 20, 30, 40};
    // A list shorter than n still counts as present and takes its missing places from def: "1 2"
    // gives 1, 2, 30. Words past n are ignored. A word that starts with # keeps the default of its
    // own place, so "1.5 #skip 3" gives 1.5, 20, 3.
    struct Case {
        const char* key;
        int n, present;
        float expected[4];
    } cases[] = {
        {"two", 3, 1, {1, 2, 30}},
        {"four", 3, 1, {1, 2, 3}},
        {"hashed", 3, 1, {1.5f, 20, 3}},
        {"off", 4, 0, {10, 20, 30, 40}},
        {"missing", 4, 0, {10, 20, 30, 40}},
    };
    for (const Case& c : cases) {
        // The -1 just behind the n wanted elements must survive the call.
        float out[4] = {-1, -1, -1, -1};
        EXPECT_EQ(IniGetFloats("CAR", c.key, def, out, ini, c.n), c.present) << c.key;
        for (int i = 0; i < c.n; ++i) EXPECT_EQ(out[i], c.expected[i]) << c.key << " " << i;
        if (c.n < 4) {
            EXPECT_EQ(out[c.n], -1) << "wrote past n for " << c.key;
        }
    }

    float v[3];
    EXPECT_EQ(IniGetVector("CAR", "two", def, v, ini), 1);
    EXPECT_EQ(v[2], 30);

    // Defaults and output are the same array here, so a skipped word must leave its element as it
    // was.
    float same[3] = {7, 8, 9};
    EXPECT_EQ(IniGetFloatArray("CAR", "hashed", same, same, ini, 3), 1);
    EXPECT_EQ(same[0], 1.5f);
    EXPECT_EQ(same[1], 8);
    EXPECT_EQ(same[2], 3);

    float filled[5];
    EXPECT_EQ(IniGetFloatsFill("CAR", "two", 0.5f, filled, ini, 5), 1);
    EXPECT_EQ(filled[1], 2);
    EXPECT_EQ(filled[4], 0.5f);
}

TEST_F(Ini, LongLists)
{
    // Each word chooses its own base, so 0x10 is 16 and 010 is 8. A tab separates words as a blank
    // does, and the fourth place falls back to def.
    int32_t out[4];
    const int32_t def[4] = {1, 2, 3, 4};
    EXPECT_EQ(IniGetLongs("CAR", "longs", def, out, ini, 4), 1);
    EXPECT_EQ(out[0], 16);
    EXPECT_EQ(out[1], -3);
    EXPECT_EQ(out[2], 8);
    EXPECT_EQ(out[3], 4);
    EXPECT_EQ(IniGetLongsFill("CAR", "missing", 430, out, ini, 4), 0);
    EXPECT_EQ(out[3], 430);
}

TEST_F(Ini, TextAlreadyReadAnswersAsItsFile)
{
    // Read before the file is removed; the name given to the source below is the one that error
    // messages show.
    const platform::ProfileData data = platform::ProfileData::read(ini);
    std::filesystem::remove(ini);  // from here on only the text in memory can answer
    const IniSource memory(data, "memory.ini");
    const char* keys[] = {"hex", "octal", "plain", "never", "empty", "missing", "real", "big"};
    const int32_t expected[] = {31, 8, -42, 99, 99, 99, 2, 70000};
    for (size_t i = 0; i < std::size(keys); ++i) {
        int32_t v = 0;
        ini_get_long("ENV", keys[i], 99, v, memory);
        EXPECT_EQ(v, expected[i]) << keys[i];
    }
    EXPECT_EQ(ini_get_text("ENV", "real", "off", memory, 4), "2.5");
    float floats[3];
    const float def[3] = {10, 20, 30};
    EXPECT_EQ(IniGetFloats("CAR", "hashed", def, floats, memory, 3), 1);
    EXPECT_EQ(floats[1], 20);
    EXPECT_EQ(EXIT_CODE_OF(IniGetFloats("CAR", "bad", def, floats, memory, 3)), 1);
    EXPECT_NE(read_file("error.log").find("memory.ini-[CAR]-bad:\n Non float word \"2.0x\"."), std::string::npos);
}

TEST_F(Ini, MalformedListWordsAreFatal)
{
    float out[3];
    const float def[3] = {};
    // A list word must be a number to its last character, although a single value such as 2.5e1xyz
    // is accepted.
    EXPECT_EQ(EXIT_CODE_OF(IniGetFloats("CAR", "bad", def, out, ini, 3)), 1);
    EXPECT_NE(read_file("error.log").find("truck.ini-[CAR]-bad:\n Non float word \"2.0x\"."), std::string::npos);

    int32_t longs[2];
    const int32_t ldef[2] = {};
    EXPECT_EQ(EXIT_CODE_OF(IniGetLongs("CAR", "badlong", ldef, longs, ini, 2)), 1);
    EXPECT_NE(read_file("error.log").find("truck.ini-[CAR]-badlong:\n Non long word \"1.5\"."), std::string::npos);

    // "Off" is not the absent marker, so it is read as a word, and it is no number.
    EXPECT_EQ(EXIT_CODE_OF(IniGetFloats("CAR", "upper", def, out, ini, 1)), 1);
}

}  // namespace
