#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# How fast the hall's verification replays a game: `qbreplay --verify`, the
# in-process verifier the server runs (no draw phase), on
#   - the committed game (tests/tools/replay/seed42.log, 2434 frames), RUNS
#     times (default 5): the seconds for one typical game;
#   - the soak's pilot game (seed 1), which reaches the task list's 512
#     ceiling at about frame 90,000 and holds it: the frames per second at
#     the ceiling, between frames CEILING_FROM and CEILING_TO (defaults
#     100000 and 110000) of one replay on the same loop without drawing (its
#     memory line every 1000 frames is when the process's CPU time is read),
#     the seconds for 432,000 frames extrapolated from that, and, unless
#     WHOLE=0, the seconds of `--verify` on the whole log (to the
#     432,000-frame cap when the log is the soak's).
# With DRAW=1 the ceiling is measured with the draw phase too, as qbreplay
# replays by default. The seconds are CPU seconds (user + system) of the
# process, which a shared machine inflates less than the wall clock; the
# wall clock of the whole log is printed beside them.
#
#   bash bench/verify_speed.sh [PILOT_LOG] [QBREPLAY]
#
# PILOT_LOG defaults to build/soak/soak.log (bench/soak.sh's recording);
# without it a log of CEILING_TO frames is recorded into build/verify_speed/
# first (some minutes). QBREPLAY defaults to build/qbreplay (another build
# compares before and after). Run it niced on a machine others share.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
qb="${2:-$root/build/qbreplay}"
data="$root/build/game/data"
runs="${RUNS:-5}"
from="${CEILING_FROM:-100000}"
to="${CEILING_TO:-110000}"
out="$root/build/verify_speed"
[ -x "$qb" ] || { echo "verify_speed: no $qb (build the qbreplay target)" >&2; exit 1; }
mkdir -p "$out"
ticks=$(getconf CLK_TCK)

cpu_of() { # pid: user + system seconds so far
    awk -v t="$ticks" '{ sub(/^.*\) /, ""); printf "%.2f", ($12 + $13) / t }' "/proc/$1/stat"
}

log="${1:-$root/build/soak/soak.log}"
if [ ! -f "$log" ]; then
    log="$out/pilot.log"
    if [ ! -f "$log" ]; then
        echo "verify_speed: recording $to frames of the pilot's game (seed 1) into $log"
        "$qb" --data "$data" --record 1 --pilot --frames "$to" "$log" >/dev/null 2>&1
    fi
fi

total=0
for i in $(seq "$runs"); do
    /usr/bin/time -f '%U %S' -o "$out/time.txt" "$qb" --data "$data" --verify \
        "$root/tests/tools/replay/seed42.log" >"$out/result.txt" 2>/dev/null || true
    read -r user sys <"$out/time.txt"
    total=$(awk -v a="$total" -v u="$user" -v s="$sys" 'BEGIN { print a + u + s }')
done
echo "verify_speed: typical game: $(cat "$out/result.txt"); $(awk -v t="$total" -v n="$runs" \
    'BEGIN { printf "%.3f", t / n }') s CPU a verification (mean of $runs)"

draw="--no-draw"
[ "${DRAW:-0}" = 1 ] && draw=""
rm -f "$out/lines"
mkfifo "$out/lines"
# shellcheck disable=SC2086
"$qb" --data "$data" $draw --memory 1000 --frames "$((to + 1000))" "$log" >"$out/lines" 2>/dev/null &
pid=$!
cpuFrom="" cpuTo="" atFrom=0
while read -r line; do
    frame=$(sed -n 's/^memory frame=\([0-9]*\) .*/\1/p' <<<"$line")
    [ -n "$frame" ] || continue
    # The line's own CPU time; an older qbreplay has none: read it from /proc.
    cpu=$(sed -n 's/.* cpu_s=\([0-9.]*\).*/\1/p' <<<"$line")
    if [ -z "$cpuFrom" ] && [ "$frame" -ge "$from" ]; then
        cpuFrom=${cpu:-$(cpu_of "$pid")} atFrom=$frame
    elif [ -n "$cpuFrom" ] && [ "$frame" -ge "$to" ] && [ -z "$cpuTo" ]; then
        cpuTo=${cpu:-$(cpu_of "$pid")} atTo=$frame
    fi
done <"$out/lines"
wait "$pid" || true
rm -f "$out/lines"
[ -n "$cpuTo" ] || { echo "verify_speed: the log ends before frame $to" >&2; exit 1; }
awk -v a="$cpuFrom" -v b="$cpuTo" -v f="$atFrom" -v t="$atTo" -v d="${draw:-drawing}" 'BEGIN {
    fps = (t - f) / (b - a)
    printf "verify_speed: at the ceiling (frames %d to %d, %s): %.0f frames per second; 432,000 frames: about %.0f s CPU (%.1f s to frame %d, the rest at that rate)\n",
        f, t, d == "--no-draw" ? "no drawing" : "drawing", fps, a + (432000 - f) / fps, a, f
}'

if [ "${WHOLE:-1}" = 1 ]; then
    /usr/bin/time -f '%U %S %e' -o "$out/time.txt" "$qb" --data "$data" --verify "$log" \
        >"$out/result.txt" 2>/dev/null || true
    read -r user sys wall <"$out/time.txt"
    echo "verify_speed: the whole log: $(cat "$out/result.txt"); $(awk -v u="$user" -v s="$sys" \
        'BEGIN { printf "%.1f", u + s }') s CPU, $wall s wall"
fi
