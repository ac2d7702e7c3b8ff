#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A live game whose checking process dies mid-game, on one temporary
# PostgreSQL server: an HTTP process that runs no workers (and so checks
# nothing) takes seed42.log's stream in batches of 60 frames, and two
# --worker-only processes (a 2 s lease) compete for its check. Once the
# index says the hall's replay has reached frame 600, SIGKILL goes to the
# process whose --verify-live child replays the game (the child dies with
# it). The stream goes on; within the lease and a few seconds the other
# process holds the check and has replayed the stream from its start to
# the live edge. At the end the verdict (800 points, rank 1) comes from
# that process's check, which says so, and no --verify-live child is left.
source "$(dirname "$0")/lib/qbreplay_env.sh" "$2"
BUILD_DIR="$(cd "$2" && pwd)"
HALL_BACKEND=postgresql
source "$(dirname "$0")/lib/hall_server.sh"
trap 'stop_halls; rm -rf "$WORK"' EXIT
for tool in curl jq pgrep awk; do command -v $tool >/dev/null || fail "$tool is missing (scripts/deps.sh)"; done
LOG="$DATA/seed42.log"

checker_of() { pgrep -P "$1" -f -- '--verify-live' >/dev/null; }
no_checker() { ! checker_of "$survivor"; }
checked() { [ "$(api "/api/live/$ID" | jq -r .checked)" = "$1" ]; }

# The batch of frames [FROM, FROM + 60) as the page sends it.
batch() { # FROM
    awk -v from="$1" 'NR > 7 { split($0, f, ", "); frame += f[1];
        if (frame >= from && frame < from + 60) { list = list sep "[" frame "," f[2] "," f[3] "]"; sep = "," } }
        END { printf "{\"events\": [%s], \"frames\": %d, \"score\": 0}", list, from + 60 }' "$LOG"
}
send() { # FROM TO
    local at code
    for ((at = $1; at < $2; at += 60)); do
        code=$(batch "$at" | curl -s -o "$WORK/batch.json" -w '%{http_code}' -H "X-Live-Token: $TOKEN" \
            -H 'Content-Type: application/json' --data-binary @- "$HALL_URL/api/live/$ID/events")
        [ "$code" = 200 ] || fail "batch from frame $at: $code $(cat "$WORK/batch.json")"
    done
}

start_hall front --no-workers
FRONT_URL=$HALL_URL
start_worker one front --lease-seconds 2
ONE=$WORKER_PID
start_worker two front --lease-seconds 2
TWO=$WORKER_PID
HALL_URL=$FRONT_URL

started=$(curl -s -H 'Content-Type: application/json' \
    -d '{"name": "ann", "seed": 1549, "type": 0, "level": 0, "version": 60513}' "$HALL_URL/api/live")
ID=$(jq -r .id <<<"$started")
TOKEN=$(jq -r .token <<<"$started")
[ -n "$ID" ] && [ "$ID" != null ] || fail "no live game: $started"

send 0 600
wait_for 10 checked 600 || fail "the check did not reach frame 600: $(api "/api/live/$ID")"
if checker_of "$ONE"; then dead=$ONE survivor=$TWO name=two; else dead=$TWO survivor=$ONE name=one; fi
checker_of "$dead" || fail "no process has a --verify-live child"
kill -KILL "$dead"
wait "$dead" 2>/dev/null
echo "killed the checking process $dead at frame 600"

send 600 1800
wait_for 15 checked 1800 || fail "no process took the check over: $(api "/api/live/$ID")"
checker_of "$survivor" || fail "the surviving process does not check the game"
echo "process $survivor took the check over and replayed to frame 1800"

ended=$(curl -s -H "X-Live-Token: $TOKEN" --data-binary @"$LOG" "$HALL_URL/api/live/$ID/end")
REPLAY=$(jq -r .id <<<"$ended")
[ -n "$REPLAY" ] && [ "$REPLAY" != null ] || fail "the end was refused: $ended"
verdict=$(wait_verdict "$REPLAY")
[ "$(jq -r .status <<<"$verdict")" = verified ] || fail "not verified: $verdict"
[ "$(jq -r .score <<<"$verdict")" = 800 ] || fail "score: $verdict"
[ "$(api "/api/live/$ID" | jq -r .rank)" = 1 ] || fail "no rank: $(api "/api/live/$ID")"
grep -q "^live $ID: replay $REPLAY checked as it was played" "$WORK/$name/out" ||
    fail "the verdict was not the check's: $(cat "$WORK/$name/out")"
wait_for 5 no_checker || fail "a --verify-live child is left"
grep -rq "$TOKEN" "$WORK"/*/out "$WORK"/*/err && fail "a process printed the write token"
echo "PASS: the check went on in the other process; verified 800, rank 1"
