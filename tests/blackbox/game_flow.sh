#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A newcomer's game, played on the real program under Xvfb with an ALSA file
# device: the title screen shows its picture, menu and score line while the
# title music plays; Z starts a game with the stage music; scripted keys play
# until the last life is lost, LASTPLAY.log is written and the result screen
# shows; back on the title the exit entry ends the program with status 0 and
# the high-score file holds the game's score; started again with the log, the
# game replays it (the caption shows) without any key, and qbreplay replays
# it headless to the same score.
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
start_game

# Title: picture, label, menu in grey, score line in dark grey, music.
sleep 2
shot "$SHOTS/game_title.png"
[ "$(colours_in "$SHOTS/game_title.png" 104 64 160 96)" -gt 8 ] || fail "no title picture"
[ "$(count_colour "$SHOTS/game_title.png" 88 193 120 32 '128,128,128')" -gt 50 ] ||
    fail "no START/EXIT menu"
[ "$(count_colour "$SHOTS/game_title.png" 16 1 220 8 '64,64,64')" -gt 50 ] || fail "no score line"
[ "$(loud_bytes)" -gt 10000 ] || fail "the title music did not reach the sound device"

# Z starts a game: the title goes, the play field and the stage music come.
heard=$(sound_size)
press z
sleep 2
shot "$SHOTS/game_play.png"
[ "$(count_colour "$SHOTS/game_play.png" 88 193 120 32 '128,128,128')" -lt 10 ] ||
    fail "the menu is still shown after Z"
[ "$(colours_in "$SHOTS/game_play.png" 0 16 320 224)" -gt 8 ] || fail "nothing drawn in play"
[ "$(loud_bytes "$heard")" -gt 10000 ] || fail "no stage music after the start"

# Play with scripted keys until the game ends and the log is saved.
play_until_file "$WORK/game/LASTPLAY.log"
[ -f "$WORK/game/LASTPLAY.log" ] || fail "the game did not end within the time allowed"
sleep 0.8
shot "$SHOTS/game_result.png"
[ "$(colours_in "$SHOTS/game_result.png" 80 80 160 80)" -gt 4 ] || fail "no game-over picture"
score=$(sed -n 's/^score: *\(-\{0,1\}[0-9]*\)$/\1/p' "$WORK/game/LASTPLAY.log")
[ -n "$score" ] || fail "LASTPLAY.log has no score line"

# After the first 60 frames a release of Z returns to the title; up, Z: exit.
sleep 1
press z
sleep 0.5
press Up
press z
wait_for_exit 100
[ "$STATUS" -eq 0 ] || fail "exit status $STATUS after the exit entry"
# The log's score is the one at game over; arrows still in flight go on
# scoring on the result screen, and the high score keeps what they add.
hi=$(head -1 "$WORK/game/quillowbrant.sco")
[ -n "$hi" ] && [ "$hi" -ge "$score" ] ||
    fail "high-score file starts with '$hi', below the log's $score"
[ "$(wc -l <"$WORK/game/quillowbrant.sco")" -eq 8 ] || fail "high-score file is not eight lines"

# Replayed headless, the saved game reaches its game over with the log's
# score; its final figure lies between that and the high score (which goes
# on counting on the result screen); the hall's verification accepts it; and
# the replay runner writes nothing into the game's folder.
before=$(cd "$WORK/game" && ls -l --time-style=full-iso && md5sum LASTPLAY.log quillowbrant.sco)
replayed=$("$BUILD_DIR/qbreplay" --data "$WORK/game/data" "$WORK/game/LASTPLAY.log" 2>/dev/null) ||
    fail "qbreplay could not replay LASTPLAY.log"
case "$replayed" in
*stopped*) fail "the replay did not reach its game over: $replayed" ;;
esac
again=$(sed -n 's/^replayed score=\([0-9]*\) .*/\1/p' <<<"$replayed")
final=$(sed -n 's/.* final=\([0-9]*\).*/\1/p' <<<"$replayed")
[ "$again" = "$score" ] && [ -n "$final" ] && [ "$final" -ge "$score" ] && [ "$final" -le "$hi" ] ||
    fail "qbreplay printed '$replayed'; the log says $score, the high-score file $hi"
verdict=$("$BUILD_DIR/qbreplay" --data "$WORK/game/data" --verify "$WORK/game/LASTPLAY.log" 2>/dev/null) ||
    fail "the hall's verification rejected the game's log: $verdict"
[ "$(cd "$WORK/game" && ls -l --time-style=full-iso && md5sum LASTPLAY.log quillowbrant.sco)" = "$before" ] ||
    fail "qbreplay changed the game's folder"

# The log named on the command line replays at once, with its caption.
start_game LASTPLAY.log
sleep 1
# The caption blinks 32 frames on, 32 off: one of a few shots catches it.
caption=0
for i in 1 2 3 4 5 6; do
    shot "$WORK/replay.png"
    caption=$(count_colour "$WORK/replay.png" 8 80 120 30 '192,192,128')
    [ "$caption" -gt 30 ] && break
    sleep 0.15
done
cp "$WORK/replay.png" "$SHOTS/game_replay.png"
[ "$caption" -gt 30 ] || fail "no replay caption"
grep -q 'FAILED' "$WORK/out.txt" && fail "the replay failed: $(grep FAILED "$WORK/out.txt")"
press Escape
wait_for_exit 100
[ "$STATUS" -eq 0 ] || fail "exit status $STATUS after Esc in the replay"
echo "PASS"
