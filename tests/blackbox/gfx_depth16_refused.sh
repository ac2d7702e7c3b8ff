#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# On a 16-bit X screen the game refuses to start: it prints the depth error,
# shows the message naming 16 and 24 bits (through xmessage, stubbed here to
# record its arguments) and never reaches the main loop.
set -u
GAME_DIR="$1"
source "$(dirname "$0")/lib/xvfb_session.sh"
start_xvfb 640x480x16

mkdir -p "$WORK/bin"
cat >"$WORK/bin/xmessage" <<STUB
#!/bin/sh
printf '%s\n' "\$@" >>"$WORK/xmessage.txt"
exit 0
STUB
chmod +x "$WORK/bin/xmessage"

PATH="$WORK/bin:$PATH" timeout 30 "$GAME_DIR/quillowbrant" >"$WORK/out.txt" 2>&1
status=$?
[ "$status" -ne 124 ] || fail "the game did not end by itself"

out="$WORK/out.txt"
grep -qxF 'ERROR: desktop_color_depth (16) ' "$out" || fail "no depth error line"
grep -qxF 'ERROR: NULL returned @ GmGfx::createN()' "$out" || fail "no createN failure line"
grep -q '^color_depth = ' "$out" && fail "the display was set up anyway"
grep -q 'start mainloop' "$out" && fail "the main loop started"
[ -f "$WORK/xmessage.txt" ] || fail "no message was shown"
grep -qF 'display_color_depth = 16' "$WORK/xmessage.txt" || fail "the message does not name 16"
grep -qF 'needs 24bit or greater' "$WORK/xmessage.txt" || fail "the message does not name 24"
echo "PASS"
