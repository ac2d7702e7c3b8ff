#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# modrender from the outside: --help prints the usage and succeeds; its
# refusals (no arguments, unreadable input, input that is no module, bad
# options) exit with status 1, say why and leave no output file; a small MOD
# made here renders to a standard 16-bit stereo PCM WAV file of the song's
# exact length, with signed samples; songs that jump back end where playback
# first returns to a row already played, and a pattern loop is no such
# return.
set -u
build_dir="$2"
modrender="$build_dir/modrender"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*"; exit 1; }

# expect_refusal DESCRIPTION MESSAGE_PART ARGS...: status 1, message, no out.wav.
expect_refusal() {
    local what="$1" message="$2"
    shift 2
    local out status
    out="$("$modrender" "$@" 2>&1)"
    status=$?
    [ "$status" -eq 1 ] || fail "$what: exit status $status, expected 1"
    [[ "$out" == *"$message"* ]] || fail "$what: message '$out' lacks '$message'"
    [ ! -e "$work/out.wav" ] || fail "$what: an output file was written"
}

help="$("$modrender" --help 2>/dev/null)" || fail "--help: exit status $?"
for option in --seconds --rate --help; do
    [[ "$help" == *"usage: modrender"*"$option"* ]] || fail "--help does not list $option"
done
expect_refusal "unknown option" "--seconds N" --loud "$work/out.wav"
[ -z "$("$modrender" --loud 2>/dev/null)" ] || fail "unknown option: usage on standard output"

printf 'just some text, not a song\n%.0s' {1..200} >"$work/text.mod"
expect_refusal "no arguments" "usage: modrender"
expect_refusal "missing input" "cannot read $work/none.xm" "$work/none.xm" "$work/out.wav"
expect_refusal "not a module" "is not an XM or MOD module" "$work/text.mod" "$work/out.wav"
expect_refusal "bad rate" "--rate needs a whole number" --rate fast "$work/text.mod" "$work/out.wav"

# A 4-channel MOD: one 32-byte looped square-wave sample, one pattern whose
# first row plays it at period 428; speed 6, tempo 125: 64 x 6 ticks.
{
    printf 'blackbox song\0\0\0\0\0\0\0'                # name, 20 bytes
    printf 'square\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0'     # sample 1 name, 22 bytes
    printf '\x00\x10\x00\x40\x00\x00\x00\x10'           # 16 words, finetune 0, volume 64, loop 0..16 words
    head -c $((30 * 30)) /dev/zero                      # samples 2..31
    printf '\x01\x7f'                                   # song length 1
    head -c 128 /dev/zero                               # order list: pattern 0
    printf 'M.K.'
    printf '\x01\xac\x10\x00'                           # row 0, channel 0: sample 1, period 428
    head -c $((1024 - 4)) /dev/zero
    for _ in {1..16}; do printf '\x40'; done
    for _ in {1..16}; do printf '\xc0'; done
} >"$work/song.mod"

out="$("$modrender" --rate 8000 "$work/song.mod" "$work/out.wav" 2>&1)" || fail "render failed: $out"
[[ "$out" == *'MOD "blackbox song": 4 channels, 1 patterns, 31 instruments, song length 1'* ]] ||
    fail "facts line: $out"
[[ "$out" == *"rendered 7.68 seconds (61440 frames at 8000 Hz)"* ]] || fail "duration line: $out"

# Header fields as little-endian numbers: RIFF size, format, channels, rate,
# byte rate, block align, bits, data size.
word() { od -An -t u"$2" -j "$1" -N "$2" "$work/out.wav" | tr -d ' '; }
[ "$(head -c 4 "$work/out.wav")" = RIFF ] || fail "no RIFF tag"
[ "$(od -An -c -j 8 -N 8 "$work/out.wav" | tr -d ' ')" = "WAVEfmt" ] || fail "no WAVE fmt"
frames=61440
[ "$(word 4 4)" -eq $((36 + frames * 4)) ] || fail "RIFF size $(word 4 4)"
[ "$(word 20 2)" -eq 1 ] && [ "$(word 22 2)" -eq 2 ] && [ "$(word 24 4)" -eq 8000 ] &&
    [ "$(word 28 4)" -eq 32000 ] && [ "$(word 32 2)" -eq 4 ] && [ "$(word 34 2)" -eq 16 ] ||
    fail "format fields"
