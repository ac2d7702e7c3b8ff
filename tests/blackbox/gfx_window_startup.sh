#!/usr/bin/env bash
# The game on a 24-bit X screen: it reports a 32-bit display, a 320x240 window
# and the refresh-rate lines, opens its window, shows frames and ends on Esc.
# A screenshot of the screen is kept in BUILD_DIR/blackbox/.
set -u
GAME_DIR="$1"
BUILD_DIR="$2"
source "$(dirname "$0")/lib/xvfb_session.sh"
start_xvfb 640x480x24

"$GAME_DIR/quillowbrant" >"$WORK/out.txt" 2>&1 &
GAME_PID=$!

window=""
for _ in $(seq 100); do
    window="$(xdotool search --name '^quillowbrant$' 2>/dev/null | head -1)"
    [ -n "$window" ] && break
    kill -0 "$GAME_PID" 2>/dev/null || fail "the game ended before opening its window"
    sleep 0.1
done
[ -n "$window" ] || fail "no window named quillowbrant appeared"
# The window may be mapped before it takes its final size.
for _ in $(seq 50); do
    geometry="$(xdotool getwindowgeometry "$window" 2>/dev/null)"
    echo "$geometry" | grep -q 'Geometry: 320x240' && break
    sleep 0.1
done
echo "$geometry" | grep -q 'Geometry: 320x240' || fail "window is not 320x240: $geometry"

sleep 1
mkdir -p "$BUILD_DIR/blackbox"
import -window root "$BUILD_DIR/blackbox/gfx_window_startup.png" 2>/dev/null
# The frames are cleared with the sheet's first palette colour (8, 8, 22).
pixel="$(convert "$BUILD_DIR/blackbox/gfx_window_startup.png" -format '%[pixel:p{160,120}]' info:)"
case "$pixel" in
*"8,8,22"*) ;;
*) fail "window centre is $pixel, not the clear colour" ;;
esac

end_game_with_escape "$window"
[ "$GAME_STATUS" -eq 0 ] || fail "exit status $GAME_STATUS"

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
