#!/usr/bin/env bash
# Installs what is missing, builds the game and its data, and starts it.
# Arguments are passed to the game (see the README for its options).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/deps.sh"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" -j"$(nproc)" --target quillowbrant
exec "$root/build/game/quillowbrant" "$@"
