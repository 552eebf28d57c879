#!/usr/bin/env bash
# Exploring fuzz runs, outside the test run: every target built for real fuzzing (each library
# instrumented for coverage, in build-fuzz/), each run for the first argument's seconds (default 60)
# from a new random seed over its corpus, which grows in build-fuzz/corpus/ from run to run; the
# second argument picks targets by name (a grep pattern). A failing input is left in the target's
# working folder, which its log names: keep it in fuzz/corpus/<target>/ once its fault is mended,
# so that ./test.sh meets it on every run.
set -euo pipefail
cd "$(dirname "$0")/.."
./tools/deps.sh
seconds=${1:-60}
pattern=${2:-.}
jobs=$(nproc)
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHAULWAY_FUZZ=ON >/dev/null
cmake --build build-fuzz -j "$jobs"
mkdir -p build-fuzz/logs
export seconds
explore() {
  target=$1 name=$(basename "$1")
  corpus=$PWD/build-fuzz/corpus/$name
  mkdir -p "$corpus"
  [ -d "fuzz/corpus/$name" ] && cp -n fuzz/corpus/"$name"/* "$corpus"/ 2>/dev/null || true
  "$target" -max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=1 "$corpus" \
      2>build-fuzz/logs/$name.log || { echo "FAILED: $name (build-fuzz/logs/$name.log)"; tail -n 40 build-fuzz/logs/$name.log; return 1; }
  echo "explored $name for ${seconds}s: $(grep -oE 'stat::number_of_executed_units: *[0-9]+' build-fuzz/logs/$name.log)"
}
export -f explore
find build-fuzz/fuzz -maxdepth 1 -type f -perm -u+x -name 'fuzz_*' | grep -E "$pattern" | sort |
    xargs -P "$jobs" -I{} bash -c 'explore {}'
