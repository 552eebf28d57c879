// Little-endian byte buffer that the file writers fill: words, floats and 32-byte names.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace worldgen {

// A float's bits as the files store them in a word.
inline uint32_t float_bits(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return bits;
}

class Bytes {
public:
    void u8(uint8_t v) { data_.push_back(v); }
    void u16(uint16_t v) {
        u8(static_cast<uint8_t>(v));
        u8(static_cast<uint8_t>(v >> 8));
    }
    void u32(uint32_t v) {
        u16(static_cast<uint16_t>(v));
        u16(static_cast<uint16_t>(v >> 16));
    }
    void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
    void f32(float v) { u32(float_bits(v)); }
    // A name in a fixed field, NUL-terminated and zero-padded; longer names are a generator bug.
    void name(std::string_view text, size_t field = 32);
    void tag(const char (&four)[5]) {
        for (int i = 0; i < 4; ++i) u8(static_cast<uint8_t>(four[i]));
    }
    void append(const void* bytes, size_t count) {
        const auto* p = static_cast<const uint8_t*>(bytes);
        data_.insert(data_.end(), p, p + count);
    }
    void append(const std::vector<uint8_t>& other) { data_.insert(data_.end(), other.begin(), other.end()); }
    void zeros(size_t count) { data_.insert(data_.end(), count, 0); }
    void align4() {
        while (data_.size() % 4 != 0) data_.push_back(0);
    }
    void patch_u32(size_t offset, uint32_t v) {
        for (int i = 0; i < 4; ++i) data_[offset + i] = static_cast<uint8_t>(v >> (8 * i));
    }

    void reserve(size_t count) { data_.reserve(count); }
    std::vector<uint8_t> take() { return std::move(data_); }
    size_t size() const { return data_.size(); }
    const std::vector<uint8_t>& data() const { return data_; }
    std::vector<uint8_t>& data() { return data_; }

private:
    std::vector<uint8_t> data_;
};

}  // namespace worldgen
