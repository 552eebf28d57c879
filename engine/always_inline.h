// Inlining the hot paths' small header helpers everywhere, and a clamp that inlines too.
#pragma once

// An inline function's out-of-line copy is kept once per program, and the linker takes the first it
// meets. In the sanitizer build that is the unoptimised test program's copy, and the optimised
// libraries call it wherever they did not inline the helper, which is often: the undefined-behaviour
// checks make the compiler give up inlining even a clamp or a list step. Marked helpers inline
// always, also into code built without optimising.
#if defined(__GNUC__)
#define HAULWAY_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define HAULWAY_ALWAYS_INLINE inline
#endif

// std::clamp's value (lo when v < lo, else hi when hi < v, else v), for per-vertex and per-edge code.
template <class T>
HAULWAY_ALWAYS_INLINE T clamp_inline(T v, T lo, T hi)
{
    return v < lo ? lo : hi < v ? hi : v;
}
