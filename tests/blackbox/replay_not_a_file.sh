#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The game named a replay "log" that is no regular file: a FIFO that nobody
# writes to, a folder, and /dev/zero. Each time the game must not block on it
# or read it: it takes the name, opens its window and runs its main loop, and
# ends on Esc with status 0, without an error line. (The folder fails the
# stage's existence test, "FAILED TO READ LOG!", and a live game starts; the
# FIFO and the device are refused by the log reader, which says so, and the
# replay runs without events.) The lines about the log are printed.
set -u
GAME_DIR="$1"
source "$(dirname "$0")/lib/xvfb_session.sh"
source "$(dirname "$0")/lib/game_window.sh"
start_xvfb 640x480x24
copy_game "$GAME_DIR"

mkfifo "$WORK/fifo.log"
mkdir "$WORK/folder.log"
for replay in "$WORK/fifo.log" "$WORK/folder.log" /dev/zero; do
    start_game "$replay"
    # The stage starts the replay at once; a blocked open would stop the
    # main loop before its first frame.
    for _ in $(seq 100); do
        grep -q '^start mainloop @ ' "$WORK/out.txt" && break
        sleep 0.1
    done
    sleep 1
    kill -0 "$GAME_PID" 2>/dev/null || fail "$replay: the game ended by itself"
    press Escape
    wait_for_exit
    [ "$STATUS" -eq 0 ] || fail "$replay: exit status $STATUS"
    out="$WORK/out.txt"
    grep -qxF "replay file $replay" "$out" || fail "$replay: the name was not taken"
    grep -q '^start mainloop @ ' "$out" || fail "$replay: the main loop did not start"
    grep -q '^exit mainloop @ ' "$out" || fail "$replay: the main loop did not end"
    grep -q 'ERROR' "$out" && fail "$replay: an error was reported"
    echo "--- $replay"
    grep -E 'replay|LOG' "$out"
done
echo "PASS"
