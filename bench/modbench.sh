#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Renders the same modules with modrender, openmpt123 and xmp (all with linear
# interpolation, 44100 Hz, 16-bit stereo, subsong 0, the song played once) and
# prints each player's song length and seconds of audio per CPU second, and
# modrender's speed ratio to the faster of the other two. Each render runs REPEAT times (default
# 3) and the least CPU time counts, which keeps the noise of a shared machine
# out of the figures. A second table holds how closely modrender's output
# follows each reference player's, by bench/modcompare.py: the correlation of
# the loudness envelopes in dB (50 ms windows, floor -60 dB, best lag within
# 0.5 s) and of the linear ones, and the same for openmpt123 against xmp.
#
#   bash bench/modbench.sh [MODULE_OR_FOLDER...]
#
# Without arguments it fetches two Debian game-data packages that ship
# modules (heroes-sound-tracks, freedroid-data) into a temporary folder and
# uses their XM and MOD files, plus our own effects test module
# (tests/sound/modplayer/compare/effects.mod); nothing is installed. BUILD_DIR
# (default ./build) is where modrender was built. BEFORE may name another
# modrender binary (an earlier build): its lengths, speeds and correlations
# are then measured in the same run and shown in the columns marked "before".
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
modrender="$build/modrender"
repeat="${REPEAT:-3}"
[ -x "$modrender" ] || { echo "modbench: build modrender first ($modrender)" >&2; exit 1; }
before="${BEFORE:-}"
[ -z "$before" ] || [ -x "$before" ] || { echo "modbench: $before is not a program" >&2; exit 1; }
for tool in openmpt123 xmp; do
    command -v "$tool" >/dev/null || { echo "modbench: $tool is not installed" >&2; exit 1; }
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

