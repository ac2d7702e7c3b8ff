#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Live games in a real browser against a real qbhall (tests/web/hall_live.mjs):
# qbhall on a free loopback port serving the browser build over a fresh
# database, on SQLite; with HALL_BACKEND=postgresql two HTTP processes (with
# their workers) on one database, which the test reaches through one
# address (a round-robin proxy of its own on loopback), so that the batches
# of one live game land in both processes. Afterwards the write token the
# player's page sent must be in none of qbhall's output.
#
#   bash tests/browser/hall_live.sh GAME_DIR BUILD_DIR SITE_DIR
set -u
source "$(dirname "$0")/hall_env.sh" "$2"
SITE_DIR="$(cd "$3" && pwd)"

cd "$WORK" || fail "no scratch folder"
start_hall live --workers 2 --web "$SITE_DIR"
urls="$HALL_URL"
if [ "$HALL_BACKEND" = postgresql ]; then
    launch_hall second live 'http://127\.0\.0\.1:[0-9]*' --listen 127.0.0.1:0 --workers 2 \
        --web "$SITE_DIR"
    urls="$urls $LAUNCHED_SAID"
fi
if ! HALL_URLS="$urls" HALL_LOGS="$WORK" node "$SRC/tests/web/hall_live.mjs" "$SITE_DIR" "$BUILD_DIR"; then
    # What the halls said last goes to the test's log before WORK is removed
    # (anything like a token masked).
    for said in "$WORK"/live/err "$WORK"/second/err; do
        [ -f "$said" ] && { echo "--- the last lines of $(basename "$(dirname "$said")")/err:"; tail -n 40 "$said" |
            sed -E 's/[0-9a-f]{64}/(64 hex digits)/g'; }
    done
    fail "the browser run"
fi
# The write token the player's page sent is in no line qbhall wrote.
[ -s "$WORK/tokens.txt" ] || fail "no token was recorded"
if grep -r -F -f "$WORK/tokens.txt" "$WORK"/live/out "$WORK"/live/err "$WORK"/second/out \
    "$WORK"/second/err 2>/dev/null; then
    fail "a write token is in qbhall's output"
fi
echo "PASS"
