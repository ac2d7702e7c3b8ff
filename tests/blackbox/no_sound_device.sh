#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The game on an X screen but without a sound device: the window opens, the
# sound bank cannot be set up, the game prints why and ends with exit status
# 1 instead of 0, and still writes the high-score table back unchanged.
# The game runs on a copy of its folder, whose score file the test owns.
set -u
GAME_DIR="$1"
source "$(dirname "$0")/lib/xvfb_session.sh"
start_xvfb 640x480x24

# ALSA's default device names a card that does not exist, and Allegro is told
# to try ALSA only, so no other sound driver can stand in for it.
printf 'pcm.!default { type hw; card 99 }\n' >"$HOME/.asoundrc"
printf '[sound]\ndigi_card = ALSA\n' >"$HOME/.allegrorc"

cp -r "$GAME_DIR/." "$WORK/game"
rm -f "$WORK/game/quillowbrant.sco" "$WORK/game/allegro.cfg"
# Scores in both game types, the largest an int holds among them; dated in
# the past so that writing the table back shows in its time stamp.
printf '1200\n0\n0\n350\n0\n0\n0\n2147483647\n' >"$WORK/game/quillowbrant.sco"
touch -d '2001-01-01 00:00' "$WORK/game/quillowbrant.sco"
cp -p "$WORK/game/quillowbrant.sco" "$WORK/score.before"

timeout 30 "$WORK/game/quillowbrant" >"$WORK/out.txt" 2>&1 </dev/null
status=$?
[ "$status" -ne 124 ] || fail "the game did not end by itself"
[ "$status" -eq 1 ] || fail "exit status $status, expected 1"

out="$WORK/out.txt"
grep -qxF 'ERROR: -1 returned @ install_sound(DIGI_AUTODETECT, MIDI_NONE, NULL)' "$out" ||
    fail "no install_sound error line"
grep -qxF 'ERROR: NULL returned @ GmSound::createN()' "$out" || fail "no createN failure line"
grep -q 'start mainloop' "$out" && fail "the main loop started"
grep -q '^catch' "$out" && fail "an exception escaped"
[ "$WORK/game/quillowbrant.sco" -nt "$WORK/score.before" ] ||
    fail "the high-score table was not written back"
cmp -s "$WORK/score.before" "$WORK/game/quillowbrant.sco" ||
    fail "the high-score file changed: $(od -c "$WORK/game/quillowbrant.sco" | head -5)"
echo "PASS"
