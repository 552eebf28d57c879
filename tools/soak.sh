#!/usr/bin/env bash
# The long soak: every race of the soak test (the circuit in both page depths; 0, 1, 3 and 7 rivals;
# the player driving a line and standing; the night city, trial, country and mountain routes with 1
# and 7 rivals and the circuit with 1, played in process, the player driving until the land's edge
# holds the truck, its speed watched) for 6000 frames each (two minutes of race, or as many as
# the first argument says), the game built by clang under AddressSanitizer, LeakSanitizer and
# UndefinedBehaviorSanitizer in build-asan/ as ./test.sh builds it. Beside the races it plays replays
# whole from fresh programs: the demonstration by DEMO (first, after a quick race, after the town)
# into its restart, and each route's recording of that many frames through DEMO and the town's
# REPLAY. With them, whole races on every route (the player standing or driven by the computer, up
# to 70000 frames each, or as many as the second argument says; 0 leaves them out; several under a
# few random states besides a fresh process's): every rival finishes with a time, no truck's state
# is ever no number, the computer-driven truck stops in the depot at the route's end, the places
# follow the times. A run passes when it exits 0 with no sanitizer report and nothing in error.log.
# The races run side by side, one per core.
set -euo pipefail
cd "$(dirname "$0")/.."
./tools/deps.sh
frames=${1:-6000}
jobs=$(nproc)
CC=clang CXX=clang++ cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
    -DHAULWAY_UNITY=ON -DHAULWAY_TESTS=ON -DHAULWAY_BENCH=OFF -DHAULWAY_SANITIZE=address,undefined >/dev/null
cmake --build build-asan -j "$jobs" --target haulway worldgen test_soak
rm -rf build-asan/test-world
build-asan/worldgen build-asan/test-world >/dev/null
mkdir -p build-asan/logs
race_frames=${2:-70000}
export HAULWAY_TEST_WORLD=$PWD/build-asan/test-world HAULWAY_SOAK_FRAMES=$frames HAULWAY_RACE_FRAMES=$race_frames
export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp
# One shard of the cases per process, each in its own log.
seq 0 $((jobs - 1)) | xargs -P "$jobs" -I{} sh -c "cd build-asan/tests &&
    GTEST_TOTAL_SHARDS=$jobs GTEST_SHARD_INDEX={} ./test_soak >../logs/soak_{}.log 2>&1 ||
    { echo 'FAILED: soak shard {}'; grep -E 'FAILED|Failure' -A12 ../logs/soak_{}.log | head -n 120; exit 1; }"
echo "soak passed: $(cat build-asan/logs/soak_*.log | grep -c '^\[       OK \]') races of $frames frames"
