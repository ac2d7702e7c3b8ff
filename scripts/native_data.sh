#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the native game's data and icons (the gamedata and installfiles
# targets in build/), which the browser build (web.sh) and the Windows build
# (windows.sh) take as they are. The game's own packages build it
# (deps.sh --play). A build folder that is there already (the test
# command's, with every part on) keeps its settings; a new one gets the game
# alone, as the play command's.
#
#   bash scripts/native_data.sh [JOBS]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="${1:-$(nproc)}"
bash "$root/scripts/deps.sh" --play
if [ ! -f "$root/build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DQB_BUILD_TESTS=OFF -DQB_BUILD_BENCH=OFF -DQB_BUILD_HALL=OFF >/dev/null
fi
cmake --build "$root/build" -j"$jobs" --target gamedata installfiles
