#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Starts the built game under a private Xvfb screen, lets it run, and reports
# the share of one core it used over SECONDS_TO_RUN seconds (default 10), read
# from /proc/PID/stat (user plus system time, and the system part alone), and the interval between presented
# frames: their number, the mean, the shortest and longest, and how many came
# late (more than 1.5 frame periods, 24 ms, after the one before, i.e. a 16 ms
# tick was missed).
#
#   bash bench/cpu_share.sh [--screen WxH] [--scale N] [--replay LOG] [--pause]
#                           [GAME_DIR] [-- GAME_ARGS...]
#
# --screen sets the Xvfb screen (default 640x480); --scale N starts the game
# with -WN (0: the largest window that fits the screen); --replay LOG plays
# that log, so that the figures are those of a game in play (the committed
# tests/tools/replay/seed42.log lasts 39 s); --pause presses P once start-up
# has settled, so that they are those of a paused game (with --replay).
# GAME_DIR defaults to ./build/game. The frame times come from a small preload
# library (bench/lib/present_stamps.cpp, built here into a temporary folder)
# that notes every blit to the screen, which in the scaled present is the
# copy of the scaled frame; the game itself is unchanged and its
# output is kept in the temporary folder. The game runs on a copy of its
# folder, so its high-score file is left alone.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
screen_size=640x480
game_dir="$root/build/game"
extra_args=()
pause=0
while [ $# -gt 0 ]; do
    case "$1" in
    --screen) screen_size="$2"; shift 2 ;;
    --scale) extra_args+=("-W$2"); shift 2 ;;
    --replay) replay_log="$(cd "$(dirname "$2")" && pwd)/$(basename "$2")"; shift 2 ;;
    --pause) pause=1; shift ;;
    --) shift; break ;;
    *) game_dir="$1"; shift ;;
    esac
done
seconds="${SECONDS_TO_RUN:-10}"
[ -x "$game_dir/quillowbrant" ] || { echo "cpu_share: no game at $game_dir" >&2; exit 1; }
[ -z "${replay_log:-}" ] || [ -f "$replay_log" ] || { echo "cpu_share: no log $replay_log" >&2; exit 1; }

set +eu
source "$root/tests/blackbox/lib/xvfb_session.sh"
set -eu
# The shared cleanup expects failing steps to be passed over (a game that has
# already ended refuses the second kill); under -e it would stop half-way and
# leave Xvfb running.
trap 'set +e; cleanup' EXIT
start_xvfb "${screen_size}x24"

cp -r "$game_dir/." "$WORK/game"
# Allegro's headers and library flags, for the preload library only.
c++ -std=c++20 -O2 -shared -fPIC -o "$WORK/present_stamps.so" \
    "$root/bench/lib/present_stamps.cpp" $(pkg-config --cflags --libs allegro) -ldl

QB_PRESENT_STAMPS="$WORK/stamps.txt" LD_PRELOAD="$WORK/present_stamps.so" \
    "$WORK/game/quillowbrant" ${extra_args[@]+"${extra_args[@]}"} "$@" \
    ${replay_log:+"$replay_log"} >"$WORK/out.txt" 2>&1 &
GAME_PID=$!

for _ in $(seq 100); do
    grep -q '^start mainloop @ ' "$WORK/out.txt" 2>/dev/null && break
    kill -0 "$GAME_PID" 2>/dev/null || fail "the game ended before its main loop started"
    sleep 0.1
done
grep -q '^start mainloop @ ' "$WORK/out.txt" || fail "the main loop did not start"
# Let start-up settle (window mapping, the first songs buffers) before measuring.
sleep 1
window="$(xdotool search --name '^quillowbrant$' 2>/dev/null | head -1)"
[ -n "$window" ] && echo "window: $(xdotool getwindowgeometry "$window" | sed -n 's/^ *Geometry: //p') on a $screen_size screen"
if [ "$pause" = 1 ]; then
    [ -n "$window" ] || fail "no window to press P in"
    xdotool windowfocus "$window"
    xdotool keydown p
    sleep 0.1
    xdotool keyup p
    sleep 0.5
fi

ticks_per_s="$(getconf CLK_TCK)"
# Fields 14 and 15 of the stat line (utime, stime), counted after the name
# in parentheses, which may itself hold blanks.
cpu_ticks() { awk '{ sub(/^.*\) /, ""); print $12, $13 }' "/proc/$GAME_PID/stat"; }
# The same for the main thread alone (its id is the process id): the game's
# own loop, without Allegro's background threads (X events, sound mixing).
main_ticks() { awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$GAME_PID/task/$GAME_PID/stat"; }
stamp_count() { wc -l <"$WORK/stamps.txt" 2>/dev/null || echo 0; }

t0="$(date +%s.%N)"
read -r u0 s0 <<<"$(cpu_ticks)"
m0="$(main_ticks)"
f0="$(stamp_count)"
sleep "$seconds"
read -r u1 s1 <<<"$(cpu_ticks)"
m1="$(main_ticks)"
f1="$(stamp_count)"
t1="$(date +%s.%N)"
kill -0 "$GAME_PID" 2>/dev/null || fail "the game ended during the measurement"

awk -v u="$((u1 - u0))" -v s="$((s1 - s0))" -v m="$((m1 - m0))" -v t0="$t0" -v t1="$t1" \
    -v hz="$ticks_per_s" 'BEGIN {
    wall = t1 - t0
    printf "cpu: %.1f%% of one core over %.1f s (system %.1f%%, %.2f s of CPU time)\n",
        100 * (u + s) / hz / wall, wall, 100 * s / hz / wall, (u + s) / hz
    printf "main thread: %.1f%% of one core\n", 100 * m / hz / wall
}'
# The stamps written during the measurement: lines f0+1 to f1.
awk -v first="$((f0 + 1))" -v last="$f1" 'NR >= first && NR <= last {
    if (have) {
        d = ($1 - prev) * 1000
        n++; sum += d
        if (n == 1 || d < lo) lo = d
        if (d > hi) hi = d
        if (d > 24) late++
    }
    prev = $1; have = 1
}
END {
    if (n == 0) { print "frames: none presented"; exit }
    printf "frames: %d intervals, mean %.2f ms, min %.2f ms, max %.2f ms, late (> 24 ms) %d\n",
        n, sum / n, lo, hi, late + 0
}' "$WORK/stamps.txt"
