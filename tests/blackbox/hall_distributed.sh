#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The hall spread over processes on one temporary PostgreSQL server: one HTTP
# process (--no-workers) and three --worker-only processes (one worker each,
# a 2 s lease) verify 300 distinct uploads: short recorded games (some with
# an edited score line, to be rejected) and four copies of the long game
# (tests/hall/long_pilot.log, over a second each), every one made distinct by
# a line after its last event, which the loader does not read.
#
# Faults during the run, in this order:
#   1. PostgreSQL restarts while the uploads stream in: the client sends an
#      upload again on 503 or a failed connection (an answer of 202, or 409
#      naming an upload of its own, means stored), and every process
#      reconnects by itself.
#   2. SIGKILL to a worker in the middle of a long verification (its child
#      dies with it); a fourth worker starts in its place.
#   3. SIGSTOP to another worker while it holds a job, for longer than its
#      lease, until another worker has written that job's verdict; after
#      SIGCONT the stopped one drops its own ("lease lost") and writes none.
# In the end every upload is verified or rejected as its log says, with
# exactly one verdict line over all the workers' outputs, /api/stats agrees
# (300 finished, none queued or verifying), and SIGTERM stops every process
# with status 0 and no verification left running: a worker stopped in the
# middle of one more long game hands it back to the queue.
source "$(dirname "$0")/lib/qbreplay_env.sh" "$2"
BUILD_DIR="$(cd "$2" && pwd)"
SRC="$(cd "$(dirname "$0")/../.." && pwd)"
HALL_BACKEND=postgresql
source "$(dirname "$0")/lib/hall_server.sh"
trap 'kill "$UPLOADER" 2>/dev/null; stop_halls; rm -rf "$WORK"' EXIT
for tool in curl jq pgrep; do command -v $tool >/dev/null || fail "$tool is missing (scripts/deps.sh)"; done
UPLOADER=""
COUNT=300
LEASE=2

log_score() { sed -n 's/^score: *//p' "$1"; }

# The log a process's verifying child reads (its third argument), if it has one.
child_log() { # PID
    local child
    child=$(pgrep -P "$1" -f -- '--verify-one' | head -1)
    [ -n "$child" ] && { tr '\0' '\n' <"/proc/$child/cmdline"; } 2>/dev/null | sed -n 3p
}
# The upload number a log was made for, from its last line ("upload N").
log_number() { tail -n 1 "$1" 2>/dev/null | sed -n 's/^upload \([0-9]*\)$/\1/p'; }
id_of() { sed -n "s/^$1 //p" "$WORK/ids"; }

cd "$WORK" || fail "no scratch folder"
# ---- 300 distinct logs, logs/N.log, with their verdicts to expect in logs/N.expect
# ("verified SCORE" or "rejected REASON").
bases=()
for seed in 1 2 3 5 8; do
    "$QB" --record "$seed" "base$seed.log" >/dev/null 2>&1 || fail "recording $seed"
    bases+=("base$seed.log")
