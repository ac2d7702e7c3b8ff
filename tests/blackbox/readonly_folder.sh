#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The game installed in a folder it may not write to, run by a user whom the
# permissions bind (nobody, when the test runs as root): the title shows, Z
# starts a game, random keys play it until the last life is lost, and the
# result screen shows with the floating message "FAILED TO SAVE REPLAY DATA"
# on it, since LASTPLAY.log cannot be saved. Over the whole run the game
# prints only a bounded handful of lines, none of them again and again. Esc
# ends it with status 0 and the folder is byte for byte what it was: the
# high-score file unchanged, no LASTPLAY.log, no temporary file left behind.
# Exits 77 (skipped) only when no unprivileged user can run the game here.
# Screenshots are kept in BUILD_DIR/blackbox/.
set -u
GAME_DIR="$1"
BUILD_DIR="$2"
source "$(dirname "$0")/lib/xvfb_session.sh"
source "$(dirname "$0")/lib/game_window.sh"
start_xvfb 640x480x24
SHOTS="$BUILD_DIR/blackbox"
mkdir -p "$SHOTS"
copy_game "$GAME_DIR"
# A high score low enough for the game to beat it in memory.
printf '100\n0\n0\n0\n0\n0\n0\n7\n' >"$WORK/game/quillowbrant.sco"
chmod -R a-w "$WORK/game"
folder_state() {
    (cd "$WORK/game" && find . -printf '%p %y %m %s %T@\n' | sort && find . -type f -exec md5sum {} + | sort)
}
before="$(folder_state)"

if ! run_game_unprivileged; then
    echo "SKIP: no unprivileged user can run the game: $UNPRIVILEGED_WHY"
    exit 77
fi
start_game

# Title: the START/EXIT menu in grey.
sleep 2
shot "$SHOTS/readonly_title.png"
[ "$(count_colour "$SHOTS/readonly_title.png" 88 193 120 32 '128,128,128')" -gt 50 ] ||
    fail "no START/EXIT menu"

# Z starts a game: the menu goes.
press z
sleep 1
shot "$SHOTS/readonly_play.png"
[ "$(count_colour "$SHOTS/readonly_play.png" 88 193 120 32 '128,128,128')" -lt 10 ] ||
    fail "the menu is still shown after Z"

# The game-over picture's two darkest reds, in the middle of the screen.
game_over_pixels() {
    local a b
    a=$(count_colour "$1" 80 72 160 96 '50,6,20')
    b=$(count_colour "$1" 80 72 160 96 '90,10,34')
    echo $((a + b))
}
# Floating messages are drawn in this colour; nothing else in play is.
message_pixels() {
    count_colour "$1" 0 0 320 240 '192,192,128'
}

# Random keys for 15 seconds, then hands off, until the result screen shows:
# enemies close in on a player left alone, which keeps the run short. The
# save failure's message comes with the result screen and sinks through it
# within about two seconds.
keys=(Left Right Up Down z x c)
result=0
message=0
start=$SECONDS
while [ $((SECONDS - start)) -lt 120 ]; do
    kill -0 "$GAME_PID" 2>/dev/null || fail "the game ended during play"
    if [ $((SECONDS - start)) -lt 15 ]; then
        k=${keys[$((RANDOM % 7))]}
        xdotool keydown "$k"
        sleep 0.$((RANDOM % 3 + 1))
        xdotool keyup "$k"
    else
        sleep 0.1
    fi
    shot "$WORK/now.png"
    if [ "$(message_pixels "$WORK/now.png")" -gt 100 ]; then
        message=1
        cp "$WORK/now.png" "$SHOTS/readonly_message.png"
    fi
    if [ "$(game_over_pixels "$WORK/now.png")" -gt 300 ]; then
        result=1
        break
    fi
done
for k in "${keys[@]}"; do xdotool keyup "$k"; done
[ "$result" -eq 1 ] || fail "no result screen within the time allowed"
cp "$WORK/now.png" "$SHOTS/readonly_result.png"
for i in $(seq 20); do
    [ "$message" -eq 1 ] && break
    shot "$WORK/now.png"
    if [ "$(message_pixels "$WORK/now.png")" -gt 100 ]; then
        message=1
        cp "$WORK/now.png" "$SHOTS/readonly_message.png"
    fi
    sleep 0.1
done
[ "$message" -eq 1 ] || fail "no FAILED TO SAVE REPLAY DATA message on the result screen"
sleep 1

press Escape
wait_for_exit 100
[ "$STATUS" -eq 0 ] || fail "exit status $STATUS after Esc"

# No line of output per frame: a bounded handful, none repeated.
lines=$(wc -l <"$WORK/out.txt")
[ "$lines" -le 60 ] || fail "the game printed $lines lines"
most=$(sort "$WORK/out.txt" | uniq -c | sort -rn | head -1)
[ "$(echo "$most" | awk '{print $1 + 0}')" -le 3 ] ||
    fail "a line was printed again and again: $most"
grep -q '^catch' "$WORK/out.txt" && fail "an exception escaped"

[ "$(folder_state)" = "$before" ] ||
    fail "the game's folder changed: $(diff <(echo "$before") <(folder_state))"
echo "PASS"
