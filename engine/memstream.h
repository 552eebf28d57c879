// An input stream over bytes already in memory (a mapped file, a packet), for the binary readers.
#pragma once

#include <cstddef>
#include <istream>
#include <streambuf>

class MemoryStreamBuf : public std::streambuf {
public:
    MemoryStreamBuf(const void* data, size_t size)
    {
        char* begin = const_cast<char*>(static_cast<const char*>(data));
        setg(begin, begin, begin + size);
    }

protected:
    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override
    {
        if (!(which & std::ios_base::in)) return pos_type(off_type(-1));
        off_type base = dir == std::ios_base::beg ? 0 : dir == std::ios_base::cur ? gptr() - eback() : egptr() - eback();
        off_type target = base + off;
        if (target < 0 || target > egptr() - eback()) return pos_type(off_type(-1));
        setg(eback(), eback() + target, egptr());
        return pos_type(target);
    }
    pos_type seekpos(pos_type pos, std::ios_base::openmode which) override
    {
        return seekoff(off_type(pos), std::ios_base::beg, which);
    }
};

// Reads the bytes in place; they must outlive the stream. Seeking beyond either end fails.
class MemoryInStream : public std::istream {
public:
    MemoryInStream(const void* data, size_t size) : std::istream(nullptr), buffer_(data, size) { rdbuf(&buffer_); }

private:
    MemoryStreamBuf buffer_;
};
