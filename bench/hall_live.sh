#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Live games under load, on loopback only (bench/hall/live_watchers.mjs):
#  1. one live game (seed42.log streamed as it was played, 39 s, a batch
#     every BATCH_MS) with WATCHERS (default 1,000) watchers each polling the
#     index every POLL_MS and fetching every segment, straight at qbhall
#     (BATCH_MS and POLL_MS: the pages' own, 500, unless given);
#  2. the same behind nginx with the proxy cache of docs/hall.md, then again
#     with each watcher's clock off by up to 30 s (CLOCK_SKEW_MS);
#  3. 50 live games at once (pilot games of 1,500 frames) with 3 watchers
#     each, straight at qbhall: the verdicts' delay after each game's end,
#     and how many of the verdicts the live checks gave (--live-checks, 32
#     by default: the others were verified whole at their end).
# For each: requests a second that reached qbhall, qbhall's CPU share of one
# core (its user and system time over the run's wall clock), and the delay
# from an event's moment at the player to its segment's arrival at a
# watcher (p50, p95). The watch page plays about 2 s behind the newest
# complete segment (livewatch.js), so the picture's delay is about that much
# more.
#
# nginx: the one on PATH, else Debian's package downloaded with `apt-get
# download` and unpacked into BUILD_DIR/hall_live/nginx (nothing installed).
#
#   bash bench/hall_live.sh [BUILD_DIR]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
out="$build/hall_live"
mkdir -p "$out/logs" "$out/nginx"
for program in qbhall qbreplay; do
    [ -x "$build/$program" ] || { echo "hall_live: no $build/$program (build it)" >&2; exit 1; }
done
for seed in $(seq 1 50); do
    [ -f "$out/logs/pilot$seed.log" ] ||
        "$build/qbreplay" --record "$seed" --pilot --frames 1500 --no-draw "$out/logs/pilot$seed.log" \
            >/dev/null 2>&1
done

nginx_bin=$(command -v nginx || true)
if [ -z "$nginx_bin" ]; then
    nginx_bin="$out/nginx/root/usr/sbin/nginx"
    if [ ! -x "$nginx_bin" ]; then
        (cd "$out/nginx" && apt-get download nginx >/dev/null 2>&1 && dpkg -x nginx_*.deb root)
    fi
fi

source "$root/bench/lib/processes.sh"
source "$root/bench/lib/hall.sh"
trap stop_all EXIT

start_nginx() { # UPSTREAM
    local port conf="$out/nginx/nginx.conf"
    port=$(free_port)
    # A cache of an earlier run would answer for this run's games of the same ids.
    rm -rf "$out/nginx/cache"
    mkdir -p "$out/nginx/run" "$out/nginx/cache"
    : >"$out/nginx/upstream.log"
    cat >"$conf" <<CONF
daemon off;
worker_processes 2;
error_log $out/nginx/run/error.log;
pid $out/nginx/run/nginx.pid;
events { worker_connections 4096; }
http {
    access_log off;
    log_format upstream '\$upstream_addr \$request_method \$uri';
    client_body_temp_path $out/nginx/run/body;
    proxy_temp_path $out/nginx/run/proxy;
    fastcgi_temp_path $out/nginx/run/fastcgi;
    uwsgi_temp_path $out/nginx/run/uwsgi;
    scgi_temp_path $out/nginx/run/scgi;
    proxy_cache_path $out/nginx/cache levels=1:2 keys_zone=quillowbrant_live:10m max_size=1g inactive=1h use_temp_path=off;
    upstream qbhall { server ${1#http://}; keepalive 32; }
    server {
        listen 127.0.0.1:$port;
        client_max_body_size 3m;
        location / {
            proxy_pass http://qbhall;
            proxy_http_version 1.1;
            proxy_set_header Connection "";
            proxy_set_header X-Forwarded-For \$proxy_add_x_forwarded_for;
            access_log $out/nginx/upstream.log upstream;
        }
        location /api/live {
            proxy_pass http://qbhall;
            proxy_http_version 1.1;
            proxy_set_header Connection "";
            proxy_set_header X-Forwarded-For \$proxy_add_x_forwarded_for;
            proxy_cache quillowbrant_live;
            proxy_cache_lock on;
            proxy_cache_use_stale updating;
            access_log $out/nginx/upstream.log upstream if=\$upstream_addr;
        }
    }
}
CONF
    "$nginx_bin" -p "$out/nginx/run" -c "$conf" &
    pids+=("$!")
    nginx_url="http://127.0.0.1:$port"
    for _ in $(seq 1 100); do curl -sf "$nginx_url/healthz" >/dev/null && return; sleep 0.1; done
    echo "nginx did not start: $(cat "$out/nginx/run/error.log")" >&2
    exit 1
}

run() { # LABEL URL WATCHERS LOGS...
    local label="$1" url="$2" watchers="$3"
    shift 3
    local before after began ended
    before=$(cpu_ticks "$hall_pid")
    began=$(date +%s.%N)
    WATCHERS="$watchers" node "$root/bench/hall/live_watchers.mjs" "$url" "$@" >"$out/$label.txt"
    ended=$(date +%s.%N)
    after=$(cpu_ticks "$hall_pid")
    local result seconds cpu
    result=$(sed -n 's/^result: //p' "$out/$label.txt")
    seconds=$(echo "$ended - $began" | bc -l)
    cpu=$(echo "($after - $before) / $(getconf CLK_TCK) / $seconds * 100" | bc -l)
    echo "$label: $(printf '%.1f' "$cpu") % of a core for qbhall; $result"
}

# How many verdicts the live checks gave (the rest were verified whole).
checked() { # NAME
    echo "  verdicts given by the live checks: $(grep -c 'checked as it was played' "$out/$1/out" || true) of $(grep -c '^replay [0-9]* \(verified\|rejected\)' "$out/$1/out" || true)"
}

start_hall direct
run "one game, 1000 watchers, the hall alone" "$hall_url" "${WATCHERS:-1000}" \
    "$root/tests/tools/replay/seed42.log"
checked direct
stop_all
start_hall cached
start_nginx "$hall_url"
# Each line names the hall's address, or - when nginx answered alone.
reached() {
    awk '$1 != "-" { all++; if ($2 == "POST") posts++; else if ($3 ~ /segments/) segments++; else index_++ }
        END { printf "  requests that reached qbhall through nginx: %d (%d of the index, %d segments, %d posts)\n",
              all, index_, segments, posts }' "$out/nginx/upstream.log"
}
run "one game, 1000 watchers, behind nginx's cache" "$nginx_url" "${WATCHERS:-1000}" \
    "$root/tests/tools/replay/seed42.log"
reached
stop_all
# The same with every watcher's clock off by up to 30 s: the index's key
# follows nginx's clock (hall/site/liveclock.js), not theirs.
start_hall skewed
start_nginx "$hall_url"
export CLOCK_SKEW_MS=30000
run "one game, 1000 watchers with clocks off by up to 30 s, behind nginx's cache" \
    "$nginx_url" "${WATCHERS:-1000}" "$root/tests/tools/replay/seed42.log"
unset CLOCK_SKEW_MS
reached
stop_all
start_hall many
run "50 games, 3 watchers each, the hall alone" "$hall_url" 3 "$out"/logs/pilot*.log
checked many
