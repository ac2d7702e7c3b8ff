#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what building and running the game needs, if it is missing (no
# test, benchmark, hall or packaging tools), builds the game and its data,
# and starts it. Arguments are passed to the game (see the README for its
# options); unless they hold a W option, the window is scaled to fit the
# desktop (-W0).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/deps.sh" --play
# The game alone: the parts that need more libraries are switched off (the
# test command switches them on again in the same build folder).
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQB_BUILD_TESTS=OFF -DQB_BUILD_BENCH=OFF -DQB_BUILD_HALL=OFF >/dev/null
cmake --build "$root/build" -j"$(nproc)" --target quillowbrant
scale=(-W0)
for arg in "$@"; do
    case "$arg" in -[Ww]*) scale=() ;; esac
done
exec "$root/build/game/quillowbrant" ${scale[@]+"${scale[@]}"} "$@"
