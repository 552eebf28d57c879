// The heap in large pages: a fresh process's first load touches tens of megabytes, and in 4 KiB
// pages each first touch was a page fault.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/process.h"
#include "sanitized_build.h"

namespace {

// Whether the mapping holding the address may take large pages ("THPeligible: 1" in smaps), and
// whether it was found at all.
bool large_pages_at(const void* address, bool& found) {
  const uintptr_t at = uintptr_t(address);
  std::ifstream maps("/proc/self/smaps");
  found = false;
  bool inside = false;
  for (std::string line; std::getline(maps, line);) {
    uintptr_t begin = 0, end = 0;
    char dash = 0;
    std::istringstream range(line);
    if (range >> std::hex >> begin >> dash >> end && dash == '-' && line.find(':') > line.find(' ')) {
      inside = at >= begin && at < end;
      found = found || inside;
      continue;
    }
    if (inside && line.rfind("THPeligible:", 0) == 0) return line.find('1') != std::string::npos;
  }
  return false;
}

}  // namespace

TEST(HeapPages, BlocksOfALoadComeFromLargePagesOnceAsked) {
  if (kSanitizedBuild) GTEST_SKIP() << "the sanitizers keep their own heap";
  std::ifstream setting("/sys/kernel/mm/transparent_hugepage/enabled");
  std::string modes;
  std::getline(setting, modes);
  if (modes.find("[never]") != std::string::npos || modes.empty()) GTEST_SKIP() << "no large pages here";

  ASSERT_TRUE(platform::use_large_heap_pages());
  EXPECT_TRUE(platform::use_large_heap_pages()) << "a second call keeps the first one's answer";
  // A texture's megabytes (a block past the old 128 KiB limit had a mapping of its own, in small
  // pages) and a mesh's many smaller blocks, past the holes that the test program's own start left
  // in the heap before the call.
  std::unique_ptr<char[]> texture(new char[size_t(12) << 20]);
  bool found = false;
  EXPECT_TRUE(large_pages_at(texture.get() + (size_t(6) << 20), found));
  EXPECT_TRUE(found);
  std::vector<std::unique_ptr<char[]>> mesh;
  for (int i = 0; i < 64; ++i) mesh.emplace_back(new char[size_t(256) << 10]);
  EXPECT_TRUE(large_pages_at(mesh.back().get(), found));
  EXPECT_TRUE(found);
}
