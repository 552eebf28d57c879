// Binary primitives on standard streams and the token scanner.
#include "engine/stream.h"

#include <cstring>

// Numbers are assembled from and split into single bytes, so the data does not depend on the
// machine's byte order. Dwords go through two word calls, while floats carry their bit pattern
// through memcpy. A failed read_word gives -1, which no stored word can give, as those lie in 0 to
// 65535. next_token works apart from the streams, cutting a text line in place.
int32_t read_word(std::istream& in)
{
    unsigned char bytes[2];
    if (!in.read(reinterpret_cast<char*>(bytes), 2)) return -1;
    return bytes[0] + 256 * bytes[1];
}

void write_word(int32_t value, std::ostream& out)
{
    char bytes[2] = {char(value & 255), char((value >> 8) & 255)};
    out.write(bytes, 2);
}

int32_t read_dword(std::istream& in)
{
    uint32_t low = uint32_t(read_word(in));
    uint32_t high = uint32_t(read_word(in));
    // When the stream ends after the low word, the high one is -1, so 0x5678 becomes 0xFFFF5678.
    return int32_t((high << 16) | (low & 0xFFFF));
}

void write_dword(int32_t value, std::ostream& out)
{
    write_word(value, out);
    write_word(value >> 16, out);
}

float read_float(std::istream& in)
{
    unsigned char bytes[4];
    if (!in.read(reinterpret_cast<char*>(bytes), 4)) return 0.0f;
    uint32_t bits = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

void write_float(float value, std::ostream& out)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    char bytes[4] = {char(bits), char(bits >> 8), char(bits >> 16), char(bits >> 24)};
    out.write(bytes, 4);
}

void read_name(char name[32], std::istream& in)
{
    std::memset(name, 0, 32);
    in.read(name, 32);
}

void write_name(const char name[32], std::ostream& out)
{
    out.write(name, 32);
}

char* next_token(char** cursor)
{
    if (!cursor || !*cursor) return nullptr;
    // Unsigned, so that characters above 127 belong to a word and are not taken for control codes
    // below 32.
    unsigned char* p = reinterpret_cast<unsigned char*>(*cursor);
    while (*p == ' ' || *p == '\t') ++p;
    if (*p < 32) {
        *cursor = nullptr;
        return nullptr;
    }
    char* token = reinterpret_cast<char*>(p);
    while (*p > 32) ++p;
    if (*p == ' ' || *p == '\t') {
        *p = 0;
        ++p;
        *cursor = (*p >= 32 || *p == '\t') ? reinterpret_cast<char*>(p) : nullptr;
    } else {
        *p = 0;
        *cursor = nullptr;
    }
    return token;
}
