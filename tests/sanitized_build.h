// Whether this test program was built under AddressSanitizer or ThreadSanitizer, which slow the code
// several times over: expectations about timing and checks that only repeat work the sanitizer stage
// already does elsewhere are left out there.
#pragma once

#include <algorithm>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define HAULWAY_SANITIZED_BUILD 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(HAULWAY_SANITIZED_BUILD)
inline constexpr bool kSanitizedBuild = true;
#else
inline constexpr bool kSanitizedBuild = false;
#endif

#include <string>

// Where a sanitizer's report begins in a program's output (AddressSanitizer, LeakSanitizer or
// UndefinedBehaviorSanitizer), or npos when none spoke.
inline size_t sanitizer_report_at(const std::string& out)
{
    size_t at = std::string::npos;
    for (const char* report : {"AddressSanitizer", "LeakSanitizer", "runtime error:"})
        at = std::min(at, out.find(report));
    return at;
}
