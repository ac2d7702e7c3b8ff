#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, builds the game and its data, and starts it.
# Arguments are passed to the game (see the README for its options); unless
# they hold a W option, the window is scaled to fit the desktop (-W0).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/deps.sh"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" -j"$(nproc)" --target quillowbrant
scale=(-W0)
for arg in "$@"; do
    case "$arg" in -[Ww]*) scale=() ;; esac
done
exec "$root/build/game/quillowbrant" ${scale[@]+"${scale[@]}"} "$@"
