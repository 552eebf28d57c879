// Bounded little-endian cursor over a file's bytes: every read is checked against what was read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/always_inline.h"

// A reader never touches memory outside [data, data + size). A read past the end
// yields zeros and marks the reader failed; callers test failed() where a fault matters.
class ByteReader {
public:
    ByteReader() = default;
    ByteReader(const void* data, size_t size)
        : data_(static_cast<const uint8_t*>(data)), size_(size) {}

    size_t size() const { return size_; }
    size_t pos() const { return pos_; }
    HAULWAY_ALWAYS_INLINE size_t remaining() const { return pos_ < size_ ? size_ - pos_ : 0; }
    bool failed() const { return failed_; }
    bool at_end() const { return pos_ >= size_; }
    const uint8_t* data() const { return data_; }
    void fail() { failed_ = true; }

    // Moves to an absolute position; a position past the end fails.
    bool seek(size_t pos) {
        if (pos > size_) { failed_ = true; pos_ = size_; return false; }
        pos_ = pos;
        return true;
    }
    bool skip(size_t n) {
        if (n > remaining()) { failed_ = true; pos_ = size_; return false; }
        pos_ += n;
        return true;
    }

    // Copies n bytes; a short read copies nothing, zero-fills and fails.
    HAULWAY_ALWAYS_INLINE bool bytes(void* out, size_t n) {
        if (n > remaining()) {
            std::memset(out, 0, n);
            failed_ = true;
            pos_ = size_;
            return false;
        }
        if (n) std::memcpy(out, data_ + pos_, n);
        pos_ += n;
        return true;
    }
    // A view of the next n bytes (null and failed when they are not all there).
    const uint8_t* view(size_t n) {
        if (n > remaining()) { failed_ = true; pos_ = size_; return nullptr; }
        const uint8_t* p = data_ + pos_;
        pos_ += n;
        return p;
    }

    HAULWAY_ALWAYS_INLINE uint8_t u8() { uint8_t b[1]; bytes(b, 1); return b[0]; }
    HAULWAY_ALWAYS_INLINE uint16_t u16() { uint8_t b[2]; bytes(b, 2); return uint16_t(b[0] | (b[1] << 8)); }
    HAULWAY_ALWAYS_INLINE uint32_t u32() {
        uint8_t b[4];
        bytes(b, 4);
        return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    }
    int32_t i32() { return int32_t(u32()); }
    float f32() {
        uint32_t w = u32();
        float f;
        std::memcpy(&f, &w, 4);
        return f;
    }
    // A 32-byte name field; the copy is always terminated, also when the field has no NUL.
    void name32(char out[32]) {
        bytes(out, 32);
        out[31] = 0;
    }

private:
    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
    size_t pos_ = 0;
    bool failed_ = false;
};
