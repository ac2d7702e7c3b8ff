#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The game started where no display can be reached: it prints its argument
# lines, reports that the timer cannot be installed, exits with a negative
# status instead of crashing, and leaves no high-score file behind.
set -u
game_dir="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$game_dir/quillowbrant" "$work/"

out="$(cd / && env -u DISPLAY -u WAYLAND_DISPLAY "$work/quillowbrant" -R2 some.log </dev/null 2>&1)"
status=$?

fail() { echo "FAIL: $*"; echo "--- output:"; echo "$out"; exit 1; }

expected="3 args 
$work/quillowbrant: 
-R2: 
Filter Ratio: 2
some.log: 
replay file some.log
failed to install timer (-1)"
[ "$out" = "$expected" ] || fail "unexpected output"
# A negative exit status reaches the shell as 256 minus its magnitude.
[ "$status" -eq 255 ] || fail "exit status $status, expected 255 (-1)"
[ ! -e "$work/quillowbrant.sco" ] || fail "a score file was written"
echo "ok"
