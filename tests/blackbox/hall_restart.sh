#!/usr/bin/env bash
# The hall's database across a server killed with SIGKILL in the middle of a
# verification, and across a clean stop with SIGTERM: a verified game stays
# verified, the interrupted verification runs again after the restart, and in
# the end every upload is verified or rejected exactly once (one verdict line
# each over all the server runs). SIGTERM puts the running verification back
# in the queue itself; a scratch folder the killed server left in TMPDIR is
# removed by the next start.
set -u
BUILD_DIR="$(cd "$2" && pwd)"
SRC="$(cd "$(dirname "$0")/../.." && pwd)"
QB="$BUILD_DIR/qbreplay"
WORK="$(mktemp -d)"
fail() {
    echo "FAIL: $*"
    exit 1
}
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
verdicts() { grep -c "^replay $1 \(verified\|rejected\)" "$WORK/r/out"; }

cd "$WORK" || fail "no scratch folder"
cp "$SRC/tests/tools/replay/seed42.log" seed42.log
cp "$SRC/tests/hall/long_pilot.log" long.log
{ cat long.log; echo "second copy"; } >long2.log
for seed in 1 7; do "$QB" --record "$seed" "seed$seed.log" >/dev/null 2>&1 || fail "recording $seed"; done

# Run 1: one verified game, then SIGKILL while the long game is being verified.
start_hall r --workers 1
first=$(expect_upload ann seed42.log)
wait_status "$first" verified
long=$(expect_upload bob long.log)
later1=$(expect_upload cy seed1.log)
later7=$(expect_upload dee seed7.log)
wait_status "$long" verifying
sleep 0.2
{
    kill -KILL "$HALL_PID"
    wait "$HALL_PID"
} 2>/dev/null
[ -n "$(ls -A r/tmp)" ] || fail "the killed verification left no scratch folder to clean up"

# Run 2, no workers: the interrupted job is back in the queue, nothing lost.
start_hall r --workers 0
grep -q '1 interrupted verification back in the queue' r/out || fail "no requeue: $(cat r/out)"
[ -z "$(ls -A r/tmp)" ] || fail "the killed server's scratch folder is still there"
api "/api/replays/$first" | jq -e '.status == "verified" and .score == 800 and .frames == 2434' \
    >/dev/null || fail "the verified game after SIGKILL: $(api "/api/replays/$first")"
for id in "$long" "$later1" "$later7"; do wait_status "$id" queued; done
kill -TERM "$HALL_PID"
wait "$HALL_PID" || fail "the server without workers stopped with status $?"

# Run 3: the queue is verified (a frame cap makes the long game end quickly,
# rejected), then a stop with nothing running.
start_hall r --workers 1 --frame-cap 5000
for id in "$long" "$later1" "$later7"; do wait_status "$id" "$([ "$id" = "$long" ] && echo rejected || echo verified)"; done
api "/api/replays/$long" | jq -e '.reason == "the game did not end within 5,000 frames"' >/dev/null ||
    fail "the long game: $(api "/api/replays/$long")"
kill -TERM "$HALL_PID"
wait "$HALL_PID" || fail "the idle server stopped with status $?"

# Run 4: SIGTERM in the middle of a long verification.
start_hall r --workers 1
again=$(expect_upload eve long2.log)
wait_status "$again" verifying
sleep 0.2
kill -TERM "$HALL_PID"
for i in $(seq 1 100); do kill -0 "$HALL_PID" 2>/dev/null || break; sleep 0.1; done
kill -0 "$HALL_PID" 2>/dev/null && fail "SIGTERM did not stop the server within 10 s"
wait "$HALL_PID" || fail "the server stopped with status $?"
[ -z "$(ls -A r/tmp)" ] || fail "the stopped verification left its scratch folder"

# Run 5: the job SIGTERM put back is queued (not requeued by this start).
before=$(grep -c 'back in the queue' r/out)
start_hall r --workers 0
[ "$(grep -c 'back in the queue' r/out)" = "$before" ] || fail "SIGTERM left a job verifying"
wait_status "$again" queued

for id in "$first" "$long" "$later1" "$later7"; do
    [ "$(verdicts "$id")" = 1 ] || fail "upload $id has $(verdicts "$id") verdict lines: $(cat r/out)"
done
[ "$(verdicts "$again")" = 0 ] || fail "the stopped verification wrote a verdict"
[ "$(api /api/scores | jq .total)" = 3 ] || fail "ranking after the restarts: $(api /api/scores)"
echo "PASS"
