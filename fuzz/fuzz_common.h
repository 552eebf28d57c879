// Small helpers of the text, profile and stream fuzz targets: checked invariants, split inputs.
#pragma once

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

}  // namespace fuzz
