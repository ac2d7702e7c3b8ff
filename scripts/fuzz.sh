#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The fuzz pass of CI (.ci/run): installs what is missing (scripts/deps.sh,
# clang among it), builds every libFuzzer target with clang in build-fuzz/
# and runs them all side by side, each for SECONDS (20 unless given) from its
# seed corpus. Any crash, sanitizer report, leak, slow input or broken
# promise of a target fails the pass; the input that did it is kept in
# build-fuzz/work/crashes/ and the target's output is printed.
#
#   fuzz.sh [SECONDS]
#
# docs/development.md says how to run one target for longer and where an
# input it finds goes once its fault is fixed.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-20}"
case "$seconds" in
'' | *[!0-9]*)
    echo "usage: fuzz.sh [SECONDS]" >&2
    exit 2
    ;;
esac
bash "$root/scripts/deps.sh"

build="$root/build-fuzz"
CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQB_WERROR=ON -DQB_FUZZ=ON -DQB_BUILD_TESTS=OFF -DQB_BUILD_BENCH=OFF -DQB_BUILD_HALL=ON >/dev/null
targets=(keylogfuzz hiscorefuzz stagefuzz spritefuzz uploadfuzz modfuzz)
# spritegen paints the sheet that the sprite seeds are made from: only it, not
# the whole game data (the songs take long to render).
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}" modfuzz_seeds spritegen

# A fresh corpus each time, so that a run shows what the committed seeds reach.
work="$build/work"
rm -rf "$work"
mkdir -p "$work/crashes" "$work/seeds/mod" "$work/seeds/sprite"
"$build/tools/modfuzz/modfuzz_seeds" "$work/seeds/mod" >/dev/null
"$build/tools/spritegen/spritegen" "$root/assets/sprites" "$work/sprite.bmp" >/dev/null
bash "$root/tools/filefuzz/make_sprite_seeds.sh" "$work/sprite.bmp" "$work/seeds/sprite" >/dev/null
# The file targets write each input to a file first: in memory where possible.
scratch="$(mktemp -d -p "$([ -w /dev/shm ] && echo /dev/shm || echo "${TMPDIR:-/tmp}")" qbfuzz.XXXXXX)"
trap 'rm -rf "$scratch"' EXIT

# Sets seeds to the seed folders of target $1: the committed seeds, the
# generated ones and the inputs kept from earlier finds.
seeds_of() {
    local f="$root/tools/filefuzz/seeds"
    case "$1" in
    keylogfuzz) seeds=("$f/keylog" "$root/tests/input/regress") ;;
    hiscorefuzz) seeds=("$f/hiscore" "$root/tests/core/regress") ;;
    stagefuzz) seeds=("$f/stage" "$root/assets/stage" "$root/tests/stage/regress") ;;
    spritefuzz) seeds=("$work/seeds/sprite" "$root/tests/gfx/regress") ;;
    uploadfuzz) seeds=("$f/upload") ;;
    modfuzz) seeds=("$work/seeds/mod") ;;
    esac
}

declare -A pids
for target in "${targets[@]}"; do
    mkdir -p "$work/$target"
    options=(-max_total_time="$seconds" -timeout=30 -print_final_stats=1
             -artifact_prefix="$work/crashes/$target-")
    # Each sheet Allegro refuses prints a line: only the fuzzer's own output counts.
    [ "$target" = spritefuzz ] && options+=(-close_fd_mask=1)
    program="$build/tools/filefuzz/$target"
    [ "$target" = modfuzz ] && program="$build/tools/modfuzz/modfuzz"
    seeds_of "$target"
    TMPDIR="$scratch" "$program" "${options[@]}" "$work/$target" "${seeds[@]}" \
        >"$work/$target.txt" 2>&1 &
    pids[$target]=$!
done

failed=0
for target in "${targets[@]}"; do
    if wait "${pids[$target]}"; then
        runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$target.txt")"
        echo "fuzz: $target: no fault in ${runs:-?} runs (${seconds} s)"
    else
        failed=1
        echo "fuzz: $target FAILED; its output ($work/$target.txt) ends:"
        tail -n 60 "$work/$target.txt"
    fi
done
if [ "$failed" -ne 0 ]; then
    echo "fuzz: the inputs that failed are in $work/crashes/:"
    ls -l "$work/crashes/"
    exit 1
fi
