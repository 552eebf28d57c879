#!/usr/bin/env bash
# Sets up a Debian machine, builds the game, writes the default world and plays it.
set -euo pipefail
cd "$(dirname "$0")"
./tools/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target haulway worldgen
mkdir -p data
# The stamp lists the files the generator wrote. The world is written again when the generator
# changed or when one of its files is missing (a world whose stamp lists nothing is an old one).
stamp=data/.worldgen-stamp
whole=0
if [ -s "$stamp" ] && [ ! build/worldgen -nt "$stamp" ]; then
  whole=1
  while IFS= read -r name; do
    if [ ! -f "data/$name" ]; then whole=0; break; fi
  done < "$stamp"
fi
if [ "$whole" = 0 ]; then
  # The player's settings survive a new world.
  if [ -f data/truck.ini ]; then cp data/truck.ini data/.truck.ini.keep; fi
  build/worldgen data --list > "$stamp.new"
  if [ -f data/.truck.ini.keep ]; then mv data/.truck.ini.keep data/truck.ini; fi
  mv "$stamp.new" "$stamp"
fi
cd data
exec ../build/haulway "$@"
