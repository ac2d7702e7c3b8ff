#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What the native window shows is what qbreplay --image writes: the game
# replays seed42.log in its window under Xvfb, and every screenshot taken in
# play equals one frame of `qbreplay --image` (searched among the frames
# around the time it was taken) pixel for pixel, in the plain 320x240 window
# and at -W2 (each screenshot scaled back by two). The title screen shows the
# sprite sheet's title picture and label with the sheet's own colours.
set -u
GAME_DIR="$1"
BUILD_DIR="$2"
source "$(dirname "$0")/lib/xvfb_session.sh"
source "$(dirname "$0")/lib/game_window.sh"
PICTURES="$(dirname "$0")/lib/pictures.py"
LOG="$(cd "$(dirname "$0")/../tools/replay" && pwd)/seed42.log"
start_xvfb 800x600x24
copy_game "$GAME_DIR"
cp "$LOG" "$WORK/game/seed42.log"

# Frames are 16 ms apart: 62.5 a second.
frame_at() { awk -v s="$1" 'BEGIN { printf "%d", s * 62.5 }'; }

# Replays the log in a window, screenshots at a few moments of play, then
# compares each with qbreplay's frames from 3 s before its moment to 1 s
# after (start-up and the title's hand-over come before frame 1).
replay_and_compare() {
    local name="$1" scale="$2"
    shift 2
    start_game "$@" seed42.log
    local started shots=() i at
    started=$(date +%s.%N)
    for i in 1 2 3 4; do
        sleep 2.5
        at=$(awk -v a="$started" -v b="$(date +%s.%N)" 'BEGIN { print b - a }')
        shot "$WORK/$name-$i.png"
        shots+=("$WORK/$name-$i.png")
        echo "$(frame_at "$at")" >"$WORK/$name-$i.at"
    done
    press Escape
    wait_for_exit 100
    local args=() frames=() f first last
    for i in 1 2 3 4; do
        at=$(cat "$WORK/$name-$i.at")
        first=$((at - 190))
        last=$((at + 60))
        [ "$first" -ge 1 ] || first=1
        for ((f = first; f <= last; f++)); do
            [ -e "$WORK/frames/$f.png" ] && continue
            args+=(--image "$f" "$WORK/frames/$f.png")
        done
    done
    mkdir -p "$WORK/frames"
    "$BUILD_DIR/qbreplay" "${args[@]}" "$WORK/game/seed42.log" >"$WORK/qbreplay.txt" 2>&1 ||
        fail "qbreplay could not write the frames"
    frames=("$WORK"/frames/*.png)
    SCALE_BACK="$scale" python3 "$PICTURES" frames "${shots[@]}" -- "${frames[@]}" ||
        fail "$name: a screenshot of the window is no frame of qbreplay --image"
}

replay_and_compare plain 1
WINDOW_SIZE=640x480 replay_and_compare scaled 2 -W2

# The title: the plain window and the scaled one.
start_game
sleep 1
shot "$WORK/title.png"
press Escape
wait_for_exit 100
python3 "$PICTURES" title "$WORK/title.png" "$WORK/game/data/sprite.bmp" ||
    fail "the title screen does not show the sprite sheet's pictures"
WINDOW_SIZE=640x480 start_game -W2
sleep 1
shot "$WORK/title2.png"
press Escape
wait_for_exit 100
SCALE_BACK=2 python3 "$PICTURES" title "$WORK/title2.png" "$WORK/game/data/sprite.bmp" ||
    fail "the -W2 title screen does not show the sprite sheet's pictures"
echo "PASS"
