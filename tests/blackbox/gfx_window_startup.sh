#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The game on a 24-bit X screen: it reports a 32-bit display, a 320x240 window
# and the refresh-rate lines, opens its window, shows frames and ends on Esc.
# A screenshot of the screen is kept in BUILD_DIR/blackbox/.
set -u
GAME_DIR="$1"
BUILD_DIR="$2"
source "$(dirname "$0")/lib/xvfb_session.sh"
source "$(dirname "$0")/lib/game_window.sh"
start_xvfb 640x480x24

copy_game "$GAME_DIR"
start_game

sleep 1
mkdir -p "$BUILD_DIR/blackbox"
import -window root "$BUILD_DIR/blackbox/gfx_window_startup.png" 2>/dev/null
# The title frames are cleared with the sheet's first palette colour
# (8, 8, 22); the left edge of the window is left free by the title screen.
pixel="$(convert "$BUILD_DIR/blackbox/gfx_window_startup.png" -format '%[pixel:p{10,120}]' info:)"
case "$pixel" in
*"8,8,22"*) ;;
*) fail "window's left edge is $pixel, not the clear colour" ;;
esac

# Esc is read from Allegro's key array once a frame: press holds it a few frames.
press Escape
wait_for_exit 100
[ "$STATUS" -eq 0 ] || fail "exit status $STATUS after Esc"

out="$WORK/out.txt"
grep -qxF 'color_depth = 32 ' "$out" || fail "no 'color_depth = 32 ' line"
grep -qxF 'gfx_mode width = 320, height = 240 ' "$out" || fail "no gfx_mode line"
rate="$(sed -n 's/^refresh rate = \(-\{0,1\}[0-9]*\) $/\1/p' "$out")"
[ -n "$rate" ] || fail "no refresh rate line"
if [ "$rate" != 60 ]; then
    grep -qxF ' (to wait for vsync, set the refresh rate of your Display to 60Hz.)' "$out" ||
        fail "refresh rate $rate without the vsync hint"
fi
grep -q '^start mainloop @ ' "$out" || fail "the main loop did not start"
grep -q '^exit mainloop @ ' "$out" || fail "the main loop did not end"
grep -q 'ERROR' "$out" && fail "an error was reported"
echo "PASS"
