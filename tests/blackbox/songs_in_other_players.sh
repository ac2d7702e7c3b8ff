#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The built songs are valid XM files for other players too: openmpt123, xmp
# and the game's own player (through modrender) load all three and agree on
# each song's length to within a few milliseconds; the title and stage songs
# run at least 30 and 60 seconds before they repeat, and the game's player
# renders them loud but unclipped, and the silent song silent. The built
# effects are 16-bit mono WAV files.
set -u
game_dir="$1"
build_dir="$2"
data="$game_dir/data"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

for tool in openmpt123 xmp sox; do
    command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/deps.sh installs it)"
done

# Length in milliseconds as openmpt123 reports it ("Duration...: 01:15.200").
openmpt_ms() {
    openmpt123 --info "$1" 2>/dev/null |
        sed -n 's/^Duration\.*: *\([0-9]*\):\([0-9]*\)\.\([0-9]*\).*/\1 \2 \3/p' |
        { read -r m s ms && echo $(( (10#$m * 60 + 10#$s) * 1000 + 10#$ms )); }
}

# Length in milliseconds of what xmp plays once through (44100 Hz, 16-bit stereo).
xmp_ms() {
    xmp -q -d wav -o "$work/out.wav" "$1" >/dev/null 2>&1 || return 1
    local bytes
    bytes=$(stat -c %s "$work/out.wav")
    echo $(( (bytes - 44) / 4 * 1000 / 44100 ))
}

# Length in milliseconds of one pass through the game's own player; leaves
# the rendering in $work/own.wav.
own_ms() {
    local line
    line=$("$build_dir/modrender" "$1" "$work/own.wav" 2>/dev/null | grep '^rendered') || return 1
    local frames
    frames=$(echo "$line" | sed -n 's/.*(\([0-9]*\) frames at 44100 Hz).*/\1/p')
    echo $(( frames * 1000 / 44100 ))
}

# Loudest sample of $work/own.wav as a fraction of full scale, in thousandths.
own_peak() {
    sox "$work/own.wav" -n stat 2>&1 |
        awk '/^Maximum amplitude/ {max=$3} /^Minimum amplitude/ {min=-$3}
             END {p = max > min ? max : min; printf "%d\n", p * 1000}'
}

check_song() {
    local name="$1" minimum_ms="$2" min_peak="$3" max_peak="$4"
    local song="$data/$name"
    [ -s "$song" ] || fail "$name was not built"
    local own a b
    own=$(own_ms "$song") || fail "modrender does not play $name"
    local peak
    peak=$(own_peak)
    [ "$peak" -ge "$min_peak" ] && [ "$peak" -le "$max_peak" ] ||
        fail "$name peaks at $peak/1000 of full scale in the game's player"
    a=$(openmpt_ms "$song") || true
    [ -n "$a" ] || fail "openmpt123 does not load $name"
    b=$(xmp_ms "$song") || fail "xmp does not play $name"
    for other in "$b" "$own"; do
        local diff=$(( a > other ? a - other : other - a ))
        [ "$diff" -le 5 ] || fail "$name: openmpt123 says $a ms, xmp $b ms, modrender $own ms"
    done
    [ "$a" -ge "$minimum_ms" ] || fail "$name lasts $a ms, less than $minimum_ms"
    echo "$name: $a ms (xmp $b, modrender $own)"
}

check_song op.xm 30000 500 980
check_song stage.xm 60000 500 980
check_song silence.xm 1000 0 0

for n in 0 1 2 3 4 7 8 9; do
    wav="$data/s$n.wav"
    [ -s "$wav" ] || fail "s$n.wav was not built"
    header=$(od -A n -t x1 -N 44 "$wav" | tr -d ' \n')
    # RIFF....WAVEfmt , chunk 16, PCM 1, one channel ... 16 bits, then "data".
    [ "${header:0:8}" = "52494646" ] && [ "${header:16:16}" = "57415645666d7420" ] ||
        fail "s$n.wav is not a RIFF/WAVE file"
    [ "${header:40:8}" = "01000100" ] || fail "s$n.wav is not PCM mono"
    [ "${header:68:4}" = "1000" ] && [ "${header:72:8}" = "64617461" ] ||
        fail "s$n.wav is not 16-bit"
done
echo "ok"
