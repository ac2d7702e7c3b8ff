#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The hall's database across a server killed with SIGKILL in the middle of a
# verification, and across a clean stop with SIGTERM: a verified game stays
# verified, the interrupted verification runs again after the restart, and in
# the end every upload is verified or rejected exactly once (one verdict line
# each over all the server runs). SIGTERM puts the running verification back
# in the queue itself; a scratch folder the killed server left in TMPDIR is
# removed by the next start. The interrupted servers hold their jobs with a
# 2 s lease, renewed while the frozen child keeps the job. HALL_BACKEND=postgresql
# runs it on a temporary PostgreSQL server (lib/hall_server.sh).
source "$(dirname "$0")/lib/qbreplay_env.sh" "$2"
BUILD_DIR="$(cd "$2" && pwd)"
SRC="$(cd "$(dirname "$0")/../.." && pwd)"
source "$(dirname "$0")/lib/hall_server.sh"
trap 'stop_halls; rm -rf "$WORK"' EXIT
for tool in curl jq; do command -v $tool >/dev/null || fail "$tool is missing (scripts/deps.sh)"; done

expect_upload() { # NAME FILE: prints the new id
    local code
    code=$(upload "$1" "$2")
    [ "$code" = 202 ] || fail "upload of $2: $code $(cat "$WORK/answer.json")"
    jq .id "$WORK/answer.json"
}
wait_status() { # ID STATUS
    local i
    for i in $(seq 1 600); do
        [ "$(api "/api/replays/$1" | jq -r .status)" = "$2" ] && return 0
        sleep 0.1
    done
    fail "upload $1 never became $2: $(api "/api/replays/$1")"
}
stop_with() { # SIGNAL: stops the server, returns its exit status
    kill "-$1" "$HALL_PID"
    local status=0
    wait "$HALL_PID" 2>/dev/null || status=$?
    return $status
}
# The server's verifying child once it runs (its pid), or nothing after 10 s.
verifier_pid() {
    local i pid
    for i in $(seq 1 2000); do
        pid=$(pgrep -P "$HALL_PID" -f -- '--verify-one' | head -1)
        [ -n "$pid" ] && echo "$pid" && return 0
        sleep 0.005
    done
    return 1
}
# Uploads a copy of the long game and freezes its verification with SIGSTOP
# the moment the child process appears, so that the job stays "verifying"
# however fast the machine is; queues the two later games behind it, sends
# SIGNAL to the server (which kills the frozen child itself on SIGTERM; on
# SIGKILL the child dies with it), starts the server again without workers
# and checks that the job is back in the queue. Sets INTERRUPTED to its id.
interrupt_long() { # SIGNAL
    local id child status=0
    { cat long.log; echo "copy $1"; } >"long-$1.log"
    start_hall r --workers 1 --lease-seconds 2
    id=$(expect_upload "long $1" "long-$1.log")
    child=$(verifier_pid) || fail "the long game's verification never started"
    kill -STOP "$child"
    wait_status "$id" verifying
    [ -z "$later1" ] && later1=$(expect_upload cy seed1.log) && later7=$(expect_upload dee seed7.log)
    { stop_with "$1"; } 2>/dev/null || status=$?
    [ "$1" = KILL ] || [ "$status" = 0 ] || fail "SIGTERM: the server stopped with status $status"
    # A shared database hands back at start only the leases that ran out
    # (another machine's worker may hold the rest); a SQLite file has one
    # server, which hands back every job at start.
    [ "$1" = KILL ] && [ "$HALL_BACKEND" = postgresql ] && sleep 2.5
    start_hall r --workers 0
    [ "$(api "/api/replays/$id" | jq -r .status)" = queued ] ||
        fail "the interrupted verification is not back in the queue: $(api "/api/replays/$id")"
    INTERRUPTED=$id
}
verdicts() { grep -c "^replay $1 \(verified\|rejected\)" "$WORK/r/out"; }

cd "$WORK" || fail "no scratch folder"
cp "$DATA/seed42.log" seed42.log
cp "$SRC/tests/hall/long_pilot.log" long.log
for seed in 1 7; do "$QB" --record "$seed" "seed$seed.log" >/dev/null 2>&1 || fail "recording $seed"; done

# One verified game, then SIGKILL while the long game is being verified.
later1=""
start_hall r --workers 1
first=$(expect_upload ann seed42.log)
wait_status "$first" verified
stop_with TERM || fail "the first server stopped with status $?"
interrupt_long KILL
long=$INTERRUPTED
grep -q '1 interrupted verification back in the queue' r/out || fail "no requeue: $(cat r/out)"
[ -z "$(ls -A r/tmp)" ] || fail "the killed server's scratch folder is still there"
api "/api/replays/$first" | jq -e '.status == "verified" and .score == 800 and .frames == 2434' \
    >/dev/null || fail "the verified game after SIGKILL: $(api "/api/replays/$first")"
for id in "$later1" "$later7"; do wait_status "$id" queued; done
stop_with TERM || fail "the server without workers stopped with status $?"

# The queue is verified (a frame cap makes the long game end quickly,
# rejected), then a stop with nothing running.
start_hall r --workers 1 --frame-cap 5000
for id in "$long" "$later1" "$later7"; do wait_status "$id" "$([ "$id" = "$long" ] && echo rejected || echo verified)"; done
api "/api/replays/$long" | jq -e '.reason == "the game did not end within 5,000 frames"' >/dev/null ||
    fail "the long game: $(api "/api/replays/$long")"
stop_with TERM || fail "the idle server stopped with status $?"

# SIGTERM in the middle of a long verification: the server puts the job back
# itself (the next start finds nothing to requeue) and stops within seconds.
before=$(grep -c 'back in the queue' r/out)
interrupt_long TERM
again=$INTERRUPTED
[ "$(grep -c 'back in the queue' r/out)" = "$before" ] || fail "SIGTERM left a job verifying"
[ -z "$(ls -A r/tmp)" ] || fail "the stopped verification left its scratch folder"

for id in "$first" "$long" "$later1" "$later7"; do
    [ "$(verdicts "$id")" = 1 ] || fail "upload $id has $(verdicts "$id") verdict lines: $(cat r/out)"
done
[ "$(verdicts "$again")" = 0 ] || fail "the stopped verification wrote a verdict"
[ "$(api /api/scores | jq .total)" = 3 ] ||
    fail "ranking after the restarts: $(api /api/scores)"
echo "PASS"
