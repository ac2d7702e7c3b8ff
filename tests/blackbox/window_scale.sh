#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The W option on a 1920x1080 screen: -W2 opens a 640x480 window whose
# picture is the 1x title's, every pixel a sharp 2x2 block; -W0 opens the
# largest window that fits in 90 % of the screen, 1280x960 (4 times); -F -W0
# takes the screen's own 1920x1080 mode and centres the image at 4 times,
# with black borders.
set -u
GAME_DIR="$1"
BUILD_DIR="$2"
source "$(dirname "$0")/lib/xvfb_session.sh"
source "$(dirname "$0")/lib/game_window.sh"
start_xvfb 1920x1080x24
copy_game "$GAME_DIR"
mkdir -p "$BUILD_DIR/blackbox"

# The 1x title, as the plain program shows it.
start_game
sleep 1.5
shot "$WORK/plain.png"
press Escape
wait_for_exit 100

WINDOW_SIZE=640x480
start_game -W2
sleep 1.5
shot "$WORK/double.png"
cp "$WORK/double.png" "$BUILD_DIR/blackbox/window_scale_w2.png"
press Escape
wait_for_exit 100
[ "$STATUS" -eq 0 ] || fail "exit status $STATUS after Esc with -W2"
grep -qxF 'Window Scale: 2' "$WORK/out.txt" || fail "no 'Window Scale: 2' echo"
grep -qxF 'gfx_mode width = 320, height = 240 ' "$WORK/out.txt" || fail "no gfx_mode line"

# Sharp pixels: every 2x2 block is one colour, so sampling every second
# pixel and doubling it again gives the screenshot back.
convert "$WORK/double.png" -sample 50% "$WORK/half.png"
convert "$WORK/half.png" -sample 200% "$WORK/redoubled.png"
blocks="$(compare -metric AE "$WORK/double.png" "$WORK/redoubled.png" null: 2>&1)"
[ "$blocks" = 0 ] || fail "$blocks pixels of the 2x window are not in uniform 2x2 blocks"

# Halved, it is the 1x picture pixel for pixel. The title picture bobs and
# the menu cursor blinks, so those two parts (rows 64 to 176, and the
# cursor's columns on the menu rows) are left out; the score line, the menu
# entries, the label and the cleared background are compared whole.
mask() {
    convert "$1" -fill black -draw 'rectangle 0,64 319,176' \
        -draw 'rectangle 88,190 111,218' -draw 'rectangle 160,190 183,218' "$2"
}
mask "$WORK/plain.png" "$WORK/plain_masked.png"
mask "$WORK/half.png" "$WORK/half_masked.png"
differ="$(compare -metric AE "$WORK/plain_masked.png" "$WORK/half_masked.png" null: 2>&1)"
[ "$differ" = 0 ] || fail "the halved 2x window differs from the 1x one in $differ pixels"
# Something was compared: the menu's grey text is there at both sizes.
grey="$(count_colour "$WORK/half.png" 0 180 320 60 128,128,128)"
[ "$grey" -gt 50 ] || fail "no menu text in the halved 2x picture ($grey grey pixels)"

# -W0 fits the screen: 4 x 240 = 960 rows fit in 90 % of 1080, 5 x 240 do not.
WINDOW_SIZE=1280x960
start_game -W0
sleep 1
press Escape
wait_for_exit 100
[ "$STATUS" -eq 0 ] || fail "exit status $STATUS after Esc with -W0"
grep -qxF 'Window Scale: 0' "$WORK/out.txt" || fail "no 'Window Scale: 0' echo"
grep -qxF 'screen 1280x960, image scaled 4 times at (0, 0)' "$WORK/out.txt" ||
    fail "no line of the 4x layout"

# Full screen has no window of the image's size to wait for: the screen is
# taken once the main loop runs, and Esc goes to the keyboard's grab.
(cd "$WORK" && exec "$WORK/game/quillowbrant" -F -W0) >"$WORK/out.txt" 2>&1 &
GAME_PID=$!
for _ in $(seq 100); do
    grep -q '^start mainloop @ ' "$WORK/out.txt" && break
    kill -0 "$GAME_PID" 2>/dev/null || fail "the full-screen game ended before its main loop"
    sleep 0.1
done
sleep 1.5
import -window root "$WORK/full.png" 2>/dev/null || fail "no screenshot of the screen"
cp "$WORK/full.png" "$BUILD_DIR/blackbox/window_scale_full.png"
xdotool keydown Escape
sleep 0.15
xdotool keyup Escape
wait_for_exit 100
[ "$STATUS" -eq 0 ] || fail "exit status $STATUS after Esc with -F -W0"
grep -qxF 'screen 1920x1080, image scaled 4 times at (320, 60)' "$WORK/out.txt" ||
    fail "no line of the centred full-screen layout"
# Black borders: 320 columns on each side, 60 rows above and below.
for area in "0 0 320 1080" "1600 0 320 1080" "320 0 1280 60" "320 1020 1280 60"; do
    set -- $area
    black="$(count_colour "$WORK/full.png" "$1" "$2" "$3" "$4" 0,0,0)"
    [ "$black" -eq $(($3 * $4)) ] || fail "border $area is not all black ($black pixels)"
done
# Inside, the title's cleared background (8, 8, 22) reaches every edge of
# the image: its corners at 4 times are the 1x picture's.
convert "$WORK/full.png" -crop 1280x960+320+60 +repage -sample 25% "$WORK/quarter.png"
mask "$WORK/quarter.png" "$WORK/quarter_masked.png"
differ="$(compare -metric AE "$WORK/plain_masked.png" "$WORK/quarter_masked.png" null: 2>&1)"
[ "$differ" = 0 ] || fail "the full-screen image differs from the 1x one in $differ pixels"
echo "PASS"
