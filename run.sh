#!/usr/bin/env bash
# Sets up a Debian machine, builds the game, writes the default world and plays it.
set -euo pipefail
cd "$(dirname "$0")"
./tools/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHAULWAY_TESTS=OFF -DHAULWAY_BENCH=OFF >/dev/null
cmake --build build -j "$(nproc)" --target haulway $( [ -d tools/worldgen ] && [ -f tools/worldgen/CMakeLists.txt ] && echo worldgen )
mkdir -p data
if [ -x build/worldgen ]; then
  # Regenerate only when the generator changed.
  if [ ! -f data/.worldgen-stamp ] || [ build/worldgen -nt data/.worldgen-stamp ]; then
    build/worldgen data
    touch data/.worldgen-stamp
  fi
fi
if [ ! -f data/truck.ini ]; then
  # No world generator yet: the configuration with the game's defaults.
  cat > data/truck.ini <<'INI'
[ENV]
xres=320
yres=200
cres=1
xstretch=1
ystretch=1
ddraw=off
d3d=off
mouse=on
sound=off
langv=rus
protectinput=off
bordin=off
alttab=off
[RENDER]
statistic=off
clear=0
zbuf=off
INI
fi
cd data
exec ../build/haulway "$@"
