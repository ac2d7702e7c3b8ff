#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# qbhall behind a reverse proxy, against the real server on a free loopback
# port with --trusted-proxy 127.0.0.1 and a limit of two uploads a minute:
# uploads that the trusted peer forwards for different clients
# (X-Forwarded-For) have limits of their own, IPv6 clients of one /64 share
# one, and a spoofed entry left of the proxy's own changes nothing; from an
# untrusted peer (127.0.0.2, which this machine's loopback answers too) the
# same header does not count, every upload is that peer's. The frame budget
# is keyed alike.
source "$(dirname "$0")/lib/qbreplay_env.sh" "$2"
BUILD_DIR="$(cd "$2" && pwd)"
source "$(dirname "$0")/lib/hall_server.sh"
trap 'stop_halls; rm -rf "$WORK"' EXIT
for tool in curl jq; do command -v $tool >/dev/null || fail "$tool is missing (scripts/deps.sh)"; done
cd "$WORK" || fail "no scratch folder"
curl -s -o /dev/null --interface 127.0.0.2 http://127.0.0.1:1/ 2>/dev/null
[ $? = 45 ] && { echo "SKIP: this machine's loopback has no 127.0.0.2"; exit 77; }

# Each upload a game of its own; the count lives in a file, since each
# upload runs in a subshell.
echo 0 >count
through() { # FROM FORWARDED-FOR: prints the status of a new upload
    local n
    n=$(($(cat count) + 1))
    echo "$n" >count
    { cat "$DATA/seed42.log"; echo "upload $n"; } >"u$n.log"
    curl -s -o answer.json -w '%{http_code}' --interface "$1" -H "X-Forwarded-For: $2" \
        --form-string name=proxied -F "log=@u$n.log;filename=LASTPLAY.log" "$HALL_URL/api/replays"
}
expect() { # WANT FROM FORWARDED-FOR
    local got
    got=$(through "$2" "$3")
    [ "$got" = "$1" ] || fail "from $2 for '$3': $got $(cat answer.json), expected $1"
}

start_hall p --workers 0 --uploads-per-minute 2 --trusted-proxy 127.0.0.1
for client in 203.0.113.1 203.0.113.2; do
    expect 202 127.0.0.1 "$client"
    expect 202 127.0.0.1 "$client"
    expect 429 127.0.0.1 "$client"
done
expect 429 127.0.0.1 "198.51.100.9, 203.0.113.1" # a spoofed entry before the proxy's
expect 202 127.0.0.1 "203.0.113.1, 203.0.113.3"
expect 202 127.0.0.1 "2001:db8:1:2::a"
expect 202 127.0.0.1 "2001:db8:1:2::b"
expect 429 127.0.0.1 "2001:db8:1:2:ffff::1"
expect 202 127.0.0.1 "2001:db8:1:3::a"
# An untrusted peer's header is ignored: its uploads are its own.
expect 202 127.0.0.2 "203.0.113.50"
expect 202 127.0.0.2 "203.0.113.51"
expect 429 127.0.0.2 "203.0.113.52"
stop_halls
HALL_PIDS=()

# The frame budget: room for one seed42 game an address an hour.
start_hall q --workers 0 --frames-per-hour 3000 --trusted-proxy 127.0.0.1
expect 202 127.0.0.1 203.0.113.1
expect 429 127.0.0.1 203.0.113.1
expect 202 127.0.0.1 203.0.113.2
expect 202 127.0.0.2 203.0.113.1
echo "PASS"