done
"$QB" --record 3 --pilot --frames 600 pilot.log >/dev/null 2>&1 || fail "recording the pilot"
bases+=(pilot.log)
cp "$SRC/tests/hall/long_pilot.log" long.log
mkdir logs
long_numbers=()
for n in $(seq 1 $COUNT); do
    base=${bases[$((n % ${#bases[@]}))]}
    score=$(log_score "$base")
    if [ $((n % 70)) = 40 ]; then
        { cat long.log; echo "upload $n"; } >"logs/$n.log"
        echo "verified $(log_score long.log)" >"logs/$n.expect"
        long_numbers+=("$n")
    elif [ $((n % 10)) = 5 ]; then
        { sed "s/^score: .*/score: $((score + 100))/" "$base"; echo "upload $n"; } >"logs/$n.log"
        echo "rejected the log says $((score + 100)), its game scores $score" >"logs/$n.expect"
    else
        { cat "$base"; echo "upload $n"; } >"logs/$n.log"
        echo "verified $score" >"logs/$n.expect"
    fi
done
[ "$(md5sum logs/*.log | cut -d' ' -f1 | sort -u | wc -l)" = $COUNT ] || fail "the logs are not distinct"

echo "${SECONDS}s: $COUNT logs made"
# ---- One HTTP process, three workers, one database.
start_hall front --no-workers --uploads-per-minute 1000000 --frames-per-hour 0
workers=()
for w in w1 w2 w3; do
    start_worker "$w" front --workers 1 --lease-seconds $LEASE
    workers+=("$w:$WORKER_PID")
done

# The client: each upload until it is stored, one line "N ID" per upload in ids.
upload_all() {
    local n code tries
    for n in $(seq 1 $COUNT); do
        for tries in $(seq 1 600); do
            code=$(curl -s -o "up.json" -w '%{http_code}' --form-string "name=p$((n % 7))" \
                -F "log=@logs/$n.log;filename=LASTPLAY.log" "$HALL_URL/api/replays")
            case "$code" in
            202 | 409)
                jq -e '.id | type == "number"' up.json >/dev/null || break
                echo "$n $(jq .id up.json)" >>ids
                [ "$code" = 409 ] && echo "upload $n: stored by an earlier try" >>retries
                continue 2
                ;;
            503 | 000) echo "upload $n: $code" >>retries && sleep 0.1 ;;
            *) break ;;
            esac
        done
        echo "upload $n failed: $code $(cat up.json 2>/dev/null)" >upload_failed
        return 1
    done
}
: >ids
: >retries
upload_all &
UPLOADER=$!

# 1. PostgreSQL restarts in the middle of the uploads.
uploaded_at_least() { [ "$(wc -l <ids)" -ge "$1" ]; }
wait_for 300 uploaded_at_least 100 || fail "the first hundred uploads took too long"
in_root_folder restart_postgres || fail "PostgreSQL did not restart"
restarted_at=$(wc -l <ids)
echo "${SECONDS}s: PostgreSQL restarted after $restarted_at uploads"

# 2. SIGKILL to a worker in the middle of a long verification.
long_holder() {
    local entry log
    for entry in "${workers[@]}"; do
        log=$(child_log "${entry#*:}") || continue
        case " ${long_numbers[*]} " in *" $(log_number "$log") "*)
            KILLED=$entry
            KILLED_NUMBER=$(log_number "$log")
            return 0
            ;;
        esac
    done
    return 1
}
wait_for 600 long_holder || fail "no worker was seen verifying a long game"
sleep 0.3 # well into the verification, which takes over a second
kill -KILL "${KILLED#*:}"
wait "${KILLED#*:}" 2>/dev/null
echo "${SECONDS}s: SIGKILL to ${KILLED%%:*} while it verified upload $KILLED_NUMBER"
live=()
for entry in "${workers[@]}"; do [ "$entry" = "$KILLED" ] || live+=("$entry"); done
start_worker w4 front --workers 1 --lease-seconds $LEASE
live+=("w4:$WORKER_PID")

# 3. SIGSTOP to a worker holding a job other than the killed one: once
# stopped, the scratch folder in its TMPDIR shows which job it holds (it
# removes the folder before it writes the verdict). A worker frozen in the
# middle of a transaction (a renewal between its UPDATE and COMMIT) keeps
# the job's row locked until the server ends its idle session after 5 s.
stopped_holder() {
    local entry pid scratch
    for entry in "${live[@]}"; do
        pid=${entry#*:}
        [ -n "$(child_log "$pid")" ] || continue
        kill -STOP "$pid"
        scratch=$(ls -d "$WORK/${entry%%:*}/tmp"/qbhall-"$pid"-*/replay.log 2>/dev/null | head -1)
        STOPPED_NUMBER=$(log_number "$scratch")
        if [ -n "$STOPPED_NUMBER" ] && [ "$STOPPED_NUMBER" != "$KILLED_NUMBER" ]; then
            STOPPED=$entry
            return 0
        fi
        kill -CONT "$pid"
    done
    return 1
}
wait_for 600 stopped_holder || fail "no worker was seen holding a job"
stopped_at=$SECONDS
has_id() { [ -n "$(id_of "$1")" ]; }
wait_for 60 has_id "$STOPPED_NUMBER" || fail "upload $STOPPED_NUMBER has no id"
stopped_id=$(id_of "$STOPPED_NUMBER")
echo "${SECONDS}s: SIGSTOP to ${STOPPED%%:*} while it held upload $STOPPED_NUMBER (replay $stopped_id)"
finished_by_other() {
    case "$(api "/api/replays/$stopped_id" | jq -r .status)" in verified | rejected) ;; *) return 1 ;; esac
    [ $((SECONDS - stopped_at)) -gt $((LEASE + 1)) ]
}
wait_for 600 finished_by_other || fail "replay $stopped_id was not finished while its worker stood still"
kill -CONT "${STOPPED#*:}"
echo "${SECONDS}s: SIGCONT to ${STOPPED%%:*}, replay $stopped_id finished by another worker"
wait_for 120 grep -q "^replay $stopped_id: lease lost, verdict dropped$" "$WORK/${STOPPED%%:*}/out" ||
    fail "${STOPPED%%:*} did not drop its verdict of replay $stopped_id: $(tail -5 "$WORK/${STOPPED%%:*}/out")"

