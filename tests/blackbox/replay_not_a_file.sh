#!/usr/bin/env bash
# The game named a replay "log" that is no regular file: a FIFO that nobody
# writes to, a folder, and /dev/zero. Each time the game must not block on it:
# it echoes the name, reaches its main loop, opens its window and ends on Esc
# with status 0, without an error line.
set -u
GAME_DIR="$1"
source "$(dirname "$0")/lib/xvfb_session.sh"
start_xvfb 640x480x24

mkfifo "$WORK/fifo.log"
mkdir "$WORK/folder.log"
for replay in "$WORK/fifo.log" "$WORK/folder.log" /dev/zero; do
    "$GAME_DIR/quillowbrant" "$replay" >"$WORK/out.txt" 2>&1 &
    GAME_PID=$!
    window=""
    for _ in $(seq 100); do
        grep -q '^start mainloop @ ' "$WORK/out.txt" &&
            window="$(xdotool search --name '^quillowbrant$' 2>/dev/null | head -1)"
        [ -n "$window" ] && break
        kill -0 "$GAME_PID" 2>/dev/null || fail "$replay: the game ended before its main loop"
        sleep 0.1
    done
    [ -n "$window" ] || fail "$replay: no main loop and window within 10 s (blocked?)"
    grep -qxF "replay file $replay" "$WORK/out.txt" || fail "$replay: the name was not taken"

    sleep 0.5
    end_game_with_escape "$window"
    [ "$GAME_STATUS" -eq 0 ] || fail "$replay: exit status $GAME_STATUS"
    grep -q '^exit mainloop @ ' "$WORK/out.txt" || fail "$replay: the main loop did not end"
    grep -q 'ERROR' "$WORK/out.txt" && fail "$replay: an error was reported"
done
echo "PASS"
