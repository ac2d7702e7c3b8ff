#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A late watcher's catch-up to a long live game, on loopback only
# (bench/hall/live_catchup.mjs): a fresh SQLite qbhall serving the browser
# build, a pilot's game streamed into it as a live game, its first JOIN
# frames at once and the rest as played, and /live/ID opened in chromium
# right then: the seconds from opening the page to its first frame and to
# the live edge, and the watcher's trail held against qbreplay --checksums.
# Two games: one joined at 10 minutes (37,500 frames; `qbreplay --record 7
# --pilot --frames 41250`, the pilot's game of 41,945 frames), and the
# pilot's longest (`--frames 116250`, which it plays to 91,325 frames)
# joined at 85,000 frames (22.7 minutes). The logs are recorded once into
# BUILD_DIR/live_catchup/logs.
#
#   bash bench/live_catchup.sh [BUILD_DIR] [SITE_DIR]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
site="$(cd "${2:-$root/build-web/site}" && pwd)"
out="$build/live_catchup"
mkdir -p "$out/logs"
for program in qbhall qbreplay; do
    [ -x "$build/$program" ] || { echo "live_catchup: no $build/$program (build it)" >&2; exit 1; }
done
[ -f "$site/quillowbrant.wasm" ] || { echo "live_catchup: no browser build in $site (scripts/web.sh)" >&2; exit 1; }

source "$root/bench/lib/processes.sh"
source "$root/bench/lib/hall.sh"
trap stop_all EXIT

catch_up() { # NAME RECORD_FRAMES JOIN
    local log="$out/logs/$1.log"
    [ -f "$log" ] || "$build/qbreplay" --record 7 --pilot --frames "$2" --no-draw "$log" >/dev/null 2>&1
    [ -f "$log.checksums" ] || "$build/qbreplay" --checksums "$log.checksums" --no-draw "$log" >/dev/null 2>&1
    start_hall "$1" --web "$site" --frames-per-hour 0
    node "$root/bench/hall/live_catchup.mjs" "$hall_url" "$log" "$3" "$log.checksums" | tee "$out/$1.txt"
    stop_all
}

catch_up ten 41250 37500
[ -n "${ONLY_TEN:-}" ] || catch_up long 116250 85000
