// The bytes the program's heap holds now, as its allocator counts them: the sanitizers' count in a
// sanitized build, else the C library's (its main arena and its mapped blocks; a test that wants
// the other threads' blocks counted too keeps them in the main arena with one_heap_arena()).
#pragma once

#include <cstddef>

#include <malloc.h>

#include "sanitized_build.h"
#if HAULWAY_SANITIZED_BUILD || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#include <sanitizer/allocator_interface.h>
#define HAULWAY_HEAP_BY_SANITIZER 1
#endif

inline size_t heap_in_use() {
#if HAULWAY_HEAP_BY_SANITIZER
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
#endif
}

// Every thread's blocks in the one arena that heap_in_use counts (as the game program keeps them).
inline void one_heap_arena() {
#if !HAULWAY_HEAP_BY_SANITIZER
  mallopt(M_ARENA_MAX, 1);
#endif
}
