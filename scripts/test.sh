#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, builds everything with warnings as errors, builds
# the game for the browser (scripts/web.sh) and for Windows
# (scripts/windows.sh) and runs every test, the browser build's in chromium
# and the Windows build's under Wine among them. QB_WEB_TESTS=OFF or
# QB_WIN_TESTS=OFF in the environment leaves that build and its tests out.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
web="${QB_WEB_TESTS:-ON}"
win="${QB_WIN_TESTS:-ON}"
bash "$root/scripts/deps.sh"
# Every part on, also in a build folder where the play command switched them off.
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQB_WERROR=ON \
    -DQB_BUILD_TESTS=ON -DQB_BUILD_BENCH=ON -DQB_BUILD_HALL=ON -DQB_WEB_TESTS="$web" \
    -DQB_WIN_TESTS="$win" >/dev/null
cmake --build "$root/build" -j"$(nproc)"
[ "$web" = OFF ] || bash "$root/scripts/web.sh" -DQB_WERROR=ON
[ "$win" = OFF ] || bash "$root/scripts/windows.sh" -DQB_WERROR=ON
# The browser and Windows builds' tests are registered once they are there.
cmake "$root/build" >/dev/null
cd "$root/build"
ctest -j"$(nproc)" --output-on-failure
