#!/usr/bin/env bash
# Writes the default world into a data folder when it is missing, incomplete or older than its
# generator: world_data.sh GENERATOR FOLDER. The player's truck.ini survives a new world, also one
# the generator could not finish (a full disk): the folder keeps the player's file until the new
# world is written whole, whatever became of the generator.
set -euo pipefail
generator=$1
data=$2
mkdir -p "$data"
ini=$data/truck.ini
keep=$data/.truck.ini.keep
# A kept copy left by a run that was stopped before it put it back is the player's file: it goes
# back first, so that a newer world's settings never stand in for it, nor is it kept over.
if [ -f "$keep" ]; then mv -f "$keep" "$ini"; fi
# The stamp lists the files the generator wrote. The world is written again when the generator
# changed or when one of its files is missing (a world whose stamp lists nothing is an old one).
stamp=$data/.worldgen-stamp
whole=0
if [ -s "$stamp" ] && [ ! "$generator" -nt "$stamp" ]; then
  whole=1
  while IFS= read -r name; do
    if [ ! -f "$data/$name" ]; then whole=0; break; fi
  done < "$stamp"
fi
[ "$whole" = 1 ] && exit 0
# The copy is made whole under another name before it counts as kept: a copy cut short by a full
# disk must never be put back over the player's file.
if [ -f "$ini" ]; then
  if ! cp "$ini" "$keep.new"; then
    rm -f "$keep.new"
    echo "The settings in $ini could not be kept aside; the world is not written again." >&2
    exit 1
  fi
  mv -f "$keep.new" "$keep"
fi
status=0
"$generator" "$data" --list > "$stamp.new" || status=$?
# Put back whatever the generator did (a rename: it needs no room on the disk).
if [ -f "$keep" ]; then mv -f "$keep" "$ini"; fi
if [ "$status" != 0 ]; then
  rm -f "$stamp.new"
  echo "The world could not be written in $data (the generator ended with status $status)." >&2
  exit "$status"
fi
mv -f "$stamp.new" "$stamp"
