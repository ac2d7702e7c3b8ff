#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The hall's games in its own page, in a real browser: qbhall on a free
# loopback port serving the browser build (--web SITE_DIR) over a fresh
# database, three verified games uploaded (the committed seed42.log, a
# `qbreplay --record` game and a pilot game) and a rejected one (seed42.log
# claiming another score); then tests/web/hall.mjs drives chromium through
# the ranking, the watch pages, a live game sent from /play/, and the
# headers. With HALL_BACKEND=postgresql (tests/blackbox/lib/hall_server.sh)
# one short run: the seed42 game watched to its result. The screenshot of a
# watch page lands in the fourth argument when given (docs/watch.png).
#
#   bash tests/browser/hall_watch.sh GAME_DIR BUILD_DIR SITE_DIR [SCREENSHOT.png]
set -u
source "$(dirname "$0")/hall_env.sh" "$2"
SITE_DIR="$(cd "$3" && pwd)"
SHOT="${4:-}"
[ -n "$SHOT" ] && SHOT="$(cd "$(dirname "$SHOT")" && pwd)/$(basename "$SHOT")"

cd "$WORK" || fail "no scratch folder"
start_hall watch --workers 2 --web "$SITE_DIR"
head -1 "$WORK/watch/out" | grep -q "no browser build" && fail "qbhall does not find $SITE_DIR"

# NAME FILE: uploads and waits for the verdict; prints the id.
send() {
    [ "$(upload "$1" "$2")" = 202 ] || fail "upload of $2: $(cat answer.json)"
    local id
    id=$(jq .id answer.json)
    wait_verdict "$id" >/dev/null
    echo "$id"
}
cp "$SRC/tests/tools/replay/seed42.log" seed42.log
ids="{\"seed42\": $(send "Seed Fortytwo" seed42.log)"
if [ "$HALL_BACKEND" = sqlite ]; then
    "$QB" --record 5 recorded.log >/dev/null 2>&1 || fail "recording seed 5"
    "$QB" --record 3 --pilot --frames 1500 pilot.log >/dev/null 2>&1 || fail "recording the pilot"
    sed 's/^score: .*/score: 123456/' seed42.log >lying.log
    ids="$ids, \"recorded\": $(send "Rec O'Ded" recorded.log), \"pilot\": $(send "pilot" pilot.log)"
    ids="$ids, \"rejected\": $(send liar lying.log)"
    [ "$(api "/api/replays/$(jq .rejected <<<"$ids}")" | jq -r .status)" = rejected ] ||
        fail "the lying log was not rejected"
fi
ids="$ids}"

HALL_URL="$HALL_URL" HALL_IDS="$ids" HALL_LOGS="$WORK" HALL_SHORT="$([ "$HALL_BACKEND" = sqlite ] || echo 1)" \
    node "$SRC/tests/web/hall.mjs" "$SITE_DIR" "$BUILD_DIR" $SHOT || fail "the browser run"
echo "PASS"
