#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Fair use of the verifiers, on loopback only: one address floods the hall
# with LONG long games (tests/hall/long_pilot.log, about 100,000 frames
# each, made distinct) at once, then TYPICAL typical games (qbreplay
# --record, a few thousand frames) arrive from four other addresses, one
# every PACE_MS. Each typical game's wait is the time from its upload to the
# first poll that sees its verdict. Two runs on a fresh SQLite hall with
# WORKERS workers: the uploaders at their own addresses (127.0.0.2 for the
# flood, 127.0.0.3 to .6 for the others: the claim takes the addresses in
# turn), then everything from 127.0.0.2 (one address: the claim is first
# come, first served). Prints the median and the longest wait of the typical
# games in each run, and the time the flood took.
#
#   bash bench/fair_queue.sh [BUILD_DIR]
#
# LONG (default 12), TYPICAL (default 20), PACE_MS (default 500), WORKERS
# (default 2). Builds needed: qbhall and qbreplay.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
long=${LONG:-12}
typical=${TYPICAL:-20}
pace_ms=${PACE_MS:-500}
workers=${WORKERS:-2}
for program in qbhall qbreplay; do
    [ -x "$build/$program" ] || { echo "fair_queue: no $build/$program (build it)" >&2; exit 1; }
done
work=$(mktemp -d)
pid=""
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT

for n in $(seq 1 "$long"); do
    { cat "$root/tests/hall/long_pilot.log"; echo "flood $n"; } >"$work/long$n.log"
done
for n in $(seq 1 "$typical"); do
    "$build/qbreplay" --record "$((100 + n))" --no-draw "$work/typical$n.log" >/dev/null 2>&1
done

upload() { # FROM FILE: prints the new id
    curl -s --interface "$1" --form-string name=bench -F "log=@$2;filename=LASTPLAY.log" \
        "$url/api/replays" | sed -n 's/.*"id":\([0-9]*\).*/\1/p'
}
now_ms() { echo $(($(date +%s%N) / 1000000)); }
done_yet() { # ID
    case "$(curl -s "$url/api/replays/$1")" in *'"status":"verified"'* | *'"status":"rejected"'*) return 0 ;; esac
    return 1
}

run() { # NAME SEPARATE(1|0)
    rm -f "$work"/hall.db*
    "$build/qbhall" --db "$work/hall.db" --listen 127.0.0.1:0 --workers "$workers" \
        --uploads-per-minute 100000 --frames-per-hour 0 >"$work/out" 2>&1 &
    pid=$!
    for i in $(seq 100); do grep -q 'serving on' "$work/out" && break; sleep 0.1; done
    url=$(grep -o 'http://127\.0\.0\.1:[0-9]*' "$work/out")
    local start flood_ids=() ids=() sent=() waits=() n from
    start=$(now_ms)
    for n in $(seq 1 "$long"); do flood_ids+=("$(upload 127.0.0.2 "$work/long$n.log")"); done
    for n in $(seq 1 "$typical"); do
        from=127.0.0.2
        [ "$2" = 1 ] && from=127.0.0.$((3 + n % 4))
        sent+=("$(now_ms)")
        ids+=("$(upload "$from" "$work/typical$n.log")")
        sleep "$(echo "$pace_ms" | awk '{print $1 / 1000}')"
    done
    # Poll the typical games until each has its verdict.
    local left=$typical
    while [ "$left" -gt 0 ]; do
        left=0
        for n in "${!ids[@]}"; do
            [ -n "${waits[$n]:-}" ] && continue
            if done_yet "${ids[$n]}"; then waits[n]=$(($(now_ms) - sent[n])); else left=$((left + 1)); fi
        done
        sleep 0.05
    done
    for id in "${flood_ids[@]}"; do until done_yet "$id"; do sleep 0.2; done; done
    local total=$(($(now_ms) - start))
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    pid=""
    printf '%s\n' "${waits[@]}" | sort -n >"$work/waits"
    local median longest
    median=$(awk '{a[NR] = $1} END {print (NR % 2 ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2)}' "$work/waits")
    longest=$(tail -1 "$work/waits")
    printf '%-28s typical games: median wait %6.1f s, longest %6.1f s; all done after %5.1f s\n' \
        "$1" "$(echo "$median" | awk '{print $1 / 1000}')" "$(echo "$longest" | awk '{print $1 / 1000}')" \
        "$(echo "$total" | awk '{print $1 / 1000}')"
}

echo "fair_queue: $long long games from one address, $typical typical games every ${pace_ms} ms, $workers workers"
run "addresses in turn" 1
run "one address (first come)" 0
