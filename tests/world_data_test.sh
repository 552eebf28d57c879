#!/usr/bin/env bash
# The player's truck.ini survives the default world written again by run.sh (tools/world_data.sh),
# also when the generator fails part way (a full disk) and when a run was stopped with the copy
# kept aside. The generator here is a stand-in that writes what the real one writes first (its
# truck.ini) and fails when asked to.
# world_data_test.sh [SCRIPT]: the script under test, tools/world_data.sh by default.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
script=${1:-$here/../tools/world_data.sh}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
checks=0
check() {  # check WHAT ACTUAL EXPECTED
  checks=$((checks + 1))
  if [ "$2" != "$3" ]; then echo "FAILED: $1: got '$2', expected '$3'"; failures=$((failures + 1)); fi
}
generator=$work/worldgen
cat > "$generator" <<'GEN'
#!/usr/bin/env bash
echo "generated=1" > "$1/truck.ini"
[ -f "$(dirname "$0")/fail" ] && { echo "No room left on the disk" >&2; exit 3; }
echo "world" > "$1/world.b3d"
echo truck.ini
echo world.b3d
GEN
chmod +x "$generator"
data=$work/data
mkdir -p "$data"
echo "player=1" > "$data/truck.ini"

# 1. The generator fails after writing its truck.ini: the player's stays, nothing is kept aside.
touch "$work/fail"
"$script" "$generator" "$data" 2>/dev/null
check "the run whose generator fails ends with a failure" "$?" 3
check "the player's settings after a failed world" "$(cat "$data/truck.ini")" "player=1"
check "no copy is left kept aside" "$(ls -A "$data" | grep -c keep)" 0
check "no stamp for a world not written whole" "$(ls -A "$data" | grep -c stamp)" 0

# 2. Run again with room: the world is written and the player's settings are still there.
rm "$work/fail"
"$script" "$generator" "$data"
check "the run with room succeeds" "$?" 0
check "the player's settings after a new world" "$(cat "$data/truck.ini")" "player=1"
check "the world is written" "$(cat "$data/world.b3d" 2>/dev/null)" "world"
check "the stamp lists the world" "$(tr '\n' ' ' < "$data/.worldgen-stamp")" "truck.ini world.b3d "

# 3. A whole world is not written again.
touch "$work/fail"
touch -d '2000-01-01' "$generator"
"$script" "$generator" "$data"
check "a whole world needs no generator" "$?" 0
check "the settings of a whole world" "$(cat "$data/truck.ini")" "player=1"

# 4. A run stopped while the copy was kept aside (the generator's truck.ini in place): the kept
# copy is the player's and goes back, and is never replaced by the generator's.
echo "generated=1" > "$data/truck.ini"
echo "player=2" > "$data/.truck.ini.keep"
rm -f "$data/world.b3d"
"$script" "$generator" "$data" 2>/dev/null
check "the run whose generator fails again" "$?" 3
check "the copy kept by a stopped run goes back" "$(cat "$data/truck.ini")" "player=2"
rm "$work/fail"
"$script" "$generator" "$data"
check "the player's settings after the world is written at last" "$(cat "$data/truck.ini")" "player=2"
check "no copy is left kept aside at the end" "$(ls -A "$data" | grep -c keep)" 0

# 5. A first world, with no settings of the player's yet, takes the generator's.
rm -rf "$data"
"$script" "$generator" "$data"
check "a first world's settings" "$(cat "$data/truck.ini")" "generated=1"

echo "$((checks - failures)) passed, $failures failed"
[ "$failures" = 0 ]
