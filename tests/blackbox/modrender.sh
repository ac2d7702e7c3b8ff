#!/usr/bin/env bash
# modrender from the outside: its refusals (no arguments, unreadable input,
# input that is no module, bad options) exit with status 1, say why and leave
# no output file; a small MOD made here renders to a standard 16-bit stereo
# PCM WAV file of the song's exact length, with signed samples.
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

rm -f "$work/out.wav"
out="$("$modrender" --seconds 2 --rate 8000 "$work/song.mod" "$work/out.wav" 2>&1)" ||
    fail "short render failed"
[[ "$out" == *"rendered 2.00 seconds (16000 frames at 8000 Hz), stopped before the song's end"* ]] ||
    fail "--seconds: $out"
echo "ok"
