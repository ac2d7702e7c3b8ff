#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Takes the README's screenshots from the built game under a private Xvfb
# screen: the title (docs/title.png) and a game in progress (docs/play.png),
# in the game's own 2x window (-W2). Run after building: bash scripts/screenshots.sh
set -u
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/tests/blackbox/lib/xvfb_session.sh"
source "$root/tests/blackbox/lib/game_window.sh"
start_xvfb 640x480x24
copy_game "$root/build/game"
WINDOW_SIZE=640x480
start_game -W2
sleep 2.5
shot "$WORK/title.png"
# A game in progress: start, then move, jump and fire for a while.
press z
for k in Right x z Left z Up x z Right z Down x z; do
    xdotool keydown "$k"
    sleep 0.4
    xdotool keyup "$k"
done
xdotool keydown z
sleep 0.3
shot "$WORK/play.png"
xdotool keyup z
for name in title play; do
    cp "$WORK/$name.png" "$root/docs/$name.png"
done
press Escape
echo "wrote docs/title.png and docs/play.png"
