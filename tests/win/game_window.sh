#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Windows game under Wine on an Xvfb screen, beside the native game in
# the same screen and with the same high-score file (12345 on top): its
# 320x240 title window shows what the native one shows (the bobbing picture
# and the blinking cursor left out, and the picture there), so the table was
# read back; the title music reaches the sound device (Wine's ALSA output
# into the session's file device); Z starts a game and the menu goes; Esc
# ends the program with status 0 and the high-score file it writes is the
# native one's byte for byte; -W2 opens a window twice the size whose
# pixels are 2x2 blocks. Given seed42.log by its Windows path (a drive
# letter, backslashes, a space in a folder's name), the game replays it,
# fast-forwarded with Tab, to GAME OVER, whose score line is the native
# replay's (the log's 800). Screenshots are kept in BUILD/win/.
#   game_window.sh BUILD_WIN BUILD
set -u
WIN="$(cd "$1" && pwd)"
BUILD="$(cd "$2" && pwd)"
HERE="$(cd "$(dirname "$0")" && pwd)"
source "$HERE/../blackbox/lib/xvfb_session.sh"
source "$HERE/../blackbox/lib/game_window.sh"
source "$HERE/lib/wine_env.sh"
SHOTS="$BUILD/win"
mkdir -p "$SHOTS"
start_xvfb 1024x768x24
make_prefix

copy_game "$BUILD/game"
mkdir -p "$WORK/wgame" "$WORK/my logs"
cp -r "$WIN/quillowbrant.exe" "$WIN/allegro.cfg" "$WIN/data" "$WORK/wgame/"
cp "$HERE/../tools/replay/seed42.log" "$WORK/my logs/"
table=$'12345\n0\n0\n0\n0\n0\n0\n0\n'
printf '%s' "$table" >"$WORK/game/quillowbrant.sco"
printf '%s' "$table" >"$WORK/wgame/quillowbrant.sco"

# Each game in turn: a Windows one runs under wine.
as_native() {
    GAME_EXE="$WORK/game/quillowbrant"
    starter=start_game
}
as_windows() {
    GAME_EXE="$WORK/wgame/quillowbrant.exe"
    starter=start_wine_game
}

# The title without what moves on it: the picture's band and the cursor.
still_title() {
    convert "$1" -fill black -draw 'rectangle 80,40 280,184' -draw 'rectangle 80,185 105,239' \
        -draw 'rectangle 157,185 184,239' "$2"
}

title_and_start() {
    local name="$1"
    $starter
    sleep 2
    shot "$SHOTS/${name}_title.png"
    [ "$(colours_in "$SHOTS/${name}_title.png" 104 64 160 96)" -gt 8 ] || fail "$name: no title picture"
    still_title "$SHOTS/${name}_title.png" "$WORK/${name}_still.png"
    heard=$(sound_size)
    press z
    sleep 1.5
    shot "$WORK/${name}_play.png"
    [ "$(count_colour "$WORK/${name}_play.png" 88 193 120 32 '128,128,128')" -lt 10 ] ||
        fail "$name: the menu is still shown after Z"
    press Escape
    wait_for_exit 150
    [ "$STATUS" -eq 0 ] || fail "$name: exit status $STATUS after Esc"
}

as_native
title_and_start native
: >"$WORK/sound.raw"
as_windows
title_and_start windows
differ=$(compare -metric AE "$WORK/native_still.png" "$WORK/windows_still.png" null: 2>&1)
[ "$differ" = 0 ] || fail "the Windows title differs from the native one in $differ pixels"
[ "$(loud_bytes)" -gt 10000 ] || fail "the Windows game's music did not reach the sound device"
grep -q 'ERROR' "$WORK/out.txt" && fail "the Windows game reported an error"
cmp "$WORK/game/quillowbrant.sco" "$WORK/wgame/quillowbrant.sco" ||
    fail "the Windows game wrote another high-score file: $(od -c "$WORK/wgame/quillowbrant.sco" | head -3)"

# -W2: the window twice the size, each pixel a 2x2 block, as natively.
WINDOW_SIZE=640x480
start_wine_game -W2
sleep 1.5
shot "$WORK/windows_w2.png"
convert "$WORK/windows_w2.png" -sample 320x240 "$WORK/windows_w2_back.png"
convert "$WORK/windows_w2_back.png" -sample 640x480 "$WORK/windows_w2_again.png"
differ=$(compare -metric AE "$WORK/windows_w2.png" "$WORK/windows_w2_again.png" null: 2>&1)
[ "$differ" = 0 ] || fail "-W2: the picture is not made of 2x2 blocks ($differ pixels)"
expect_title_menu "$WORK/windows_w2_back.png"
press Escape
wait_for_exit 150
[ "$STATUS" -eq 0 ] || fail "-W2: exit status $STATUS after Esc"
WINDOW_SIZE=320x240

# The replay, fast-forwarded, until the GAME OVER banner shows.
replay_to_game_over() {
    local name="$1" i banner=0
    shift
    $starter "$@"
    xdotool keydown Tab
    for i in $(seq 120); do
        shot "$WORK/${name}_replay.png"
        banner=$(count_colour "$WORK/${name}_replay.png" 40 60 240 110 '90,10,34')
        [ "$banner" -gt 100 ] && break
        kill -0 "$GAME_PID" 2>/dev/null || fail "$name: the game ended during the replay"
        sleep 0.25
    done
    xdotool keyup Tab
    [ "$banner" -gt 100 ] || fail "$name: the replay did not reach GAME OVER"
    # Arrows still in flight may score for a moment after the banner.
    sleep 1
    shot "$SHOTS/${name}_game_over.png"
    # The score line's grey text alone, gathered from ten shots: the
    # background streams on behind it and hides a part now and then.
    convert -size 320x10 xc:black "$WORK/${name}_score.png"
    for i in $(seq 10); do
        shot "$WORK/${name}_over.png"
        convert "$WORK/${name}_over.png" -crop 320x10+0+0 +repage -fill black \
            +opaque 'rgb(64,64,64)' "$WORK/${name}_score.png" -compose lighten -composite \
            "$WORK/${name}_score.png"
        sleep 0.15
    done
    grep -q 'FAILED' "$WORK/out.txt" && fail "$name: $(grep FAILED "$WORK/out.txt")"
    press Escape
    wait_for_exit 150
    [ "$STATUS" -eq 0 ] || fail "$name: exit status $STATUS after Esc in the replay"
}
as_native
replay_to_game_over native "$WORK/my logs/seed42.log"
as_windows
replay_to_game_over windows "$(win_path "$WORK/my logs/seed42.log")"
differ=$(compare -metric AE "$WORK/native_score.png" "$WORK/windows_score.png" null: 2>&1)
[ "$differ" = 0 ] || fail "the score line at GAME OVER differs from the native one's"
echo "PASS"
