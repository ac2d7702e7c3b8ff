#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Windows qbreplay plays the games the Linux one plays, frame for frame,
# under Wine: the committed game replays to the committed score and
# checksum file byte for byte, the climbing game to the Linux checksums,
# and the pictures --image writes of its first, a middle and its last frame
# are the Linux ones byte for byte; a pilot game of 30,000 frames recorded
# on Windows is byte for byte the one the Linux build records, and each
# build replays the other's log to the same checksums; --verify gives the
# Linux verdicts, a log cut short by --frames and a damaged log included.
# The logs are named as Windows names them (drive letter, backslashes); the
# data is found beside the program.
#   replay_exact.sh BUILD_WIN BUILD
set -u
WIN="$(cd "$1" && pwd)"
BUILD="$(cd "$2" && pwd)"
HERE="$(cd "$(dirname "$0")" && pwd)"
DATA="$HERE/../tools/replay"
source "$HERE/../blackbox/lib/xvfb_session.sh"
source "$HERE/lib/wine_env.sh"
make_prefix
QBW="$WIN/qbreplay.exe"
QBL="$BUILD/qbreplay"
cd "$WORK" || fail "no scratch folder"

# Windows' programs end their lines with CR LF on standard output.
win_qb() {
    wine_run "$QBW" "$@" 2>>"$WORK/win.err" | tr -d '\r'
    return "${PIPESTATUS[0]}"
}

out=$(win_qb --checksums "$(win_path "$WORK")\\seed42.txt" "$(win_path "$DATA/seed42.log")") ||
    fail "the Windows replay of seed42.log failed: $(tail -3 "$WORK/win.err")"
want=$("$QBL" "$DATA/seed42.log" 2>/dev/null)
[ "$out" = "$want" ] || fail "Windows printed '$out', Linux '$want'"
cmp "$DATA/seed42.checksums" seed42.txt || fail "seed42's checksums differ from the committed file"

win_qb --checksums climb_win.txt "$DATA/climb.log" >/dev/null || fail "climb.log did not replay"
"$QBL" --checksums climb_linux.txt "$DATA/climb.log" >/dev/null 2>&1 || fail "Linux: climb.log"
cmp climb_linux.txt climb_win.txt || fail "climb.log's checksums differ"

# The pictures of three frames, byte for byte.
win_qb --image 1 first_win.png --image 700 play_win.png --image 2434 last_win.png \
    "$DATA/seed42.log" >/dev/null || fail "the Windows replay with pictures failed"
"$QBL" --image 1 first_linux.png --image 700 play_linux.png --image 2434 last_linux.png \
    "$DATA/seed42.log" >/dev/null 2>&1 || fail "the Linux replay with pictures failed"
for frame in first play last; do
    cmp "${frame}_linux.png" "${frame}_win.png" || fail "the $frame picture differs"
done

# The pilot's long game, recorded by both, replayed by the other.
rec_win=$(win_qb --record 3 --pilot --frames 30000 --checksums pilot_win.txt pilot_win.log) ||
    fail "the Windows pilot recording failed"
rec_linux=$("$QBL" --record 3 --pilot --frames 30000 --checksums pilot_linux.txt pilot_linux.log 2>/dev/null) ||
    fail "the Linux pilot recording failed"
[ "$rec_win" = "$rec_linux" ] || fail "pilot recordings: Windows '$rec_win', Linux '$rec_linux'"
cmp pilot_linux.log pilot_win.log || fail "the two pilot logs differ"
cmp pilot_linux.txt pilot_win.txt || fail "the two pilot recordings' checksums differ"
"$QBL" --frames 30000 --checksums linux_of_win.txt pilot_win.log >/dev/null 2>&1 ||
    fail "Linux could not replay the Windows pilot log"
cmp pilot_win.txt linux_of_win.txt || fail "Linux replays the Windows pilot game differently"
win_qb --frames 30000 --checksums win_of_linux.txt pilot_linux.log >/dev/null ||
    fail "Windows could not replay the Linux pilot log"
cmp pilot_linux.txt win_of_linux.txt || fail "Windows replays the Linux pilot game differently"

# Verdicts, accepted and refused.
sed 's/^score: *\([0-9]*\)$/score: 1\1/' "$DATA/seed42.log" >claimed.log
head -c 400 "$DATA/seed42.log" >cut.log
for args in "seed42.log" "--frames 2000 seed42.log" "climb.log" "claimed.log" "cut.log" \
    "pilot_win.log"; do
    read -r -a words <<<"$args"
    file="${words[-1]}"
    [ -f "$file" ] || file="$DATA/$file"
    linux=$("$QBL" --verify "${words[@]:0:${#words[@]}-1}" "$file" 2>/dev/null)
    windows=$(win_qb --verify "${words[@]:0:${#words[@]}-1}" "$file")
    [ -n "$linux" ] && [ "$windows" = "$linux" ] ||
        fail "--verify $args: Windows '$windows', Linux '$linux'"
done
echo "PASS"
