#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Skipping the draw phase changes nothing in the world: the committed games,
# a short game of the pilot and a game of random presses give identical
# per-frame checksums with and without drawing. The hall's verifier skips
# drawing on the strength of this; a draw that changes what the checksum
# hashes (a task's fields, the random streams, the score) fails here.
source "$(dirname "$0")/lib/qbreplay_env.sh" "$2"

same_without_drawing() { # name log drawn_checksums [options...]
    local name="$1" log="$2" drawn="$3"
    shift 3
    "$QB" --no-draw "$@" --checksums "$WORK/$name.nodraw" "$log" >/dev/null 2>&1 ||
        fail "$name: the replay without drawing failed"
    [ -s "$drawn" ] || fail "$name: no checksums with drawing"
    first=$(cmp "$drawn" "$WORK/$name.nodraw" 2>&1) || fail "$name: drawing matters: $first"
}

for game in seed42 climb; do
    "$QB" --checksums "$WORK/$game.drawn" "$DATA/$game.log" >/dev/null 2>&1 ||
        fail "$game: the replay failed"
    same_without_drawing "$game" "$DATA/$game.log" "$WORK/$game.drawn"
done
# Recorded with drawing, as a live game is drawn.
"$QB" --record 3 --pilot --frames 3000 --checksums "$WORK/pilot.drawn" "$WORK/pilot.log" \
    >/dev/null 2>&1 || fail "the pilot's recording failed"
same_without_drawing pilot "$WORK/pilot.log" "$WORK/pilot.drawn" --frames 3000
"$QB" --record 121 --checksums "$WORK/random.drawn" "$WORK/random.log" >/dev/null 2>&1 ||
    fail "the random recording failed"
same_without_drawing random "$WORK/random.log" "$WORK/random.drawn"
echo "PASS"
