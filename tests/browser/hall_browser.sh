#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The hall page in a real browser: qbhall on a free loopback port with a few
# verified games, then tests/browser/hall_page.mjs drives Debian's chromium
# through it with puppeteer-core (installed by scripts/deps.sh into
# tests/browser/node_modules). The screenshot lands in the third argument
# when given (the README's docs/hall.png is taken so), else in a scratch file.
#
#   bash tests/browser/hall_browser.sh GAME_DIR BUILD_DIR [SCREENSHOT.png]
set -u
source "$(dirname "$0")/hall_env.sh" "$2"
SHOT="${3:-}"
[ -n "$SHOT" ] && SHOT="$(cd "$(dirname "$SHOT")" && pwd)/$(basename "$SHOT")"

cd "$WORK" || fail "no scratch folder"
start_hall page --workers 2
# A ranking to look at: games recorded with random presses and a short pilot game.
names=(kestrel "Zoë" "ann <3" moth_42 "R. Quill" Tamsin dunlin "O'Hara")
seeds=(1 7 2024 2 9 12 13 6)
for i in "${!seeds[@]}"; do
    "$QB" --record "${seeds[$i]}" "game$i.log" >/dev/null 2>&1 || fail "recording ${seeds[$i]}"
    [ "$(upload "${names[$i]}" "game$i.log")" = 202 ] || fail "upload: $(cat answer.json)"
    wait_verdict "$(jq .id answer.json)" >/dev/null
done
"$QB" --record 3 --pilot --frames 1500 mine.log >/dev/null 2>&1 || fail "recording the pilot"

node "$HERE/hall_page.mjs" "$HALL_URL/" "$WORK/mine.log" "pilot" "${SHOT:-$WORK/hall.png}" ||
    fail "the browser run"
[ -s "${SHOT:-$WORK/hall.png}" ] || fail "no screenshot"
echo "PASS"
