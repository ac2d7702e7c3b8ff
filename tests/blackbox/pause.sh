#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Pause in a live game, in a 2x window on a 1920x1080 screen: P freezes the
# picture with PAUSED over it, silences the sound and lets the program sleep;
# P again moves on. Losing the focus pauses too, and the game then waits for
# P even when the focus comes back.
set -u
GAME_DIR="$1"
BUILD_DIR="$2"
source "$(dirname "$0")/lib/xvfb_session.sh"
source "$(dirname "$0")/lib/game_window.sh"
start_xvfb 1920x1080x24
copy_game "$GAME_DIR"
mkdir -p "$BUILD_DIR/blackbox"

WINDOW_SIZE=640x480
start_game -W2
sleep 1
press z
sleep 1.5
shot "$WORK/moving1.png"
sleep 0.3
shot "$WORK/moving2.png"
moved="$(compare -metric AE "$WORK/moving1.png" "$WORK/moving2.png" null: 2>&1)"
[ "$moved" != 0 ] || fail "the game did not move before the pause"

# 16-bit words of the recorded sound from byte FROM on (COUNT bytes, or to
# the end) that are not silence; the device takes unsigned or signed words,
# so silence is 0x8000 or 0.
sounding_words() {
    tail -c +"$(($1 + 1))" "$WORK/sound.raw" | head -c "${2:--0}" | od -An -v -tx2 -w2 |
        grep -cv -e ' 8000$' -e ' 0000$'
}

# The box around PAUSED: its top edge, a line of (192, 192, 128) from
# image pixel (120, 70) to (199, 70), is two rows of 160 pixels at 2x.
box_edge() { count_colour "$1" 240 140 160 2 192,192,128; }

press p
sleep 0.6
sound_at_pause="$(sound_size)"
shot "$WORK/paused1.png"
ticks() { awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$GAME_PID/task/$GAME_PID/stat"; }
t0="$(ticks)"
sleep 2
t1="$(ticks)"
shot "$WORK/paused2.png"
cp "$WORK/paused2.png" "$BUILD_DIR/blackbox/pause.png"
sound_later="$(sound_size)"
frozen="$(compare -metric AE "$WORK/paused1.png" "$WORK/paused2.png" null: 2>&1)"
[ "$frozen" = 0 ] || fail "the picture moved by $frozen pixels while paused"
[ "$(box_edge "$WORK/paused2.png")" -eq 320 ] || fail "no PAUSED box on the paused picture"
white="$(count_colour "$WORK/paused2.png" 242 142 156 36 255,255,255)"
[ "$white" -gt 100 ] || fail "no white PAUSED lettering ($white pixels)"
# The program sleeps: a loop that spun would take the whole core. (The
# figure itself is measured by bench/cpu_share.sh --pause.)
hz="$(getconf CLK_TCK)"
echo "main thread while paused: $(((t1 - t0) * 100 / hz)) ticks per 100 over 2 s"
[ $(((t1 - t0) * 100)) -lt $((hz * 2 * 50)) ] || fail "the paused program kept the CPU busy"
# Silence: what the sound device received during the pause is all zero.
if [ "$sound_later" -gt "$sound_at_pause" ]; then
    loud="$(sounding_words "$sound_at_pause" "$((sound_later - sound_at_pause))")"
    [ "$loud" -eq 0 ] || fail "$loud sounding words while paused"
fi

press p
sleep 0.5
shot "$WORK/resumed.png"
moved="$(compare -metric AE "$WORK/paused2.png" "$WORK/resumed.png" null: 2>&1)"
[ "$moved" != 0 ] || fail "the game did not move on after the second P"
[ "$(box_edge "$WORK/resumed.png")" -lt 320 ] || fail "PAUSED stayed on screen"
sound_resumed="$(sound_size)"
sleep 1
[ "$(sounding_words "$sound_resumed")" -gt 0 ] || fail "no sound after the pause"

# Another window takes the focus: the live game pauses, and stays paused
# when the focus comes back until P.
xmessage -geometry +800+100 "elsewhere" &
OTHER_PID=$!
for _ in $(seq 50); do
    OTHER="$(xdotool search --name '^xmessage$' 2>/dev/null | head -1)"
    [ -n "$OTHER" ] && break
    sleep 0.1
done
[ -n "$OTHER" ] || fail "no second window to take the focus"
xdotool windowfocus "$OTHER"
sleep 0.5
xdotool windowfocus "$WINDOW"
sleep 0.3
shot "$WORK/unfocused1.png"
sleep 1
shot "$WORK/unfocused2.png"
kill "$OTHER_PID" 2>/dev/null
frozen="$(compare -metric AE "$WORK/unfocused1.png" "$WORK/unfocused2.png" null: 2>&1)"
[ "$frozen" = 0 ] || fail "the picture moved by $frozen pixels after the focus was lost"
[ "$(box_edge "$WORK/unfocused2.png")" -eq 320 ] || fail "no PAUSED box after the focus was lost"
press p
sleep 0.5
shot "$WORK/refocused.png"
moved="$(compare -metric AE "$WORK/unfocused2.png" "$WORK/refocused.png" null: 2>&1)"
[ "$moved" != 0 ] || fail "P did not resume the game paused by the focus"

press Escape
wait_for_exit 100
[ "$STATUS" -eq 0 ] || fail "exit status $STATUS after Esc"
echo "PASS"
