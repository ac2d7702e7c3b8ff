#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The hall on its own stays up while several addresses send slow upload
# bodies (lib/slow_bodies.py: each address holds the 16 connections one
# address may, each sending one byte of its body every 2 s, opened again
# when closed): 4 addresses, then 8, each attack 20 s. The connection loop
# reads bodies, so no request thread waits for one: throughout each attack
# /healthz answers from another address within 1 s at every probe (once a
# second), and a recorded game uploaded from a third address is accepted
# and verified before the attack ends. All on loopback (127.0.0.x).
source "$(dirname "$0")/lib/qbreplay_env.sh" "$2"
BUILD_DIR="$(cd "$2" && pwd)"
source "$(dirname "$0")/lib/hall_server.sh"
SLOW_CLIENT="$(cd "$(dirname "$0")/lib" && pwd)/slow_bodies.py"
ATTACK_PID=
stop_attack() {
    [ -n "$ATTACK_PID" ] || return 0
    kill "$ATTACK_PID" 2>/dev/null
    wait "$ATTACK_PID" 2>/dev/null
    ATTACK_PID=
}
trap 'stop_attack; stop_halls; rm -rf "$WORK"' EXIT
for tool in curl jq python3; do command -v $tool >/dev/null || fail "$tool is missing"; done
cd "$WORK" || fail "no scratch folder"
"$QB" --record 11 game.log >/dev/null 2>&1 || fail "recording a game"

ATTACK_SECONDS=20
prober() { curl -s --interface 127.0.0.2 "$@"; }
uploader() { curl -s --interface 127.0.0.3 "$@"; }
now_ms() { echo $(($(date +%s%N) / 1000000)); }

# NAME ADDRESSES...: the attack from ADDRESSES; each second /healthz from
# 127.0.0.2 within 1 s; the game uploaded in the second second, verified
# before the end. The probes' times go to NAME.latency.
attack() {
    local name=$1 second=0 id="" verdict="" tick timing failed=0
    shift
    python3 "$SLOW_CLIENT" "${HALL_URL##*:}" "$ATTACK_SECONDS" 2 8192 "$@" \
        >"$name.out" 2>&1 &
    ATTACK_PID=$!
    sleep 1 # every connection open
    : >"$name.latency"
    { cat game.log; echo "upload during $name"; } >"$name.log"
    tick=$(now_ms)
    while [ "$second" -lt $((ATTACK_SECONDS - 3)) ]; do
        tick=$((tick + 1000))
        sleep "$(awk -v ms=$((tick - $(now_ms))) 'BEGIN { print (ms > 0 ? ms / 1000 : 0) }')"
        second=$((second + 1))
        timing=$(prober -o /dev/null -m 1 -w '%{http_code} %{time_total}' "$HALL_URL/healthz")
        echo "$timing" >>"$name.latency"
        awk '{ exit !($1 == 200 && $2 < 1) }' <<<"$timing" || failed=$((failed + 1))
        # The upload goes on beside the probes, which keep their pace.
        if [ "$second" = 2 ]; then
            uploader -o "$name.json" -m 10 -w '%{http_code}' --form-string name=player \
                -F "log=@$name.log;filename=LASTPLAY.log" "$HALL_URL/api/replays" >"$name.code" &
        fi
        if [ -z "$id" ] && [ -s "$name.code" ]; then
            [ "$(cat "$name.code")" = 202 ] && id=$(jq .id "$name.json")
            [ -n "$id" ] || echo "$name: the upload got $(cat "$name.code") $(cat "$name.json" 2>/dev/null)" >"$name.faults"
        fi
        if [ -n "$id" ] && [ -z "$verdict" ]; then
            verdict=$(prober -m 1 "$HALL_URL/api/replays/$id" | jq -r .status 2>/dev/null)
            case "$verdict" in verified | rejected) ;; *) verdict="" ;; esac
        fi
    done
    wait "$ATTACK_PID"
    ATTACK_PID=
    echo "$name: $(cat "$name.out"); /healthz $(awk '{ printf "%s:%d ", $1, $2 * 1000 }' "$name.latency")ms"
    [ "$failed" = 0 ] || fail "$name: $failed of $second probes of /healthz went unanswered within 1 s"
    [ ! -f "$name.faults" ] || fail "$(cat "$name.faults")"
    [ -s "$name.code" ] || fail "$name: the upload got no answer during the attack"
    [ "$verdict" = verified ] || fail "$name: the upload was not verified during the attack ($verdict)"
    grep -q "most open at once $(($# * 16))" "$name.out" || fail "$name: the attack did not hold its connections"
}

start_hall slow --workers 1
attack four 127.0.0.11 127.0.0.12 127.0.0.13 127.0.0.14
attack eight 127.0.0.21 127.0.0.22 127.0.0.23 127.0.0.24 127.0.0.25 127.0.0.26 127.0.0.27 127.0.0.28
echo "PASS"
