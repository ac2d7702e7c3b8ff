#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The hall of fame under load, on loopback only: for each database (SQLite,
# then PostgreSQL) and each number of verification workers (1, 2 and 4), a
# fresh hall receives LOGS distinct logs from 20 uploading clients while 20
# reading clients fetch "/" and "/api/scores" without pause, until every
# upload has its verdict (qbhall_load, bench/hall/hall_load.cpp). Prints a
# table: uploads stored per second, verifications per second, p50 and p99
# of the page and of /api/scores while games waited for a worker, and the
# uploads lost.
#
# The workers: with SQLite, one qbhall process with N worker threads (a
# SQLite file belongs to one process); with PostgreSQL, one HTTP process
# (--no-workers) and N processes with --worker-only --workers 1, as on many
# machines. PostgreSQL is a private server of Debian's package in a
# temporary folder (tests/lib/temp_postgres.sh) with fsync on.
#
#   bash bench/hall_load.sh [BUILD_DIR]
#
# LOGS (default 1000), WORKERS (default "1 2 4"), DATABASES (default
# "sqlite postgresql"), UPLOADERS and READERS (default 20), READ_PAUSE_MS
# (each reader's pause between two requests, default 0: none), SECONDS_LIMIT (the
# limit of one run, default 900). The logs are recorded once into
# BUILD_DIR/hall_load/logs with `qbreplay --record`: every tenth seed by the
# pilot (600 frames of play), the others with random presses. Builds needed:
# the qbhall, qbreplay and qbhall_load targets.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
logs_wanted="${LOGS:-1000}"
out="$build/hall_load"
logs="$out/logs"
for program in qbhall qbreplay qbhall_load; do
    [ -x "$build/$program" ] || { echo "hall_load: no $build/$program (build it)" >&2; exit 1; }
done
mkdir -p "$logs"

record_one() { # SEED
    local extra=()
    [ $(($1 % 10)) -eq 0 ] && extra=(--pilot --frames 600)
    "$build/qbreplay" --record "$1" --no-draw "${extra[@]}" "$logs/game$1.log" >/dev/null 2>&1
}
export -f record_one
export build logs
have=$(find "$logs" -name '*.log' | wc -l)
if [ "$have" -ne "$logs_wanted" ]; then
    echo "recording $logs_wanted games into $logs ..."
    rm -f "$logs"/*.log
    seq 1 "$logs_wanted" | xargs -P 2 -I{} bash -c 'record_one {}'
fi

source "$root/tests/lib/temp_postgres.sh"
source "$root/bench/lib/processes.sh"
trap 'stop_all; stop_postgres' EXIT

wait_url() { # FILE PID
    local i url
    for i in $(seq 1 200); do
        url=$(grep -o 'http://127\.0\.0\.1:[0-9]*' "$1" | head -1 || true)
        [ -n "$url" ] && { echo "$url"; return 0; }
        kill -0 "$2" 2>/dev/null || break
        sleep 0.1
    done
    echo "hall_load: qbhall did not start: $(cat "$1")" >&2
    return 1
}

# Every client comes from 127.0.0.1: one address holds them all, and the
# frame budget would stop it.
common=(--listen 127.0.0.1:0 --uploads-per-minute 1000000 --frames-per-hour 0 --queue-limit 100000
        --connections-per-address 1000)
results=()
for database in ${DATABASES:-sqlite postgresql}; do
    if [ "$database" = postgresql ] && [ -z "$PG_DIR" ]; then
        QB_PG_FSYNC=on start_postgres
    fi
    for workers in ${WORKERS:-1 2 4}; do
        run="$out/$database-$workers"
        rm -rf "$run"
        mkdir -p "$run"
        if [ "$database" = sqlite ]; then
            "$build/qbhall" "${common[@]}" --db "$run/hall.db" --workers "$workers" \
                >"$run/http.out" 2>&1 &
            pids+=($!)
        else
            create_database "load$workers"
            db=$(postgres_uri "load$workers")
            "$build/qbhall" "${common[@]}" --db "$db" --no-workers >"$run/http.out" 2>&1 &
            pids+=($!)
            for w in $(seq 1 "$workers"); do
                "$build/qbhall" --worker-only --workers 1 --db "$db" >"$run/worker$w.out" 2>&1 &
                pids+=($!)
            done
        fi
        url=$(wait_url "$run/http.out" "${pids[0]}")
        echo "== $database, $workers worker(s): $url"
        "$build/qbhall_load" "$url" "$logs" --uploaders "${UPLOADERS:-20}" \
            --readers "${READERS:-20}" --seconds "${SECONDS_LIMIT:-900}" \
            --read-pause "${READ_PAUSE_MS:-0}" | tee "$run/load.out" ||
            echo "hall_load: the run of $database with $workers worker(s) failed" >&2
        stop_all
        results+=("$database $workers $(sed -n 's/^result: //p' "$run/load.out")")
    done
done

echo
echo "| database | workers | uploads stored/s | verifications/s | reads/s | page p50 / p99 ms | scores p50 / p99 ms | lost |"
echo "|---|---|---|---|---|---|---|---|"
for line in "${results[@]}"; do
    read -r database workers json <<<"$line"
    [ -n "$json" ] || { echo "| $database | $workers | (no result) | | | | | |"; continue; }
    echo "$json" | jq -r --arg d "$database" --arg w "$workers" \
        '"| \($d) | \($w) | \(.uploads_per_second | floor) | \(.verifications_per_second * 10 | floor / 10) | \(.reads_per_second | floor) | \(.page_p50_ms * 10 | floor / 10) / \(.page_p99_ms * 10 | floor / 10) | \(.scores_p50_ms * 10 | floor / 10) / \(.scores_p99_ms * 10 | floor / 10) | \(.lost) |"'
done
