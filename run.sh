#!/usr/bin/env bash
# Sets up a Debian machine, builds the game, writes the default world and plays it.
set -euo pipefail
cd "$(dirname "$0")"
./tools/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target haulway worldgen
mkdir -p data
# Regenerate the world only when the generator changed.
if [ ! -f data/.worldgen-stamp ] || [ build/worldgen -nt data/.worldgen-stamp ]; then
  # The player's settings survive a new world.
  if [ -f data/truck.ini ]; then cp data/truck.ini data/.truck.ini.keep; fi
  build/worldgen data
  if [ -f data/.truck.ini.keep ]; then mv data/.truck.ini.keep data/truck.ini; fi
  touch data/.worldgen-stamp
fi
cd data
exec ../build/haulway "$@"
