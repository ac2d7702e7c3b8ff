#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Looking after a running hall with `qbhall admin`, against the real qbhall on
# a free loopback port: qbhall refuses to start (status 1, the reason on
# standard error, never the token) with an admin token file that is too
# short, readable by others or missing; hiding a verified game takes it out
# of the ranking, the page, its download, its watch page and GET
# /api/replays/ID, a new
# upload of its log gets 409 without the id, `list` shows it with its
# reason, `show` brings it back (and so does a POST with curl without a
# body, answered at once); with --admin-direct-only a request that
# came through a proxy is refused; the client refuses a token file others
# may read; a blocked name is refused after NFKC case folding and the list
# is read again on SIGHUP; `backup` writes a copy beside a SQLite database
# and is refused with pg_dump's name on PostgreSQL. HALL_BACKEND=postgresql
# runs it on a temporary PostgreSQL server (lib/hall_server.sh).
source "$(dirname "$0")/lib/qbreplay_env.sh" "$2"
BUILD_DIR="$(cd "$2" && pwd)"
source "$(dirname "$0")/lib/hall_server.sh"
trap 'stop_halls; rm -rf "$WORK"' EXIT
for tool in curl jq; do command -v $tool >/dev/null || fail "$tool is missing (scripts/deps.sh)"; done
cd "$WORK" || fail "no scratch folder"

TOKEN=4f0e2d6c8a1b3957e6d4c2b0a8f61e3d
admin() { "$HALL" admin --url "$HALL_URL" --admin-token-file "$WORK/token" "$@"; }
variant() { { cat "$DATA/seed42.log"; echo "variant $1"; } >"$WORK/v$1.log"; }

# ---- Token files qbhall refuses to start with.
refused_start() { # WHY FILE
    local status=0
    "$HALL" --db "$WORK/refused.db" --listen 127.0.0.1:0 --admin-token-file "$2" \
        >refused.out 2>refused.err || status=$?
    [ "$status" = 1 ] || fail "qbhall started (status $status) with $2: $(cat refused.err)"
    grep -q "$1" refused.err || fail "no '$1' for $2: $(cat refused.err)"
    ! grep -q "${TOKEN:0:8}" refused.err refused.out || fail "the token was printed"
}
echo "${TOKEN:0:31}" >short && chmod 600 short
refused_start "shorter than 32 characters" short
echo "$TOKEN" >open && chmod 644 open
refused_start "other users may read" open
refused_start "No such file" "$WORK/missing"
echo "$TOKEN" >token && chmod 600 token

# ---- A hall with a token, blocked names, and admin requests from this machine only.
printf 'Admin\nModerator\n' >blocked
# The least of a browser build that gives watch pages.
mkdir site && printf '%s\n' '<!-- quillowbrant game markup -->' \
    '<main id="quillowbrant" class="game"></main>' '<!-- end of quillowbrant game markup -->' \
    >site/index.html
start_hall h --workers 1 --admin-token-file "$WORK/token" --blocked-names "$WORK/blocked" \
    --admin-direct-only --web "$WORK/site"
grep -q "qbhall: 2 blocked names" h/out || fail "the start does not count the names: $(cat h/out)"
for n in 1 2; do variant $n; done
[ "$(upload kept v1.log)" = 202 ] || fail "upload: $(cat answer.json)"
kept=$(jq .id answer.json)
[ "$(upload Offensive v2.log)" = 202 ] || fail "upload: $(cat answer.json)"
gone=$(jq .id answer.json)
for id in "$kept" "$gone"; do
    wait_verdict "$id" | jq -e '.status == "verified"' >/dev/null || fail "replay $id not verified"
done

said=$(admin hide "$gone" an insult to other players) || fail "hide: $said"
[ "$said" = "replay $gone hidden: an insult to other players" ] || fail "hide said: $said"
grep -q "^replay $gone hidden$" h/out || fail "the server did not log the hiding"
for path in "/api/replays/$gone" "/replays/$gone.log" "/watch/$gone"; do
    code=$(curl -s -o /dev/null -w '%{http_code}' "$HALL_URL$path")
    [ "$code" = 404 ] || fail "$path of a hidden game answered $code"
done
api /api/scores | jq -e --argjson k "$kept" '.total == 1 and .scores[0].id == $k' >/dev/null ||
    fail "the ranking kept the hidden game: $(api /api/scores)"
