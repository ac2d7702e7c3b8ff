#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The hall's limits on open connections, with plain sockets from bash (each
# holds an unfinished request head, so the server keeps it open for 10 s):
# with --connections-per-address 3, a fourth connection from 127.0.0.1 is
# answered 503 with Retry-After and closed at once, while another address
# (127.0.0.2, loopback as well) still gets in; with --max-connections 3, a
# connection past the total is refused whatever its address, until one
# closes; and when the total is reached, an idle keep-alive connection (one
# that was answered and waits for its next request) is closed to make room.
source "$(dirname "$0")/lib/qbreplay_env.sh" "$2"
BUILD_DIR="$(cd "$2" && pwd)"
source "$(dirname "$0")/lib/hall_server.sh"
trap 'stop_halls; rm -rf "$WORK"' EXIT
command -v curl >/dev/null || fail "curl is missing (scripts/deps.sh)"
cd "$WORK" || fail "no scratch folder"
# A write to a connection the server refused fails; the checks say why.
trap '' PIPE

HELD=()
# Opens a connection from 127.0.0.1 and sends half a request head.
hold() {
    local fd
    exec {fd}<>"/dev/tcp/127.0.0.1/${HALL_URL##*:}" || fail "cannot connect"
    printf 'GET /healthz HTTP/1.1\r\nHost: x\r\n' >&$fd
    HELD+=("$fd")
}
release_all() {
    local fd
    for fd in "${HELD[@]}"; do exec {fd}>&-; done
    HELD=()
}
# The status line of the first answer on FD, within 10 s (a sanitizer build
# on a busy machine may take seconds).
status_line() {
    local line=""
    IFS= read -r -t 10 line <&"$1"
    echo "${line%$'\r'}"
}
# True when the server closes FD within 10 s (after whatever it sent).
closed_by_server() { timeout 10 cat <&"$1" >/dev/null; }
player() { # ADDRESS: the status of /healthz from ADDRESS
    curl -s -o /dev/null -m 3 -w '%{http_code}' --interface "$1" "$HALL_URL/healthz"
}
# True once ADDRESS gets 200, within 5 s: a connection the client closed
# counts until the server has seen it go, which takes a moment on a busy
# machine.
player_gets_in() { # ADDRESS
    local i
    for i in $(seq 1 50); do
        [ "$(player "$1")" = 200 ] && return 0
        sleep 0.1
    done
    return 1
}
# Holds one more connection whose request is answered 200, and which then
# waits idle. Refused while the last player's connection still counts, it
# is dropped and tried again, for up to 5 s.
hold_answered() {
    local i fd
    for i in $(seq 1 50); do
        hold
        fd=${HELD[-1]}
        printf '\r\n' >&"$fd" 2>/dev/null
        [ "$(status_line "$fd")" = "HTTP/1.1 200 OK" ] && return 0
        exec {fd}>&-
        unset 'HELD[-1]'
        sleep 0.1
    done
    return 1
}

# ---- Per address.
start_hall per-address --workers 0 --connections-per-address 3
hold && hold && hold
exec {fourth}<>"/dev/tcp/127.0.0.1/${HALL_URL##*:}" || fail "cannot connect"
[ "$(status_line $fourth)" = "HTTP/1.1 503 Service Unavailable" ] ||
    fail "a fourth connection from one address was not refused with 503"
closed_by_server $fourth || fail "the refused connection stayed open"
exec {fourth}>&-
curl -s -D headers.txt -o /dev/null --interface 127.0.0.1 "$HALL_URL/healthz"
grep -q '^HTTP/1.1 503' headers.txt && grep -qi '^Retry-After: 5' headers.txt ||
    fail "curl from the full address: $(cat headers.txt)"
[ "$(player 127.0.0.2)" = 200 ] || fail "another address was refused too"
# A held connection completes its request and is answered.
printf '\r\n' >&"${HELD[0]}"
[ "$(status_line "${HELD[0]}")" = "HTTP/1.1 200 OK" ] || fail "a held connection was not answered"
release_all
player_gets_in 127.0.0.1 || fail "the address was still refused after its connections closed"

# ---- In all: three held from 127.0.0.1 fill the hall for 127.0.0.2 too.
start_hall total --workers 0 --max-connections 3
hold && hold && hold
[ "$(player 127.0.0.2)" = 503 ] || fail "a connection past the total was not refused"
last=${HELD[2]}
exec {last}>&-
HELD=("${HELD[@]:0:2}")
player_gets_in 127.0.0.2 || fail "room made by a closed connection was not given"
# An idle keep-alive connection makes room for a new one: the third held
# connection completes its request, and then waits idle.
hold_answered || fail "a held connection was not answered"
# Its handler hands it back to wait idle just after the answer is written.
player_gets_in 127.0.0.2 || fail "the idle connection did not make room"
closed_by_server "${HELD[2]}" || fail "the idle connection was not closed for the new one"
release_all
echo "PASS"
