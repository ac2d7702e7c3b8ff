#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The timedemo of the committed recorded game (tests/tools/replay/seed42.log):
# qbreplay replays it headless RUNS times (default 5) and this prints, per
# phase (whole pass, update, draw with the glow filter, collisions), the mean
# and worst pass in microseconds over all runs and the pass as a share of the
# 16 ms frame, plus the peak task count.
#
#   bash bench/replay_timedemo.sh [BUILD_DIR]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
runs="${RUNS:-5}"
log="$root/tests/tools/replay/seed42.log"
[ -x "$build/qbreplay" ] || { echo "replay_timedemo: no $build/qbreplay" >&2; exit 1; }
for i in $(seq "$runs"); do
    "$build/qbreplay" --timedemo "$log" 2>/dev/null
done | awk '
/^timedemo phase=/ {
    for (i = 2; i <= NF; ++i) { split($i, kv, "="); v[kv[1]] = kv[2] }
    p = v["phase"]; n[p] += v["passes"]; sum[p] += v["mean_us"] * v["passes"]
    if (v["max_us"] > worst[p]) worst[p] = v["max_us"]
    if (v["p99_us"] > p99[p]) p99[p] = v["p99_us"]
    order[p] = ++seen
}
/^timedemo peak_tasks=/ { split($2, kv, "="); peak = kv[2] }
END {
    split("pass update draw collide", names, " ")
    for (k = 1; k <= 4; ++k) {
        p = names[k]; mean = sum[p] / n[p]
        printf "%-8s mean_us=%.2f worst_p99_us=%.2f worst_us=%.2f mean_share_16ms_pct=%.2f worst_share_16ms_pct=%.2f\n",
            p, mean, p99[p], worst[p], mean / 160, worst[p] / 160
    }
    printf "peak_tasks=%d passes=%d\n", peak, n["pass"]
}'
