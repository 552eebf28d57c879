// Profile files: lookups in any case, defaults, comments, enumeration and rewrites that keep the rest.
#include <sys/stat.h>

#include <cstring>

#include "core_fixture.h"
#include "platform/profile.h"

namespace {

// Checks lookups, listings and rewrites of files made of [section] headers and key=value lines.
// Most tests write a file, call the profile functions on it, and compare either the value returned
// or the whole text left on disk. The same operations on text held in memory must give the same
// answers as the file calls. The get helper returns a value as a string and checks that the
// reported length fits it.
class Profile : public CoreFixture {
protected:
    std::string get(const char* section, const char* key, const char* def = "N", const char* path = "truck.ini")
    {
        char out[96];
        size_t n = platform::profile_get_string(section, key, def, out, sizeof out, path);
        EXPECT_EQ(n, std::strlen(out));
        return out;
    }
};

TEST_F(Profile, LooksUpValuesAsTheProfileCallsDo)
{
    // Blanks around a key and its value are dropped, while quotes protect the blanks inside them.
    // The lines end in CR LF, and the CR must not become part of a value.
    write_file("truck.ini",
               "; settings\r\n"
               "[ENV]\r\n"
               "  Width = 640  \r\n"
               "lang=eng\r\n"
               ";depth=8\r\n"
               "quoted=\" padded \"\r\n"
               "empty=\r\n"
               "[render]\r\n"
               "lang=second\r\n"
               "[env]\r\n"
               "extra=late\r\n");
    // "N" is the default, so it marks a key that was not found. An empty value is found and gives
    // "". The commented line answers neither as depth nor as ;depth.
    struct Case {
        const char *section, *key, *expected;
    } cases[] = {
        {"ENV", "width", "640"},     {"env", "WIDTH", "640"},       {"Env", "lang", "eng"},
        {"RENDER", "lang", "second"}, {"ENV", "depth", "N"},         {"ENV", ";depth", "N"},
        {"ENV", "quoted", " padded "}, {"ENV", "empty", ""},        {"ENV", "missing", "N"},
        {"NOPE", "lang", "N"},        {"ENV", "extra", "N"},  // only the first section of a name is read
    };
    for (const Case& c : cases) EXPECT_EQ(get(c.section, c.key), c.expected) << c.section << "/" << c.key;
}

TEST_F(Profile, DefaultsAndTruncation)
{
    EXPECT_EQ(get("ENV", "x", "off  "), "off");  // absent file; trailing blanks of a default go
    // A null default behaves as empty text.
    EXPECT_EQ(get("ENV", "x", nullptr), "");
    write_file("truck.ini", "[ENV]\nname=abcdefgh\n");
    // Room for three characters and the closing zero; the count returned is what was stored, not
    // the full length of 8.
    char out[4];
    EXPECT_EQ(platform::profile_get_string("ENV", "name", "", out, sizeof out, "truck.ini"), 3u);
    EXPECT_STREQ(out, "abc");
}

TEST_F(Profile, FindsFilesByBackslashAndAnyCase)
{
    std::filesystem::create_directory("Data");
    write_file("Data/Truck.INI", "[CAR]\nmodel=2\n");
    EXPECT_EQ(get("CAR", "model", "N", ".\\data\\truck.ini"), "2");
    // The write must find the existing file in spite of the other spelling; reading by the exact
    // name shows that this very file was changed.
    ASSERT_TRUE(platform::profile_write_string("CAR", "model", "3", ".\\DATA\\TRUCK.ini"));
    EXPECT_EQ(read_file("Data/Truck.INI"), "[CAR]\nmodel=3\n");
}

TEST_F(Profile, NamesThatAreNotOrdinaryFilesReadAsAbsent)
{
    // A pipe would block the reader for ever and a folder has no lines: both give the default.
    ASSERT_EQ(::mkfifo("pipe.ini", 0600), 0);
    std::filesystem::create_directory("folder.ini");
    EXPECT_EQ(get("ENV", "x", "dflt", "pipe.ini"), "dflt");
    EXPECT_EQ(get("ENV", "x", "dflt", "folder.ini"), "dflt");
}

TEST_F(Profile, ListsSectionsAndKeys)
{
    write_file("truck.ini", "[ENV]\na=1\nb=2\n[RENDER]\n");
    char out[64];
    // Without a section the call lists section names, each closed by a zero, with one more zero
    // after the last. The count leaves out that final zero: ENV and RENDER give 4 + 7 = 11, so n +
    // 1 covers 12.
    size_t n = platform::profile_get_string(nullptr, nullptr, "", out, sizeof out, "truck.ini");
    EXPECT_EQ(std::string(out, n + 1), std::string("ENV\0RENDER\0", 12));
    n = platform::profile_get_string("env", nullptr, "", out, sizeof out, "truck.ini");
    EXPECT_EQ(std::string(out, n + 1), std::string("a\0b\0", 5));
}

TEST_F(Profile, WritesKeepEveryOtherLine)
{
    const std::string original =
        "; comment\r\n[ENV]\r\nwidth=320\r\nheight=200\r\n\r\n[RENDER]\r\nfog=1\r\n";
    write_file("truck.ini", original);

    // The line keeps its place and its CR LF ending but takes the key as the caller spells it.
    ASSERT_TRUE(platform::profile_write_string("env", "WIDTH", "640", "truck.ini"));
    EXPECT_EQ(read_file("truck.ini"),
              "; comment\r\n[ENV]\r\nWIDTH=640\r\nheight=200\r\n\r\n[RENDER]\r\nfog=1\r\n");

    ASSERT_TRUE(platform::profile_write_string("ENV", "depth", "16", "truck.ini"));
    EXPECT_EQ(get("ENV", "depth"), "16");
    EXPECT_EQ(get("ENV", "height"), "200");
    EXPECT_EQ(get("RENDER", "fog"), "1");
    // A new key goes behind the last key of its section, before the blank line that separates it
    // from the next one.
    EXPECT_NE(read_file("truck.ini").find("height=200\r\ndepth=16\r\n\r\n[RENDER]"), std::string::npos);

    ASSERT_TRUE(platform::profile_write_string("EFFECTS", "rain", "1", "truck.ini"));
    EXPECT_EQ(get("EFFECTS", "rain"), "1");

    // A null value removes the key; a null key, as below, removes the whole section.
    ASSERT_TRUE(platform::profile_write_string("ENV", "height", nullptr, "truck.ini"));
    EXPECT_EQ(get("ENV", "height"), "N");
    ASSERT_TRUE(platform::profile_write_string("RENDER", nullptr, nullptr, "truck.ini"));
    EXPECT_EQ(get("RENDER", "fog"), "N");
    EXPECT_EQ(get("ENV", "WIDTH"), "640");

    // No temporary file is left behind.
    int files = 0;
    for (auto& e : std::filesystem::directory_iterator(".")) files += e.is_regular_file();
    EXPECT_EQ(files, 1);
}

TEST_F(Profile, TextInMemoryEditsAndAnswersAsTheFileCalls)
{
    const std::string original = "; comment\r\n[ENV]\r\nwidth=320\r\nheight=200\r\n\r\n[RENDER]\r\nfog=1\r\n";
    write_file("truck.ini", original);
    // Starts from the same text as the file; from here on both copies receive the same edits.
    platform::ProfileData data(original);
    EXPECT_EQ(data.text(), original);
    struct Edit {
        const char *section, *key, *value;
        // Whether the text is altered. Removing something absent gives false here, while the file
        // call still reports success.
        bool changes;
    } edits[] = {
        {"env", "WIDTH", "640", true},  {"ENV", "depth", "16", true},    {"EFFECTS", "rain", "1", true},
        {"ENV", "height", nullptr, true}, {"RENDER", nullptr, nullptr, true}, {"NOPE", "x", nullptr, false},
        {"NOPE", nullptr, nullptr, false}, {"ENV", "absent", nullptr, false},
    };
    // Each edit leaves the text the file call writes, and the edited lines answer before any rereading.
    auto listing = [](const platform::ProfileData* from, const char* section) {
        char out[256];
        size_t n = from ? from->get_string(section, nullptr, "", out, sizeof out)
                        : platform::profile_get_string(section, nullptr, "", out, sizeof out, "truck.ini");
        return std::string(out, n);
    };
    for (const Edit& e : edits) {
        // A null key cannot be appended to a string, so it is replaced by a word.
        SCOPED_TRACE(std::string(e.section) + "/" + (e.key ? e.key : "(section)"));
        EXPECT_EQ(data.write_string(e.section, e.key, e.value), e.changes);
        ASSERT_TRUE(platform::profile_write_string(e.section, e.key, e.value, "truck.ini"));
        EXPECT_EQ(data.text(), read_file("truck.ini"));
        EXPECT_EQ(listing(&data, nullptr), listing(nullptr, nullptr));
        // EFFECTS is asked for before the third edit creates it, and RENDER after it has been
        // removed, so absent sections are compared too.
        for (const char* section : {"ENV", "EFFECTS", "RENDER"}) {
            EXPECT_EQ(listing(&data, section), listing(nullptr, section));
            for (const char* key : {"width", "depth", "height", "rain", "fog"}) {
                char value[32];
                data.get_string(section, key, "N", value, sizeof value);
                EXPECT_EQ(value, get(section, key)) << section << "/" << key;
            }
        }
    }
}

TEST_F(Profile, WriteCreatesTheFileAndFailsCleanlyWhereItCannot)
{
    ASSERT_TRUE(platform::profile_write_string("ENV", "lang", "eng", "new.ini"));
    // A file made from nothing gets plain LF endings, while the CR LF of an existing file is kept.
    EXPECT_EQ(read_file("new.ini"), "[ENV]\nlang=eng\n");
    // Missing folders are not created; the call returns false.
    EXPECT_FALSE(platform::profile_write_string("ENV", "lang", "eng", "no/such/folder/x.ini"));
}

}  // namespace
