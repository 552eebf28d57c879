#!/usr/bin/env bash
# Sets up a Debian machine, builds everything and runs every test, then each fuzzer over its corpus.
set -euo pipefail
cd "$(dirname "$0")"
./tools/deps.sh
jobs=$(nproc)
# Each step says when it starts and the processor time spent so far (user and system, of the steps
# before it): where the run's time goes.
timing=$(mktemp)
trap 'rm -f "$timing"' EXIT
phase() { times >"$timing"; echo "== $1 (at ${SECONDS}s; so far $(tail -n 1 "$timing") user and system)"; }
phase "the game, its tests and benchmarks (build)"

# Line tables are all a failing test's report needs; full debug information would make the build a
# third slower. Each build here is a clean one: the libraries compile in batches (HAULWAY_UNITY).
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
    -DHAULWAY_UNITY=ON -DHAULWAY_TESTS=ON -DHAULWAY_BENCH=ON >/dev/null
cmake --build build -j "$jobs"
# The tests that play on the default world copy this one, written once here by the generator program,
# instead of each program generating its own (the generator's own tests still run it in process).
rm -rf build/test-world
build/worldgen build/test-world >/dev/null
export HAULWAY_TEST_WORLD=$PWD/build/test-world
phase "the tests (build)"
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 600

# The same tests built by clang under AddressSanitizer (LeakSanitizer on) and UndefinedBehaviorSanitizer,
# in a folder of their own: a report of either fails its test. Each test program runs whole, in one
# process (a process per test would generate the default world again for every case, which the
# sanitizers make slow); the programs run side by side.
phase "the tests under AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer (build-asan)"
# Line tables here too: the sanitizers' reports name files and lines, which is all they need.
CC=clang CXX=clang++ cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
    -DHAULWAY_UNITY=ON -DHAULWAY_TESTS=ON -DHAULWAY_BENCH=OFF -DHAULWAY_SANITIZE=address,undefined >/dev/null
cmake --build build-asan -j "$jobs"
mkdir -p build-asan/logs
export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp
# Their shared world comes from this build's own generator (checked here too): another compiler's
# floating point paints a few texture bytes differently, and one test compares the bytes.
rm -rf build-asan/test-world
build-asan/worldgen build-asan/test-world >/dev/null
export HAULWAY_TEST_WORLD=$PWD/build-asan/test-world
phase "the sanitizer tests"
# Largest programs first, so that the last to start is a short one.
find build-asan/tests -maxdepth 1 -type f -perm -u+x -name 'test_*' -printf '%s %p\n' | sort -rn | cut -d' ' -f2 |
    xargs -P "$jobs" -I{} sh -c 'cd build-asan/tests && ./$(basename {}) >../logs/$(basename {}).log 2>&1 ||
        { echo "FAILED: $(basename {})"; tail -n 80 ../logs/$(basename {}).log; exit 1; }'
phase "sanitizer tests passed; ThreadSanitizer (build-tsan)"

# The programs' threads under ThreadSanitizer (clang): the sound thread, and the world-part loader
# beside the main thread.
CC=clang CXX=clang++ cmake -S . -B build-tsan -G Ninja -DHAULWAY_SANITIZE=thread -DHAULWAY_UNITY=ON -DHAULWAY_TESTS=ON -DHAULWAY_BENCH=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" >/dev/null
cmake --build build-tsan -j "$jobs" --target test_threads
export TSAN_OPTIONS=halt_on_error=1 LSAN_OPTIONS=
(cd build-tsan/tests && ./test_threads --gtest_filter='Device.*:Mixer.*:Interface.*:Modules.*:WorldParts.*:Registry.LoaderThread*')

# Fuzzers: each target over its corpus in fuzz/corpus/ (seeds, and every input a fuzzing run found
# at fault, kept once mended), as the sanitizer build made them. The corpus alone, with no new inputs
# made: what a target meets then does not hang on a random seed or on how fast the machine runs, so
# every run of one commit gives the same verdict. ./tools/fuzz.sh explores for new inputs, from new
# seeds and as long as it is asked to.
if ls fuzz/*.cpp >/dev/null 2>&1; then
  phase "the fuzzers"
  # Each target over its own corpus (absolute: a target may change its working folder), side by side.
  fuzz_one() {
    target=$1 name=$(basename "$1")
    corpus=$PWD/fuzz/corpus/$name
    [ -d "$corpus" ] || { echo "FAILED: $name has no corpus in fuzz/corpus/"; return 1; }
    "$target" -runs=0 -rss_limit_mb=2048 -print_final_stats=1 "$corpus" \
        2>build-asan/logs/$name.log || { echo "FAILED: $name"; tail -n 60 build-asan/logs/$name.log; return 1; }
    echo "$name: $(grep -oE 'stat::number_of_executed_units: *[0-9]+' build-asan/logs/$name.log)"
  }
  export -f fuzz_one
  find build-asan/fuzz -maxdepth 1 -type f -perm -u+x -name 'fuzz_*' | sort |
      xargs -P "$jobs" -I{} bash -c 'fuzz_one {}'
fi
phase "done"
