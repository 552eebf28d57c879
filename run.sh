#!/usr/bin/env bash
# Sets up a Debian machine, builds the game, writes the default world and plays it.
set -euo pipefail
cd "$(dirname "$0")"
./tools/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target haulway worldgen
tools/world_data.sh build/worldgen data
cd data
exec ../build/haulway "$@"
