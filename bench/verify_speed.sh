#!/usr/bin/env bash
# How fast the hall's verification replays a game: `qbreplay --verify`, the
# same in-process verifier the server runs (no draw phase), on
#   - the committed game (tests/tools/replay/seed42.log, 2434 frames), RUNS
#     times (default 5): the seconds for one typical game;
#   - the soak's pilot game (seed 1), which reaches the task list's 512
#     ceiling at about frame 90,000 and holds it: frames per second at the
#     ceiling, from the difference of two runs cut at CEILING_FROM (default
#     100000) and CEILING_TO (default 120000) frames, the seconds for 432,000
#     frames extrapolated from them, and the seconds for the whole log (up
#     to the 432,000-frame cap, which the soak's full log reaches).
# The figures are CPU seconds (user + system) of the process, which a shared
# machine inflates less than the wall clock; both are printed.
#
#   bash bench/verify_speed.sh [PILOT_LOG]
#
# PILOT_LOG defaults to build/soak/soak.log (bench/soak.sh's recording);
# without it a log of CEILING_TO frames is recorded into build/verify_speed/
# first (some minutes: the recording draws and plans every frame). Run it
# niced on a machine others share. Needs build/qbreplay.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
qb="$root/build/qbreplay"
runs="${RUNS:-5}"
from="${CEILING_FROM:-100000}"
to="${CEILING_TO:-120000}"
out="$root/build/verify_speed"
[ -x "$qb" ] || { echo "verify_speed: no $qb (build the qbreplay target)" >&2; exit 1; }
mkdir -p "$out"

# Runs qbreplay with the arguments; prints "CPU_SECONDS WALL_SECONDS RESULT_LINE".
timed() {
    /usr/bin/time -f '%U %S %e' -o "$out/time.txt" "$qb" "$@" >"$out/result.txt" 2>/dev/null || true
    read -r user sys wall <"$out/time.txt"
    echo "$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.2f", u + s }') $wall $(cat "$out/result.txt")"
}

log="${1:-$root/build/soak/soak.log}"
if [ ! -f "$log" ]; then
    log="$out/pilot.log"
    if [ ! -f "$log" ]; then
        echo "verify_speed: recording $to frames of the pilot's game (seed 1) into $log"
        "$qb" --record 1 --pilot --frames "$to" "$log" >/dev/null 2>&1
    fi
fi

total=0
for i in $(seq "$runs"); do
    read -r cpu wall result <<<"$(timed --verify "$root/tests/tools/replay/seed42.log")"
    total=$(awk -v a="$total" -v b="$cpu" 'BEGIN { print a + b }')
done
echo "verify_speed: typical game (seed42.log): $result; $(awk -v t="$total" -v n="$runs" 'BEGIN { printf "%.3f", t / n }') s CPU per verification (mean of $runs)"

read -r cpuFrom wallFrom resultFrom <<<"$(timed --verify --frames "$from" "$log")"
read -r cpuTo wallTo resultTo <<<"$(timed --verify --frames "$to" "$log")"
echo "verify_speed: pilot game cut at $from frames: $cpuFrom s CPU, $wallFrom s wall"
echo "verify_speed: pilot game cut at $to frames: $cpuTo s CPU, $wallTo s wall"
awk -v a="$cpuFrom" -v b="$cpuTo" -v f="$from" -v t="$to" 'BEGIN {
    fps = (t - f) / (b - a)
    printf "verify_speed: at the ceiling (frames %d to %d): %.0f frames per second; 432,000 frames would take %.1f s CPU at that rate\n", f, t, fps, a + (432000 - f) / fps
}'
# The whole log: up to the 432,000-frame cap (the soak's game is rejected
# there, as never ended), or to its game over after its events run out.
read -r cpu wall result <<<"$(timed --verify "$log")"
echo "verify_speed: the whole log: $result; $cpu s CPU, $wall s wall"
