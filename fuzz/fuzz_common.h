// Small helpers of the text, profile and stream fuzz targets: checked invariants, split inputs, the
// input written as the file a reader opens.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"

namespace fuzz {

// A broken invariant is a finding: say which and stop, so libFuzzer keeps the input.
[[noreturn]] inline void invariant_failed(const char* what, const char* file, int line) {
    std::fprintf(stderr, "invariant broken at %s:%d: %s\n", file, line, what);
    std::abort();
}
#define FUZZ_EXPECT(cond) ((cond) ? (void)0 : ::fuzz::invariant_failed(#cond, __FILE__, __LINE__))

// The input as text split at the first separator; `second` is empty and `found` false without one.
struct Split {
    std::string_view first, second;
    bool found = false;
};
inline Split split_at(const uint8_t* data, size_t size, std::string_view separator) {
    std::string_view all(reinterpret_cast<const char*>(data), size);
    size_t at = all.find(separator);
    if (at == std::string_view::npos) return {all, {}, false};
    return {all.substr(0, at), all.substr(at + separator.size()), true};
}

// The next piece of an input made of pieces, each a 16-bit little-endian length and that many
// bytes (a length past the end takes what is left); false when the input ends before a length.
inline bool next_piece(const uint8_t* data, size_t size, size_t& at, const uint8_t*& bytes, size_t& n) {
    if (at + 2 > size) return false;
    n = std::min(size_t(data[at] | (data[at + 1] << 8)), size - at - 2);
    bytes = data + at + 2;
    at += 2 + n;
    return true;
}

// Writes the bytes as a file in the working folder, where the reader under test opens it.
inline void put_file(const char* name, std::string_view data) {
    std::FILE* f = std::fopen(name, "wb");
    if (!f) return;
    // One write of the whole input, without a stream buffer allocated (and filled) for it.
    std::setvbuf(f, nullptr, _IONBF, 0);
    std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
}
inline void put_file(const char* name, const uint8_t* data, size_t size) {
    put_file(name, std::string_view(reinterpret_cast<const char*>(data), size));
}

}  // namespace fuzz
