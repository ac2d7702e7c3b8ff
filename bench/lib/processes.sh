# SPDX-License-Identifier: MIT
# Shared by the benchmark scripts that start servers and clients of their
# own: each started process's id goes into pids (pids+=($!)), and stop_all
# ends them all (TERM, then waits for each), for a run's next stage or at
# exit (trap stop_all EXIT).
pids=()
stop_all() {
    local pid
    for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    pids=()
}
