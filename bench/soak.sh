#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The soak: a live game of two hours of frames, most of it with the task list
# at its 512 ceiling, recorded headless by qbreplay's pilot, then replayed;
# then a shorter stretch of the same game under AddressSanitizer's leak checker.
#
#   bash bench/soak.sh [FRAMES] [ASAN_FRAMES]     (defaults 432000 and 100000)
#
# Checks, each printed as it is decided, and exit status 1 if one fails:
#   - the pilot's game lasted FRAMES frames of play and reached 512 tasks;
#   - its replay gives the same score, frames and peak, frame for frame
#     (the replay is of the recorded log, so this is determinism over hours);
#   - in the replay, resident memory at the last frame is within 1 MiB of
#     the first frame of play and of the first frame at the ceiling; the
#     share of sampled frames at the ceiling (a sample every 1000 frames) is
#     printed. (The recording's own memory grows with its log of events,
#     which is kept in memory until it is saved; it is printed, not checked.)
#   - the sanitizer build replays the first ASAN_FRAMES frames of the log
#     (past the moment the list fills) with no AddressSanitizer, leak or
#     undefined-behaviour report.
# Output goes to SOAK_DIR (default build/soak): the log, both runs' memory
# lines and the pilot's progress. Not run by CI: it takes one to two hours.
# SOAK_SEED (default 1) picks the pilot's seed; SOAK_LOG names a log already
# recorded this way (with its qbreplay output in SOAK_LOG.txt) to skip the
# recording. A pilot that loses its last life fails the first check.
# Builds build/ and build-asan/ if needed (as scripts/test.sh and .ci/run do).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
frames="${1:-432000}"
asan_frames="${2:-100000}"
out="${SOAK_DIR:-$root/build/soak}"
mkdir -p "$out"
cd "$root"

build_qbreplay() { # folder, extra cmake options...
    local dir="$1"
    shift
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
    cmake --build "$dir" -j"$(nproc)" --target qbreplay >/dev/null
}
field() { # line key: the value of key=value in line
    sed -n "s/.*[ ^]$2=\([^ ]*\).*/\1/p" <<<" $1"
}
failed=0
check() { # condition text
    if eval "$1"; then echo "soak: ok: $2"; else echo "soak: FAILED: $2"; failed=1; fi
}

echo "soak: building build/ and build-asan/"
build_qbreplay build
build_qbreplay build-asan -DQB_SANITIZE=ON

if [ -n "${SOAK_LOG:-}" ]; then
    echo "soak: using the recording $SOAK_LOG"
    cp "$SOAK_LOG" "$out/soak.log"
    cp "$SOAK_LOG.txt" "$out/record.txt"
else
    seed="${SOAK_SEED:-1}"
    echo "soak: recording $frames frames with the pilot, seed $seed (progress in $out/record.err)"
    start=$(date +%s)
    build/qbreplay --record "$seed" --pilot --frames "$frames" --memory 1000 "$out/soak.log" \
        >"$out/record.txt" 2>"$out/record.err"
    echo "soak: recorded in $(($(date +%s) - start)) s"
fi
recorded=$(grep '^recorded' "$out/record.txt")
echo "soak: $recorded"
check "[ '$(field "$recorded" frames)' = '$frames' ]" "the game lasted $frames frames of play"
check "[ '$(field "$recorded" max_tasks)' = 512 ]" "the task list reached 512"

echo "soak: replaying the log"
start=$(date +%s)
build/qbreplay --frames "$frames" --memory 1000 "$out/soak.log" >"$out/replay.txt" 2>"$out/replay.err"
replayed=$(grep '^replayed' "$out/replay.txt")
echo "soak: $replayed ($(($(date +%s) - start)) s)"
check "[ '${recorded#recorded}' = '${replayed#replayed}' ]" "the replay matches the recording"

memory_report() { # file label
    awk -v label="$2" '
    /^memory / {
        for (i = 2; i <= NF; ++i) { split($i, kv, "="); v[kv[1]] = kv[2] }
        if (!started) { started = 1; first = v["rss_kib"] }
        if (v["tasks"] >= 512 && !full) { full = 1; atCeiling = v["rss_kib"]; ceilingFrame = v["frame"] }
        samples++; if (v["tasks"] >= 512) fullSamples++
        if (v["rss_kib"] > peak) peak = v["rss_kib"]
        last = v["rss_kib"]; lastFrame = v["frame"]
    }
    END {
        printf "soak: %s: rss first frame %d KiB, first at 512 tasks (frame %d) %d KiB, last (frame %d) %d KiB, peak %d KiB; %d of %d samples at 512 tasks (%.1f %%)\n",
            label, first, ceilingFrame, atCeiling, lastFrame, last, peak, fullSamples, samples, 100 * fullSamples / samples
        printf "%d %d %d\n", first, atCeiling, last > "/dev/stderr"
    }' "$1"
}
memory_report "$out/record.txt" recording 2>/dev/null
memory_report "$out/replay.txt" replay 2>"$out/replay.rss"
read -r first ceiling last <"$out/replay.rss"
within_mib() { [ $(($1 - $2)) -le 1024 ] && [ $(($2 - $1)) -le 1024 ]; }
check "within_mib $last $first" \
    "replay: resident memory at the end within 1 MiB of the first frame of play ($((last - first)) KiB)"
check "within_mib $last $ceiling" \
    "replay: and of the first frame at the ceiling ($((last - ceiling)) KiB)"

echo "soak: the first $asan_frames frames under AddressSanitizer's leak checker"
start=$(date +%s)
asan_status=0
ASAN_OPTIONS=detect_leaks=1:halt_on_error=1 LSAN_OPTIONS="suppressions=$root/.ci/lsan.supp" \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    build-asan/qbreplay --frames "$asan_frames" "$out/soak.log" >"$out/asan.txt" 2>"$out/asan.err" ||
    asan_status=$?
echo "soak: $(grep '^replayed' "$out/asan.txt" || echo 'no result line') ($(($(date +%s) - start)) s)"
check "[ $asan_status = 0 ] && ! grep -qE 'Sanitizer|runtime error' '$out/asan.err'" \
    "no sanitizer report (see $out/asan.err)"
exit "$failed"
