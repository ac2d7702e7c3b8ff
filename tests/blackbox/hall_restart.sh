#!/usr/bin/env bash
# The hall's database across a server killed with SIGKILL in the middle of a
# verification, and across a clean stop with SIGTERM: a verified game stays
# verified, the interrupted verification runs again after the restart, and in
# the end every upload is verified or rejected exactly once (one verdict line
# each over all the server runs). SIGTERM puts the running verification back
# in the queue itself; a scratch folder the killed server left in TMPDIR is
# removed by the next start.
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
# Uploads a copy of the long game and sends SIGNAL to the server as soon as
# it is being verified; then starts the server again without workers and
# looks whether the job is back in the queue. The verifier may finish the
# game (under a second) before a look sees it running, or between the look
# and the signal: then again with a new copy, up to five times.
# Sets INTERRUPTED to the id of the job that was interrupted.
interrupt_long() { # SIGNAL
    local attempt id
    for attempt in 1 2 3 4 5; do
        { cat long.log; echo "copy $1 $attempt"; } >"long-$1-$attempt.log"
        start_hall r --workers 1
        id=$(expect_upload "long $1 $attempt" "long-$1-$attempt.log")
        [ -z "$later1" ] && later1=$(expect_upload cy seed1.log) && later7=$(expect_upload dee seed7.log)
        local state=queued look
        for look in $(seq 1 1000); do
            state=$(api "/api/replays/$id" | jq -r .status)
            [ "$state" = queued ] || break
            sleep 0.01
        done
        finished+=("$id")
        if [ "$state" != verifying ]; then # seen only once it was done
            stop_with TERM || fail "the server stopped with status $?"
            continue
        fi
        local status=0
        { stop_with "$1"; } 2>/dev/null || status=$?
        [ "$1" = KILL ] || [ "$status" = 0 ] || fail "SIGTERM: the server stopped with status $status"
        start_hall r --workers 0
        if [ "$(api "/api/replays/$id" | jq -r .status)" = queued ]; then
            unset 'finished[-1]'
            INTERRUPTED=$id
            return 0
        fi
        stop_with TERM || fail "the server without workers stopped with status $?"
    done
    fail "five verifications of the long game ended before $1 reached the server"
}
verdicts() { grep -c "^replay $1 \(verified\|rejected\)" "$WORK/r/out"; }

cd "$WORK" || fail "no scratch folder"
cp "$DATA/seed42.log" seed42.log
cp "$SRC/tests/hall/long_pilot.log" long.log
for seed in 1 7; do "$QB" --record "$seed" "seed$seed.log" >/dev/null 2>&1 || fail "recording $seed"; done

# One verified game, then SIGKILL while the long game is being verified.
later1=""
finished=()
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

for id in "$first" "$long" "$later1" "$later7" "${finished[@]}"; do
    [ "$(verdicts "$id")" = 1 ] || fail "upload $id has $(verdicts "$id") verdict lines: $(cat r/out)"
done
[ "$(verdicts "$again")" = 0 ] || fail "the stopped verification wrote a verdict"
[ "$(api /api/scores | jq .total)" = $((3 + ${#finished[@]})) ] ||
    fail "ranking after the restarts: $(api /api/scores)"
echo "PASS"