api / | grep -q Offensive && fail "the page shows the hidden game"
[ "$(upload again v2.log)" = 409 ] || fail "a new upload of the hidden log: $(cat answer.json)"
jq -e 'has("id") | not' answer.json >/dev/null || fail "409 gave the hidden id: $(cat answer.json)"
listed=$(admin list) || fail "list: $listed"
echo "$listed" | grep -q "^$gone	Offensive	score 800	hidden .*Z	an insult to other players$" ||
    fail "list: $listed"

code=$(curl -s -o answer.json -w '%{http_code}' -H "Authorization: Bearer $TOKEN" \
    -H 'X-Forwarded-For: 203.0.113.7' "$HALL_URL/api/admin/hidden")
[ "$code" = 403 ] || fail "an admin request through a proxy: $code $(cat answer.json)"
cp token readable && chmod 604 readable
"$HALL" admin --url "$HALL_URL" --admin-token-file readable list >client.out 2>&1 &&
    fail "the client used a token file others may read"
grep -q "other users may read" client.out || fail "the client's refusal: $(cat client.out)"

# As an operator types it with curl: a POST without -d has neither
# Content-Length nor Transfer-Encoding, so no body, and is answered at once.
code=$(curl -s -m 5 -o answer.json -w '%{http_code}' -X POST -H "Authorization: Bearer $TOKEN" \
    "$HALL_URL/api/admin/replays/$gone/show")
[ "$code" = 200 ] || fail "POST /api/admin/replays/$gone/show without a body: $code (000: no answer in 5 s)"
jq -e --argjson id "$gone" '.id == $id and .status == "verified"' answer.json >/dev/null ||
    fail "show answered: $(cat answer.json)"
grep -q "^replay $gone shown$" h/out || fail "the server did not log the showing"
said=$(admin show "$gone") || fail "show: $said"
[ "$said" = "replay $gone shown" ] || fail "show said: $said"
[ "$(api /api/scores | jq .total)" = 2 ] || fail "the shown game is not ranked again"
code=$(curl -s -o /dev/null -w '%{http_code}' "$HALL_URL/watch/$gone")
[ "$code" = 200 ] || fail "the shown game's watch page answered $code"
[ "$(admin list)" = "no hidden games" ] || fail "list after show: $(admin list)"
admin hide 999999 nothing here >client.out 2>&1 && fail "hiding an unknown game succeeded"
grep -q "404: no such replay" client.out || fail "hiding an unknown game: $(cat client.out)"

# ---- Blocked names, and the list read again on SIGHUP.
variant 3
for name in ADMIN "ａｄｍｉｎ" " moderator "; do
    [ "$(upload "$name" v3.log)" = 400 ] || fail "the blocked name '$name': $(cat answer.json)"
done
printf 'Moderator\nCheater\n' >blocked
kill -HUP "$HALL_PID"
for i in $(seq 50); do grep -q "blocked names after SIGHUP" h/out && break; sleep 0.1; done
grep -q "qbhall: 2 blocked names after SIGHUP" h/out || fail "no reload line: $(cat h/out)"
[ "$(upload cheater v3.log)" = 400 ] || fail "the newly blocked name: $(cat answer.json)"
[ "$(upload Admin v3.log)" = 202 ] || fail "a name no longer blocked: $(cat answer.json)"
rm blocked
kill -HUP "$HALL_PID"
for i in $(seq 50); do grep -q "the names read before stay" h/err && break; sleep 0.1; done
grep -q "the names read before stay" h/err || fail "no line for a list that is gone"
kill -0 "$HALL_PID" || fail "SIGHUP stopped the server"

# ---- Backups: a copy beside the SQLite database; pg_dump's work on PostgreSQL.
if [ "$HALL_BACKEND" = sqlite ]; then
    said=$(admin backup) || fail "backup: $said"
    name=$(echo "$said" | sed -n 's/^backup \(hall-backup-[0-9]*-[0-9]*-1\.db\) written ([0-9]* bytes)$/\1/p')
    [ -n "$name" ] && [ -f "h/db/$name" ] || fail "backup said: $said ($(ls h/db))"
else
    admin backup >client.out 2>&1 && fail "a backup of PostgreSQL succeeded"
    grep -q "501: .*pg_dump" client.out || fail "the PostgreSQL backup's refusal: $(cat client.out)"
fi
echo "PASS"
