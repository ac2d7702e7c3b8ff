#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The hall stays up while one address floods it with slow clients, as
# Debian's slowhttptest makes them: 300 connections that send their headers
# a few bytes at a time (-H), then 300 uploads that send their bodies so
# (-B), each attack kept up for 20 s (slowhttptest starts again whenever
# its connections are gone). All of it on loopback: the attacker is 127.0.0.1,
# the players are 127.0.0.2 (loopback as well). Throughout each attack
# /healthz answers a player within 200 ms every second, and a recorded game
# uploaded during it is accepted and verified before it ends; slowhttptest
# itself never finds the service unavailable. Afterwards the server runs as
# many threads as before and its memory is back near where it was. A third
# attack with slow headers runs against a hall that lets one address hold
# 1,000 connections, so the 300 are all open at once: only the server's
# reading of request heads in one thread keeps it answering then.
source "$(dirname "$0")/lib/qbreplay_env.sh" "$2"
BUILD_DIR="$(cd "$2" && pwd)"
source "$(dirname "$0")/lib/hall_server.sh"
trap 'stop_attack; stop_halls; rm -rf "$WORK"' EXIT
for tool in curl jq slowhttptest; do
    command -v $tool >/dev/null || fail "$tool is missing (scripts/deps.sh)"
done
cd "$WORK" || fail "no scratch folder"
"$QB" --record 11 game.log >/dev/null 2>&1 || fail "recording a game"

ATTACK_SECONDS=20
ATTACK_PID=
player() { curl -s --interface 127.0.0.2 "$@"; }
threads() { ls "/proc/$HALL_PID/task" | wc -l; }
rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$HALL_PID/status"; }
now_ms() { echo $(($(date +%s%N) / 1000000)); }

# MODE NAME: slowhttptest from 127.0.0.1 against $HALL_URL, again and again
# until ATTACK_SECONDS have passed; its reports go to NAME.out.
start_attack() {
    local mode=$1 name=$2
    local options=(-c 300 -r 200 -i 3 -p 3)
    case "$mode" in
    -H) options+=(-H -t GET -x 24 -u "$HALL_URL/") ;;
    # Uploads, the one request whose body is read: the connection loop
    # takes their bodies in as they trickle, holding no request thread.
    -B) options+=(-B -t POST -s 8192 -x 10 -f "multipart/form-data; boundary=x"
                  -u "$HALL_URL/api/replays") ;;
    esac
    (
        end=$((SECONDS + ATTACK_SECONDS))
        while [ $((end - SECONDS)) -gt 1 ]; do
            slowhttptest "${options[@]}" -l $((end - SECONDS)) </dev/null
        done
    ) >"$name.out" 2>&1 &
    ATTACK_PID=$!
}
stop_attack() {
    [ -n "$ATTACK_PID" ] || return 0
    pkill -P "$ATTACK_PID" 2>/dev/null
    kill "$ATTACK_PID" 2>/dev/null
    wait "$ATTACK_PID" 2>/dev/null
    ATTACK_PID=
}

# NAME: /healthz from a player, answered 200 within 200 ms? Sets timing,
# adds it to NAME.latency.
prompt_health() {
    timing=$(player -o /dev/null -m 1 -w '%{http_code} %{time_total}' "$HALL_URL/healthz")
    echo "$timing" >>"$1.latency"
    awk '{ exit !($1 == 200 && $2 < 0.2) }' <<<"$timing"
}

# NAME UPLOAD: for each second of the attack, /healthz from a player within
# 200 ms, at the first try or at a second one straight after it (on a
# machine shared with other work, the scheduler alone can keep the test's
# own curl waiting that long now and then; a hall that the flood holds
# fails both, as it fails every second); with UPLOAD=yes the recorded game is uploaded in the second second
# (as NAME.log: lines after its last event make each upload a new log) and
# must be verified before the attack ends. Latencies go to NAME.latency.
watch_attack() {
    local name=$1 with_upload=$2 second=0 id="" verdict="" tick
    : >"$name.latency"
    { cat game.log; echo "upload during $name"; } >"$name.log"
    tick=$(now_ms)
    while kill -0 "$ATTACK_PID" 2>/dev/null; do
        tick=$((tick + 1000))
        sleep "$(awk -v ms=$((tick - $(now_ms))) 'BEGIN { print (ms > 0 ? ms / 1000 : 0) }')"
        second=$((second + 1))
        prompt_health "$name" || prompt_health "$name" ||
            fail "$name, second $second: /healthz answered '$timing' (status, seconds)"
        if [ "$with_upload" = yes ] && [ "$second" = 2 ]; then
            code=$(player -o up.json -m 10 -w '%{http_code}' --form-string name=player \
                -F "log=@$name.log;filename=LASTPLAY.log" "$HALL_URL/api/replays")
            [ "$code" = 202 ] || fail "$name: the upload got $code $(cat up.json)"
            id=$(jq .id up.json)
        fi
        if [ -n "$id" ] && [ -z "$verdict" ]; then
            verdict=$(player -m 1 "$HALL_URL/api/replays/$id" | jq -r .status)
            case "$verdict" in
            verified) ;;
            rejected) fail "$name: the game was rejected: $(player "$HALL_URL/api/replays/$id")" ;;
            *) verdict="" ;;
            esac
        fi
    done
    wait "$ATTACK_PID"
    ATTACK_PID=
    [ "$second" -ge $((ATTACK_SECONDS - 3)) ] || fail "$name: the attack lasted $second s"
    [ "$with_upload" != yes ] || [ "$verdict" = verified ] ||
        fail "$name: the upload was not verified during the attack"
    sed 's/\x1b\[[0-9;]*m//g' "$name.out" >"$name.plain"
    grep -q 'service available: *YES' "$name.plain" || fail "$name: no verdict from slowhttptest"
    ! grep -q 'service available: *NO' "$name.plain" ||
        fail "$name: slowhttptest found the service unavailable"
    echo "$name: /healthz $(awk '{ printf "%d ", $2 * 1000 }' "$name.latency")ms"
}

start_hall flood --workers 1
for path in /healthz /api/scores / /api/stats; do player -o /dev/null "$HALL_URL$path"; done
threads_before=$(threads)
rss_before=$(rss_kb)
start_attack -H headers
watch_attack headers yes
start_attack -B bodies
watch_attack bodies yes

# Once the game's verification is over, the server runs the threads it ran
# before: the handlers and the loop are a fixed set, and nothing is started
# for a connection.
verifying() { player "$HALL_URL/api/stats" | jq .verifying; }
for i in $(seq 1 150); do
    [ "$(threads)" = "$threads_before" ] && [ "$(verifying)" = 0 ] && break
    sleep 0.1
done
[ "$(threads)" = "$threads_before" ] || fail "threads: $threads_before before, $(threads) after"
# Memory: the allocator keeps some of what the attacks' buffers freed; a
# connection costs a few kilobytes, so 8 MiB more would be thousands held.
# AddressSanitizer holds freed memory back on purpose (its quarantine): in
# that build the figure is only shown.
rss_after=$(rss_kb)
if ! ldd "$HALL" | grep -q libasan; then
    [ "$rss_after" -le $((rss_before + 8192)) ] ||
        fail "memory: $rss_before kB before the attacks, $rss_after kB after"
fi
echo "threads $threads_before before and after; memory $rss_before kB before, $rss_after kB after"

start_hall open --workers 0 --connections-per-address 1000
start_attack -H open
watch_attack open no
echo "PASS"
