# SPDX-License-Identifier: MIT
# A PostgreSQL server of Debian's postgresql package for one test run: a
# cluster made by initdb in a temporary folder of its own, listening only on
# a socket in that folder (no TCP port at all), with trust authentication for
# its superuser "qbhall". The server never runs as root: when the caller is
# root the folder belongs to, and the binaries run as, the "postgres" user
# the package creates. Source it, then:
#
#   start_postgres          sets PG_DIR (socket folder), PG_BIN; fails when it cannot
#   create_database NAME    an empty database
#   postgres_uri NAME       prints the connection URI of database NAME
#   restart_postgres        a fast restart: every connection is dropped
#   stop_postgres           stops the server and removes the folder
#   psql_run NAME SQL       runs SQL in database NAME, prints rows unaligned
#
# QB_PG_FSYNC=on keeps fsync (benchmarks); tests run without it.
PG_DIR=""
PG_BIN=""
PG_USER_RUN=()

find_postgres_bin() {
    local dir
    dir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
    [ -n "$dir" ] && [ -x "$dir/initdb" ] && [ -x "$dir/pg_ctl" ] && echo "$dir"
}

start_postgres() {
    PG_BIN=$(find_postgres_bin) || { echo "PostgreSQL is missing (scripts/deps.sh)" >&2; return 1; }
    PG_DIR=$(mktemp -d /tmp/qbpg.XXXXXX) || return 1
    PG_USER_RUN=()
    if [ "$(id -u)" -eq 0 ]; then
        chown postgres: "$PG_DIR" || return 1
        PG_USER_RUN=(runuser -u postgres --)
    fi
    "${PG_USER_RUN[@]}" "$PG_BIN/initdb" -D "$PG_DIR/data" -U qbhall -A trust -E UTF8 \
        --no-locale >"$PG_DIR/initdb.out" 2>&1 || { cat "$PG_DIR/initdb.out" >&2; return 1; }
    local fsync="${QB_PG_FSYNC:-off}"
    "${PG_USER_RUN[@]}" "$PG_BIN/pg_ctl" -D "$PG_DIR/data" -l "$PG_DIR/server.log" -w -t 60 \
        -o "-c listen_addresses='' -c unix_socket_directories='$PG_DIR' -c fsync=$fsync \
            -c max_connections=200" start >/dev/null ||
        { cat "$PG_DIR/server.log" >&2; return 1; }
}

psql_run() {
    "$PG_BIN/psql" -X -q -A -t -v ON_ERROR_STOP=1 -h "$PG_DIR" -U qbhall -d "$1" -c "$2"
}

create_database() { psql_run postgres "CREATE DATABASE \"$1\"" >/dev/null; }

postgres_uri() { echo "postgresql://qbhall@/$1?host=$PG_DIR"; }

restart_postgres() {
    "${PG_USER_RUN[@]}" "$PG_BIN/pg_ctl" -D "$PG_DIR/data" -l "$PG_DIR/server.log" -w -t 60 \
        -m fast restart >/dev/null
}

stop_postgres() {
    [ -n "$PG_DIR" ] || return 0
    "${PG_USER_RUN[@]}" "$PG_BIN/pg_ctl" -D "$PG_DIR/data" -w -t 60 -m immediate stop \
        >/dev/null 2>&1
    rm -rf "$PG_DIR"
    PG_DIR=""
}