# ---- Every upload stored, verified or rejected as expected, once.
wait "$UPLOADER" || fail "the uploads: $(cat upload_failed 2>/dev/null)"
UPLOADER=""
[ "$(wc -l <ids)" = $COUNT ] && [ "$(cut -d' ' -f2 ids | sort -u | wc -l)" = $COUNT ] ||
    fail "$(wc -l <ids) uploads stored, $(cut -d' ' -f2 ids | sort -u | wc -l) distinct ids"
all_done() {
    api /api/stats >stats.json
    jq -e --argjson n $COUNT '.queued == 0 and .verifying == 0 and .verified + .rejected == $n' \
        stats.json >/dev/null
}
wait_for 900 all_done || fail "the queue did not drain: $(cat stats.json)"
echo "${SECONDS}s: all $COUNT uploads finished: $(cat stats.json)"
want_verified=$(grep -l '^verified' logs/*.expect | wc -l)
jq -e --argjson v "$want_verified" --argjson r $((COUNT - want_verified)) \
    '.verified == $v and .rejected == $r and .median_verify_seconds_last_hour > 0' stats.json \
    >/dev/null || fail "stats: $(cat stats.json), expected $want_verified verified"
cat w*/out | sed -n 's/^replay \([0-9]*\) \(verified\|rejected\).*/\1/p' | sort | uniq -c >verdicts
while read -r n id; do
    read -r kind rest <"logs/$n.expect"
    api "/api/replays/$id" >replay.json
    if [ "$kind" = verified ]; then
        jq -e --argjson s "$rest" '.status == "verified" and .score == $s' replay.json >/dev/null
    else
        jq -e --arg r "$rest" '.status == "rejected" and .reason == $r' replay.json >/dev/null
    fi || fail "upload $n (replay $id): $(cat replay.json), expected $kind $rest"
    lines=$(awk -v id="$id" '$2 == id { print $1 }' verdicts)
    [ "${lines:-0}" = 1 ] || fail "replay $id has ${lines:-0} verdict lines"
done <ids
killed_id=$(id_of "$KILLED_NUMBER")
grep -q "^replay $killed_id \(verified\|rejected\)" "$WORK/${KILLED%%:*}/out" &&
    fail "the killed worker wrote the verdict of replay $killed_id"
grep -q "^replay $stopped_id \(verified\|rejected\)" "$WORK/${STOPPED%%:*}/out" &&
    fail "the stopped worker wrote a verdict of replay $stopped_id"

# ---- SIGTERM stops every process cleanly: the workers while one of them
# verifies one more long game, which it hands back to the queue, then the
# HTTP process; none leaves a verification running.
{ cat long.log; echo "upload last"; } >last.log
[ "$(upload last last.log)" = 202 ] || fail "the last upload: $(cat answer.json)"
last_id=$(jq .id answer.json)
last_held() {
    local entry log
    for entry in "${live[@]}"; do
        log=$(child_log "${entry#*:}") || continue
        [ "$(tail -n 1 "$log" 2>/dev/null)" = "upload last" ] && LAST_HOLDER=$entry && return 0
    done
    return 1
}
wait_for 120 last_held || fail "no worker took the last upload"
stop_process() { # NAME:PID
    kill -TERM "${1#*:}"
    local status=0
    wait "${1#*:}" || status=$?
    [ "$status" = 0 ] || fail "${1%%:*} stopped with status $status"
    grep -q '^qbhall: stopped$' "$WORK/${1%%:*}/out" || fail "${1%%:*} printed no stop line"
}
stop_process "$LAST_HOLDER" # first, while the long game is far from its end
for entry in "${live[@]}"; do [ "$entry" = "$LAST_HOLDER" ] || stop_process "$entry"; done
api "/api/replays/$last_id" | jq -e '.status == "queued"' >/dev/null ||
    fail "the last upload was not handed back: $(api "/api/replays/$last_id")"
api /api/stats | jq -e '.queued == 1 and .verifying == 0' >/dev/null ||
    fail "stats after the stop: $(api /api/stats)"
stop_process "front:$HALL_PID"
HALL_PIDS=()
[ -z "$(pgrep -f -- "--verify-one $WORK/")" ] || fail "a verification outlived its worker"
for w in w1 w2 w3 w4; do
    echo "$w: $(grep -c '^replay [0-9]* \(verified\|rejected\)' "$w/out") verdicts," \
        "$(grep -c 'lease lost' "$w/out") dropped"
done
echo "uploads sent again: $(wc -l <retries)"
echo "PASS"
