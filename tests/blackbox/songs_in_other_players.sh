#!/usr/bin/env bash
# The built songs are valid XM files for other players too: openmpt123 and
# xmp load all three, agree on each song's length to within a few
# milliseconds, and the title and stage songs run at least 30 and 60 seconds
# before they repeat. The built effects are 16-bit mono WAV files.
set -u
game_dir="$1"
data="$game_dir/data"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

for tool in openmpt123 xmp; do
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

check_song() {
    local song="$data/$1" minimum_ms="$2"
    [ -s "$song" ] || fail "$1 was not built"
    local a b
    a=$(openmpt_ms "$song") || true
    [ -n "$a" ] || fail "openmpt123 does not load $1"
    b=$(xmp_ms "$song") || fail "xmp does not play $1"
    local diff=$(( a > b ? a - b : b - a ))
    [ "$diff" -le 5 ] || fail "$1: openmpt123 says $a ms, xmp $b ms"
    [ "$a" -ge "$minimum_ms" ] || fail "$1 lasts $a ms, less than $minimum_ms"
    echo "$1: $a ms"
}

check_song op.xm 30000
check_song stage.xm 60000
check_song silence.xm 1000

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
