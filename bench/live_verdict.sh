#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A long live game's verdict after its end, on loopback only: pilot's
# games of 10.3 and 24.4 minutes (16 ms a frame: `qbreplay --record 7
# --pilot --frames 37500`, 38,529 frames, and `--frames 116250`, which the
# pilot plays to 91,325 frames; recorded once into BUILD_DIR/live_verdict),
# each streamed into a fresh SQLite qbhall in batches of 30 frames (half a
# second of play each, as the page sends them, here one after the other as
# fast as they are answered), its final log sent once the index says the
# hall's replay has passed the stream's last event, and the index polled
# every 5 ms until the verdict: first with the hall's live checks (the
# default), then with --live-checks 0, where the final log is verified
# whole at its end. Prints, for each, the milliseconds from the end's
# answer to the verdict in the index, and how long the stream took to send
# (and, with the checks, to be followed to its last event).
#
#   bash bench/live_verdict.sh [BUILD_DIR]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
out="$build/live_verdict"
mkdir -p "$out"
for program in qbhall qbreplay; do
    [ -x "$build/$program" ] || { echo "live_verdict: no $build/$program (build it)" >&2; exit 1; }
done
source "$root/bench/lib/processes.sh"
source "$root/bench/lib/hall.sh"
trap stop_all EXIT

# Every batch's body of log, one a line, and the frame the last one is complete to.
batches() {
awk 'NR > 7 { split($0, f, ", "); frame += f[1]; k = int(frame / 30);
        body[k] = body[k] (body[k] == "" ? "" : ",") "[" frame "," f[2] "," f[3] "]"; last = k }
     END { for (k = 0; k <= last; k++)
               printf "{\"events\": [%s], \"frames\": %d, \"score\": 0}\n", body[k], (k + 1) * 30 }' \
    "$log" >"$out/batches"
complete=$(( $(wc -l <"$out/batches") * 30 ))
last_event=$(awk 'NR > 7 { split($0, f, ", "); frame += f[1] } END { print frame }' "$log")
}

ms() { date +%s%3N; }
run() { # LABEL OPTIONS...
    local label="$1" started id token began followed ended answer
    shift
    start_hall "$label" --frames-per-hour 0 "$@"
    started=$(curl -s -H 'Content-Type: application/json' \
        -d '{"name": "bench", "seed": '"$(sed -n 's/^seed: //p' "$log")"', "type": 0, "level": 0, "version": 60513}' \
        "$hall_url/api/live")
    id=$(jq -r .id <<<"$started")
    token=$(jq -r .token <<<"$started")
    began=$(ms)
    while read -r body; do
        curl -s -o /dev/null -H "X-Live-Token: $token" -H 'Content-Type: application/json' \
            --data-binary "$body" "$hall_url/api/live/$id/events"
    done <"$out/batches"
    if [ "$label" = checked ]; then
        # The check reports at each batch's edge and at the game over, which
        # comes after the last event, maybe before the last batch's edge.
        until [ "$(curl -s "$hall_url/api/live/$id" | jq -r '.checked // 0')" -gt "$last_event" ]; do
            sleep 0.005
        done
    fi
    followed=$(ms)
    answer=$(curl -s -H "X-Live-Token: $token" -H 'Content-Type: text/plain' --data-binary @"$log" \
        "$hall_url/api/live/$id/end")
    ended=$(ms)
    [ "$(jq -r .status <<<"$answer")" = queued ] || { echo "the end was refused: $answer" >&2; exit 1; }
    until [ "$(curl -s "$hall_url/api/live/$id" | jq -r .replay)" != null ]; do sleep 0.005; done
    echo "$label: the verdict $(( $(ms) - ended )) ms after the end's answer" \
        "(the stream of $complete frames sent and followed in $(( followed - began )) ms;" \
        "$(curl -s "$hall_url/api/live/$id" | jq -c '{score, rank}'))"
    grep -h 'checked as it was played\|^replay' "$out/$label/out" | sed 's/^/  qbhall: /'
    stop_all
}
for frames in 37500 116250; do
    log="$out/pilot$frames.log"
    [ -f "$log" ] || "$build/qbreplay" --record 7 --pilot --frames "$frames" --no-draw "$log" >/dev/null 2>&1
    batches
    run checked
    run whole --live-checks 0
done
