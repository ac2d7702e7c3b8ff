# SPDX-License-Identifier: MIT
# Shared by the live games' benchmarks (hall_live.sh, live_catchup.sh), after
# bench/lib/processes.sh, with build (the native build) and out (the run's
# folder) set:
#   free_port                 prints a free port on 127.0.0.1
#   cpu_ticks PID             the process's user and system time so far, in ticks
#   start_hall NAME [OPT...]  a fresh qbhall on a free loopback port, its database,
#                             current folder and output in out/NAME, limits wide
#                             enough for a thousand clients on one address, and
#                             OPT added; sets hall_pid and hall_url once it serves
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

start_hall() {
    local name="$1" port
    shift
    rm -rf "${out:?}/$name"
    mkdir -p "$out/$name"
    port=$(free_port)
    (cd "$out/$name" && exec "$build/qbhall" --listen "127.0.0.1:$port" --db "$out/$name/hall.db" \
        --workers 2 --live-per-address 100 --uploads-per-minute 1000 \
        --connections-per-address 2048 --max-connections 4096 --trusted-proxy 127.0.0.1 "$@" \
        >"$out/$name/out" 2>"$out/$name/err") &
    hall_pid=$!
    pids+=("$hall_pid")
    hall_url="http://127.0.0.1:$port"
    for _ in $(seq 1 100); do curl -sf "$hall_url/healthz" >/dev/null && return; sleep 0.1; done
    echo "qbhall did not start: $(cat "$out/$name/err")" >&2
    exit 1
}
