// Binary word order of the data files, memory streams and the in-place token scanner.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "engine/memstream.h"
#include "engine/stream.h"

namespace {

// These tests check byte-level reading and writing, then the tokenizer. Values go through the
// write functions into a string stream, the raw bytes are compared, and the same bytes are read
// back through MemoryInStream, including reads that run past the end. The scanner tests drive
// next_token through a cursor that it moves along a mutable, zero-terminated buffer and sets to
// null once the line is used up.
std::string bytes_of(const std::ostringstream& out) { return out.str(); }

TEST(Stream, WordsAndDoubleWordsAreLowFirst)
{
    std::ostringstream out;
    write_word(0x1234, out);
    write_dword(305419896, out);
    write_dword(-2, out);
    write_float(1.0f, out);
    // 305419896 is 0x12345678, so its bytes come out as 78 56 34 12. The length 14 (2 + 4 + 4 + 4)
    // must be given, because the literal holds zero bytes and would otherwise end at the first
    // one.
    EXPECT_EQ(bytes_of(out), std::string("\x34\x12\x78\x56\x34\x12\xfe\xff\xff\xff\x00\x00\x80\x3f", 14));

    std::string data = out.str();
    MemoryInStream in(data.data(), data.size());
    EXPECT_EQ(read_word(in), 0x1234);
    EXPECT_EQ(read_dword(in), 305419896);
    EXPECT_EQ(read_dword(in), -2);
    EXPECT_EQ(read_float(in), 1.0f);
    EXPECT_EQ(read_word(in), -1);  // end of the stream: all bits set, never a valid marker
}

TEST(Stream, HighWordsAndHalfWordAtTheEnd)
{
    const unsigned char data[] = {0xFE, 0xFF, 0x01};
    MemoryInStream in(data, sizeof data);
    // The word comes back as 65534 and not as -2, which keeps -1 free to mean the end. The single
    // byte left over is not returned as half a word.
    EXPECT_EQ(read_word(in), 0xFFFE);
    EXPECT_EQ(read_word(in), -1);
}

TEST(Stream, NamesAreFixed32ByteFields)
{
    char name[32] = "road_01";
    std::ostringstream out;
    write_name(name, out);
    ASSERT_EQ(out.str().size(), 32u);

    std::string data = out.str() + "xyz";
    MemoryInStream in(data.data(), data.size());
    char back[32];
    read_name(back, in);
    EXPECT_EQ(std::memcmp(back, name, 32), 0);
    // The buffer still holds "road_01" from the first read, so "xyz" compares equal only if the
    // old tail is cleared.
    read_name(back, in);  // a short read leaves the rest of the field zero
    EXPECT_STREQ(back, "xyz");
}

TEST(Stream, MemoryStreamSeeksInsideItsBytes)
{
    const char data[] = "0123456789";
    MemoryInStream in(data, 10);
    in.seekg(4);
    EXPECT_EQ(in.get(), '4');
    EXPECT_EQ(in.tellg(), 5);
    in.seekg(-1, std::ios::end);
    EXPECT_EQ(in.get(), '9');
    // Ten bytes allow positions up to 10, so 11 is the first one that must fail.
    in.seekg(11);
    EXPECT_TRUE(in.fail());
}

std::vector<std::string> tokens_of(std::string line, char** cursor_after_first = nullptr)
{
    std::vector<char> buffer(line.begin(), line.end());
    // The scanner works on a C string, so the copied line needs its own terminator.
    buffer.push_back(0);
    char* cursor = buffer.data();
    std::vector<std::string> words;
    while (char* word = next_token(&cursor)) {
        words.push_back(word);
        if (cursor_after_first && words.size() == 1) *cursor_after_first = cursor;
    }
    EXPECT_EQ(cursor, nullptr);
    return words;
}

TEST(TokenScanner, SplitsLinesOnBlanksAndTabs)
{
    using W = std::vector<std::string>;
    struct Case {
        const char* line;
        W words;
    } cases[] = {
        {"SPACE  node_1 SEND", {"SPACE", "node_1", "SEND"}},
        {"\tcol 3\ttex 2", {"col", "3", "tex", "2"}},
        {"last word\r\n", {"last", "word"}},
        {"word \r\nnext line", {"word"}},
        {"   ", {}},
        {"", {}},
        {"\xc0\xe1\xe2 x", {"\xc0\xe1\xe2", "x"}},  // code page 1251 letters belong to words
        {"a\tb\t\tc", {"a", "b", "c"}},
    };
    for (const Case& c : cases) EXPECT_EQ(tokens_of(c.line), c.words) << '"' << c.line << '"';
}

TEST(TokenScanner, CursorStopsOnTheSecondBlank)
{
    char line[] = "one  two";
    char* cursor = line;
    EXPECT_STREQ(next_token(&cursor), "one");
    // The first blank, at offset 3, is used up with the word. The second, at offset 4, is left for
    // the next call to skip.
    EXPECT_EQ(cursor, line + 4);
    EXPECT_STREQ(next_token(&cursor), "two");
    EXPECT_EQ(next_token(&cursor), nullptr);
    EXPECT_EQ(next_token(&cursor), nullptr);
    EXPECT_EQ(next_token(nullptr), nullptr);
}

}  // namespace
