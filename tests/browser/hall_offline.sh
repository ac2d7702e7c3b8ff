#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The installable page under a hall's /play/: qbhall on a free loopback port
# serving the browser build (--web SITE_DIR) with one verified game (the
# committed seed42.log), then tests/web/hall_offline.mjs checks the manifest,
# chromium's installability check, the service worker's scope and cache,
# and that the hall's own pages and API are never kept.
#
#   bash tests/browser/hall_offline.sh GAME_DIR BUILD_DIR SITE_DIR
set -u
source "$(dirname "$0")/hall_env.sh" "$2"
SITE_DIR="$(cd "$3" && pwd)"

cd "$WORK" || fail "no scratch folder"
start_hall offline --workers 1 --web "$SITE_DIR"
cp "$SRC/tests/tools/replay/seed42.log" seed42.log
[ "$(upload "Seed Fortytwo" seed42.log)" = 202 ] || fail "upload of seed42.log: $(cat answer.json)"
id=$(jq .id answer.json)
[ "$(wait_verdict "$id" | jq -r .status)" = verified ] || fail "seed42.log was not verified"

HALL_URL="$HALL_URL" HALL_ID="$id" node "$SRC/tests/web/hall_offline.mjs" "$SITE_DIR" "$BUILD_DIR" ||
    fail "the browser run"
echo "PASS"
