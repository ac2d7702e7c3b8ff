#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A backup of a running SQLite hall while it verifies: 50 uploads of 2 MiB
# each (seed42.log and the long pilot game padded with blanks, each one
# different) fill a database of about 100 MB; with a dozen verified and the
# long games waiting or being verified, `qbhall admin backup` copies it. The copy passes PRAGMA integrity_check,
# opens as a hall (a second qbhall on it) that holds every game verified
# before the backup started with its score, and while the copy was being
# made the server answered reads (requests that both started and ended well
# inside the backup's time). The server then goes on verifying.
source "$(dirname "$0")/lib/qbreplay_env.sh" "$2"
BUILD_DIR="$(cd "$2" && pwd)"
SRC="$(cd "$(dirname "$0")/../.." && pwd)"
source "$(dirname "$0")/lib/hall_server.sh"
trap 'kill "$READER" 2>/dev/null; stop_halls; rm -rf "$WORK"' EXIT
READER=""
for tool in curl jq sqlite3; do
    command -v $tool >/dev/null || fail "$tool is missing (scripts/deps.sh)"
done
[ "$HALL_BACKEND" = sqlite ] || { echo "SKIP: backups through qbhall are SQLite's"; exit 77; }
cd "$WORK" || fail "no scratch folder"

echo 4f0e2d6c8a1b3957e6d4c2b0a8f61e3d >token && chmod 600 token
# A game padded to 2 MiB: lines after its last event are not read.
padded() { # GAME N
    local size
    size=$(stat -c %s "$1")
    { cat "$1"; echo "upload $2"; head -c $((2097152 - size - 20)) /dev/zero | tr '\0' ' '; } >"u$2.log"
}
# Forty short games, then ten long ones (over a second each to verify) that
# are still being verified when the backup starts.
for n in $(seq 1 40); do padded "$DATA/seed42.log" "$n"; done
for n in $(seq 41 50); do padded "$SRC/tests/hall/long_pilot.log" "$n"; done
start_hall b --workers 1 --uploads-per-minute 1000 --frames-per-hour 0 \
    --admin-token-file "$WORK/token"
for n in $(seq 1 50); do
    [ "$(upload "player $n" "u$n.log")" = 202 ] || fail "upload $n: $(cat answer.json)"
done
verified_count() { api /api/stats | jq .verified; }
for i in $(seq 600); do [ "$(verified_count)" -ge 12 ] && break; sleep 0.1; done

# Reads all along: one line "START END STATUS" (nanoseconds) each.
(while :; do
    start=$(date +%s%N)
    code=$(curl -s -o /dev/null -w '%{http_code}' "$HALL_URL/api/scores?limit=5")
    echo "$start $(date +%s%N) $code"
done) >reads.txt &
READER=$!
sleep 0.3
api "/api/scores?limit=100" | jq -c '[.scores[] | {id, score}] | sort_by(.id)' >before.json
before=$(jq length before.json)
t0=$(date +%s%N)
said=$("$HALL" admin --url "$HALL_URL" --admin-token-file token backup) || fail "backup: $said"
t1=$(date +%s%N)
kill "$READER"
wait "$READER" 2>/dev/null
READER=""
name=$(echo "$said" | sed -n 's/^backup \(hall-backup-.*\.db\) written .*/\1/p')
copy="b/db/$name"
[ -f "$copy" ] || fail "no copy: $said"
echo "backup of $(stat -c %s b/db/hall.db) bytes in $(((t1 - t0) / 1000000)) ms, $before games verified before it"
[ "$(api /api/stats | jq '.queued + .verifying')" -gt 0 ] || fail "nothing was being verified any more"

# Requests that started 50 ms after the backup's and ended 50 ms before its
# answer: a read blocked for the whole copy would have ended with it.
inside=$(awk -v a=$((t0 + 50000000)) -v b=$((t1 - 50000000)) \
    '$1 > a && $2 < b && $3 == 200' reads.txt | wc -l)
[ "$inside" -ge 3 ] || fail "only $inside reads answered during the copy ($(wc -l <reads.txt) in all)"
echo "$inside reads answered during the copy"

[ "$(sqlite3 "$copy" 'PRAGMA integrity_check')" = ok ] || fail "the copy is damaged"
cp "$copy" restored.db
"$HALL" --db "$WORK/restored.db" --listen 127.0.0.1:0 --no-workers >restored.out 2>&1 &
RESTORED=$!
HALL_PIDS+=("$RESTORED")
for i in $(seq 100); do grep -q 'serving on' restored.out && break; sleep 0.1; done
url=$(grep -o 'http://127\.0\.0\.1:[0-9]*' restored.out) || fail "the copy does not serve: $(cat restored.out)"
curl -s "$url/api/scores?limit=100" | jq -c '[.scores[] | {id, score}] | sort_by(.id)' >copy.json
jq -e --slurpfile all copy.json '. - $all[0] == []' before.json >/dev/null ||
    fail "games verified before the backup are missing from the copy: $(cat before.json) vs $(cat copy.json)"

# The server goes on verifying after the backup.
after=$(verified_count)
for i in $(seq 1800); do [ "$(verified_count)" -gt "$after" ] && break; sleep 0.1; done
[ "$(verified_count)" -gt "$after" ] || fail "no verdict after the backup: $(api /api/stats)"
echo "PASS"
