#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, builds everything with warnings as errors and runs every test.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/deps.sh"
# Every part on, also in a build folder where the play command switched them off.
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQB_WERROR=ON \
    -DQB_BUILD_TESTS=ON -DQB_BUILD_BENCH=ON -DQB_BUILD_HALL=ON >/dev/null
cmake --build "$root/build" -j"$(nproc)"
cd "$root/build"
ctest -j"$(nproc)" --output-on-failure