modules=()
if [ $# -eq 0 ]; then
    (cd "$work" && apt-get download heroes-sound-tracks freedroid-data >/dev/null 2>&1) ||
        { echo "modbench: could not fetch the module packages; name modules instead" >&2; exit 1; }
    for deb in "$work"/*.deb; do dpkg-deb -x "$deb" "$work/pkg"; done
    set -- "$work/pkg" "$root/tests/sound/modplayer/compare/effects.mod"
fi
for arg in "$@"; do
    if [ -d "$arg" ]; then
        while IFS= read -r f; do modules+=("$f"); done < <(find "$arg" -type f \( -iname '*.xm' -o -iname '*.mod' \) | sort)
    else
        modules+=("$arg")
    fi
done
[ ${#modules[@]} -gt 0 ] || { echo "modbench: no modules found" >&2; exit 1; }

# Least user+system CPU seconds of $repeat runs of a command, measured with
# the kernel's resource accounting of the child (microsecond resolution).
cpu_seconds() {
    python3 - "$repeat" "$@" <<'PY'
import resource, subprocess, sys
best = None
for _ in range(int(sys.argv[1])):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    subprocess.run(sys.argv[2:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    t = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    best = t if best is None else min(best, t)
print(f"{best:.4f}")
PY
}

# Seconds of audio in a WAV file: the size of its data chunk over its byte rate.
wav_seconds() {
    python3 - "$1" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
rate = struct.unpack_from("<I", data, 28)[0]
pos = 12
while pos + 8 <= len(data):
    tag, size = data[pos:pos + 4], struct.unpack_from("<I", data, pos + 4)[0]
    if tag == b"data":
        print(f"{min(size, len(data) - pos - 8) / rate:.2f}")
        break
    pos += 8 + size + (size & 1)
PY
}

# Audio seconds per CPU second.
speed() { awk -v a="$1" -v c="$2" 'BEGIN { if (c < 0.0001) c = 0.0001; printf "%.0f", a / c }'; }

# Linear interpolation, 16-bit integer output at 44100 Hz, the song once.
mpt_options=(--quiet --batch --no-float --samplerate 44100 --stereo 100 --filter 2 --dither 0
    --subsong 0 --repeat 0)
xmp_options=(--quiet --nocmd -i linear -P 100 -f 44100)

printf '%-30s %8s %8s %8s | %9s %9s %9s | %6s' module ours openmpt xmp \
    "ours x/s" "openmpt" "xmp" ratio
[ -z "$before" ] && echo || printf ' | %8s %9s %6s\n' before "before x/s" ratio
worst=""
worst_before=""
correlations=()
# "dB linear" correlation of two renders, from modcompare's line.
envelope_r() {
    python3 "$root/bench/modcompare.py" "$1" "$2" |
        awk '{ for (i = 1; i < NF; i++) { if ($i == "dB") d = $(i + 2); if ($i == "linear") l = $(i + 2) } }
             END { print d, l }'
}
for m in "${modules[@]}"; do
    name="$(basename "$m")"
    # Song lengths from one render of each to a WAV file; the timed renders
    # discard their output, so that the figures are the players' own work
    # rather than the disk's.
    "$modrender" "$m" "$work/ours.wav" >/dev/null
    openmpt123 "${mpt_options[@]}" --force -o "$work/mpt.wav" "$m" >/dev/null 2>&1
    xmp "${xmp_options[@]}" -o "$work/xmp.wav" "$m" >/dev/null 2>&1
    ours_cpu=$(cpu_seconds "$modrender" "$m" /dev/null)
    mpt_cpu=$(cpu_seconds openmpt123 "${mpt_options[@]}" --stdout "$m")
    xmp_cpu=$(cpu_seconds xmp "${xmp_options[@]}" -c "$m")
    ours_len=$(wav_seconds "$work/ours.wav")
    mpt_len=$(wav_seconds "$work/mpt.wav")
    xmp_len=$(wav_seconds "$work/xmp.wav")
    ours_speed=$(speed "$ours_len" "$ours_cpu")
    mpt_speed=$(speed "$mpt_len" "$mpt_cpu")
    xmp_speed=$(speed "$xmp_len" "$xmp_cpu")
    ratio=$(awk -v o="$ours_speed" -v a="$mpt_speed" -v b="$xmp_speed" \
        'BEGIN { f = a > b ? a : b; printf "%.2f", o / f }')
    printf '%-30s %7ss %7ss %7ss | %9s %9s %9s | %5sx' "$name" "$ours_len" "$mpt_len" \
        "$xmp_len" "$ours_speed" "$mpt_speed" "$xmp_speed" "$ratio"
    if [ -z "$worst" ] || awk -v a="$ratio" -v b="$worst" 'BEGIN { exit !(a < b) }'; then worst="$ratio"; fi
    if [ -n "$before" ]; then
        "$before" "$m" "$work/before.wav" >/dev/null
        before_cpu=$(cpu_seconds "$before" "$m" /dev/null)
        before_len=$(wav_seconds "$work/before.wav")
        before_speed=$(speed "$before_len" "$before_cpu")
        before_ratio=$(awk -v o="$before_speed" -v a="$mpt_speed" -v b="$xmp_speed" \
            'BEGIN { f = a > b ? a : b; printf "%.2f", o / f }')
        printf ' | %7ss %9s %5sx\n' "$before_len" "$before_speed" "$before_ratio"
        read -r b_mpt_db b_mpt_lin < <(envelope_r "$work/before.wav" "$work/mpt.wav")
        read -r b_xmp_db b_xmp_lin < <(envelope_r "$work/before.wav" "$work/xmp.wav")
        if [ -z "$worst_before" ] ||
            awk -v a="$before_ratio" -v b="$worst_before" 'BEGIN { exit !(a < b) }'; then
            worst_before="$before_ratio"
        fi
    else
        echo
    fi
    read -r mpt_db mpt_lin < <(envelope_r "$work/ours.wav" "$work/mpt.wav")
    read -r xmp_db xmp_lin < <(envelope_r "$work/ours.wav" "$work/xmp.wav")
    read -r ref_db ref_lin < <(envelope_r "$work/mpt.wav" "$work/xmp.wav")
    row=$(printf '%-30s %7s %7s %7s %7s | %7s %7s' "$name" "$mpt_db" "$xmp_db" "$mpt_lin" \
        "$xmp_lin" "$ref_db" "$ref_lin")
    [ -z "$before" ] ||
        row+=$(printf ' | %7s %7s %7s %7s' "$b_mpt_db" "$b_xmp_db" "$b_mpt_lin" "$b_xmp_lin")
    correlations+=("$row")
done
echo "lengths are each player's own rendering of the song once; speeds are audio seconds per CPU second"
echo "lowest ratio of modrender to the faster reference: ${worst}x"
[ -z "$before" ] || echo "lowest ratio of the before build to the faster reference: ${worst_before}x"
echo
printf '%-30s %7s %7s %7s %7s | %7s %7s' "envelope correlation" "dB mpt" "dB xmp" "lin mpt" \
    "lin xmp" "mpt:xmp" "linear"
[ -z "$before" ] && echo || printf ' | %7s %7s %7s %7s\n' "dB mpt" "dB xmp" "lin mpt" "lin xmp"
printf '%s\n' "${correlations[@]}"
echo "modrender against openmpt123 (mpt) and xmp, and openmpt123 against xmp: dB envelopes with"
echo "the best lag within 0.5 s, linear envelopes without (bench/modcompare.py)"
[ -z "$before" ] || echo "the four columns after the second bar are the BEFORE build's"
