// Chunk lists of the resource files: a four-letter tag, a 32-bit length, then the data padded to four bytes.
#pragma once

#include <cstring>

#include "scene/formats/byte_reader.h"

struct FileChunk {
    char tag[5] = {};  // terminated, so that three-letter tags such as "FOG" compare as strings
    size_t data = 0;   // position of the data in the list's reader
    uint32_t size = 0;

    bool is(const char* want) const { return std::memcmp(tag, want, 4) == 0; }
    // A reader over this chunk's data alone.
    ByteReader body(const ByteReader& list) const { return ByteReader(list.data() + data, size); }
    // Where the next chunk starts.
    size_t next() const { return data + ((size_t(size) + 3) & ~size_t(3)); }
};

// Reads the head of the chunk at the reader's position. False when the head is cut short
// or the length says more than the reader holds after it.
inline bool read_chunk(ByteReader& list, FileChunk& chunk) {
    list.bytes(chunk.tag, 4);
    chunk.size = list.u32();
    if (list.failed() || chunk.size > list.remaining()) return false;
    chunk.data = list.pos();
    return true;
}
