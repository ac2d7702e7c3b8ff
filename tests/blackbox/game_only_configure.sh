#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The game configures on a machine that has only what the play command
# installs: with the tests, benchmarks and hall switched off, CMake finds
# Allegro through pkg-config with no other .pc file in sight and is barred
# from GoogleTest, Google Benchmark and nlohmann-json; it says in one line
# per part what it left out. Only configures, builds nothing.
set -u
SOURCE_DIR="$(cd "$(dirname "$0")/../.." && pwd)"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*"; echo "--- cmake"; cat "$WORK/cmake.txt"; exit 1; }

allegro_pc="$(pkg-config --variable=pcfiledir allegro)/allegro.pc"
[ -f "$allegro_pc" ] || { echo "SKIP: no allegro.pc"; exit 77; }
mkdir -p "$WORK/pc"
ln -s "$allegro_pc" "$WORK/pc/"
PKG_CONFIG_LIBDIR="$WORK/pc" PKG_CONFIG_PATH="" \
    cmake -S "$SOURCE_DIR" -B "$WORK/build" -DQB_BUILD_TESTS=OFF -DQB_BUILD_BENCH=OFF \
    -DQB_BUILD_HALL=OFF -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
    -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON -DCMAKE_DISABLE_FIND_PACKAGE_nlohmann_json=ON \
    >"$WORK/cmake.txt" 2>&1 || fail "the game alone does not configure"
for part in "the hall server" "the tests" "the benchmarks"; do
    [ "$(grep -c -- "-- Left out: $part" "$WORK/cmake.txt")" -eq 1 ] || fail "no single line for $part"
done
grep -q 'Generating done' "$WORK/cmake.txt" || fail "no build files generated"
echo "PASS"