[ "$(od -An -c -j 36 -N 4 "$work/out.wav" | tr -d ' ')" = data ] || fail "no data chunk"
[ "$(word 40 4)" -eq $((frames * 4)) ] || fail "data size $(word 40 4)"
[ "$(stat -c %s "$work/out.wav")" -eq $((44 + frames * 4)) ] || fail "file size"

# Signed samples: channel 0 is hard left, so the right side is silent (0, not
# the unsigned midpoint) and the left side swings both ways.
samples="$(od -An -t d2 -v -j 44 -N 4000 "$work/out.wav" | tr -s ' ' '\n' | grep -v '^$')"
right="$(echo "$samples" | awk 'NR % 2 == 0 && $1 != 0' | wc -l)"
[ "$right" -eq 0 ] || fail "the right side is not silent"
echo "$samples" | awk 'NR % 2 == 1 && $1 > 1000 { up = 1 } NR % 2 == 1 && $1 < -1000 { down = 1 }
    END { exit !(up && down) }' || fail "the left side does not swing both ways"

# make_mod FILE ORDERS CELL...: a MOD like the one above with the given order
# list (pattern numbers, one per position) and one pattern per number; each
# CELL is PATTERN:ROW:HEX (4 stored bytes of channel 0, e.g. 01ac1000).
make_mod() {
    local file="$1" orders=($2)
    shift 2
    local patterns=0 o
    for o in "${orders[@]}"; do [ "$o" -ge "$patterns" ] && patterns=$((o + 1)); done
    {
        printf 'blackbox song\0\0\0\0\0\0\0'
        printf 'square\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0'
        printf '\x00\x10\x00\x40\x00\x00\x00\x10'
        head -c $((30 * 30)) /dev/zero
        printf "\\x$(printf %02x ${#orders[@]})\\x7f"
        for o in "${orders[@]}"; do printf "\\x$(printf %02x "$o")"; done
        head -c $((128 - ${#orders[@]})) /dev/zero
        printf 'M.K.'
        head -c $((patterns * 1024)) /dev/zero
        for _ in {1..16}; do printf '\x40'; done
        for _ in {1..16}; do printf '\xc0'; done
    } >"$file"
    local cell pattern row hex
    for cell in "$@"; do
        IFS=: read -r pattern row hex <<<"$cell"
        printf "$(echo "$hex" | sed 's/../\\x&/g')" |
            dd of="$file" bs=1 seek=$((1084 + pattern * 1024 + row * 16)) conv=notrunc status=none
    done
}

# expect_length DESCRIPTION SECONDS FILE: renders at 8000 Hz (160 frames a
# tick, 960 a row) and checks the rendered duration.
expect_length() {
    local out
    out="$("$modrender" --rate 8000 "$3" "$work/len.wav" 2>&1)" || fail "$1: render failed: $out"
    [[ "$out" == *"rendered $2 seconds"*"to $work/len.wav"* ]] || fail "$1: $out"
    [[ "$out" != *"stopped before"* ]] || fail "$1: stopped at the limit: $out"
}

# Pattern 1 ends with B00: patterns 0 and 1 once, 128 rows; pattern 2 is
# never played.
make_mod "$work/back.mod" "0 1 2" 1:63:01ac1b00 0:0:01ac1000 2:0:01ac1000
expect_length "jump back to the first position" 15.36 "$work/back.mod"
[[ "$("$modrender" --rate 8000 "$work/back.mod" "$work/len.wav")" == *"song end: playback returns to order 0, row 0"* ]] ||
    fail "jump back: the song end is not named"
# B00 on row 31 of the only position: a jump to itself, 32 rows.
make_mod "$work/self.mod" "0" 0:0:01ac1000 0:31:00000b00
expect_length "jump to its own position" 3.84 "$work/self.mod"
# E60 on row 0, E62 on row 3: rows 0-3 three times, then rows 4-63: 72 rows.
make_mod "$work/loop.mod" "0" 0:0:01ac1e60 0:3:00000e62
expect_length "pattern loop" 8.64 "$work/loop.mod"

rm -f "$work/out.wav"
out="$("$modrender" --seconds 2 --rate 8000 "$work/song.mod" "$work/out.wav" 2>&1)" ||
    fail "short render failed"
[[ "$out" == *"rendered 2.00 seconds (16000 frames at 8000 Hz), stopped before the song's end"* ]] ||
    fail "--seconds: $out"
echo "ok"
