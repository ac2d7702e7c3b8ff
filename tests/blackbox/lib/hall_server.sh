# SPDX-License-Identifier: MIT
# Shared by the hall's black-box tests: start qbhall on a free loopback port
# with a database, a current folder and a TMPDIR of its own under $WORK, wait
# until it serves, and talk to it with curl and jq. Source after setting
# BUILD_DIR and WORK and defining fail().
#
# The database is a SQLite file, or with HALL_BACKEND=postgresql a database of
# one temporary PostgreSQL server (tests/lib/temp_postgres.sh) started on the
# first start_hall and stopped by stop_halls; without the postgresql package
# the script ends with status 77 (skipped).
#
#   start_hall NAME [OPTIONS...]   sets HALL_URL and HALL_PID, folders $WORK/NAME/{db,cwd,tmp};
#                                  a second start of NAME reopens its database (the SQLite
#                                  file $WORK/NAME/db/hall.db or the PostgreSQL database
#                                  NAME), and its output is added to $WORK/NAME/out
#   start_worker NAME OF [OPTIONS...]
#                                  a --worker-only process in NAME's folders on the database
#                                  of start_hall OF: sets WORKER_PID once it says it verifies
#   hall_db NAME                   sets HALL_DB to the --db value of NAME (creates the database)
#   upload NAME FILE               prints the status code, the answer in $WORK/answer.json
#   wait_verdict ID                waits until the upload is verified or rejected, prints it
#   stop_halls                     SIGTERM to every process started, then stops PostgreSQL
#   wait_for SECONDS COMMAND...    waits up to SECONDS for COMMAND to succeed
HALL="$BUILD_DIR/qbhall"
HALL_PIDS=()
HALL_BACKEND="${HALL_BACKEND:-sqlite}"
HALL_PG_DATABASES=" "

case "$HALL_BACKEND" in
sqlite) ;;
postgresql)
    source "$(dirname "${BASH_SOURCE[0]}")/../../lib/temp_postgres.sh"
    find_postgres_bin >/dev/null || { echo "SKIP: PostgreSQL is missing (scripts/deps.sh)"; exit 77; }
    ;;
*) fail "HALL_BACKEND is sqlite or postgresql, not $HALL_BACKEND" ;;
esac

# Runs a temp_postgres.sh function from /: its tools run as the postgres
# user when we are root, and cannot enter the scratch folders.
in_root_folder() {
    local here=$PWD status=0
    cd / || return 1
    "$@" || status=$?
    cd "$here" || return 1
    return $status
}

wait_for() { # SECONDS COMMAND...
    local until=$((SECONDS + $1))
    shift
    until "$@"; do
        [ "$SECONDS" -lt "$until" ] || return 1
        sleep 0.05
    done
}

stop_halls() {
    local pid
    for pid in "${HALL_PIDS[@]}"; do kill -CONT "$pid" 2>/dev/null; kill -TERM "$pid" 2>/dev/null; done
    for pid in "${HALL_PIDS[@]}"; do wait "$pid" 2>/dev/null; done
    if [ "$HALL_BACKEND" = postgresql ]; then in_root_folder stop_postgres; fi
}

hall_db() {
    if [ "$HALL_BACKEND" = sqlite ]; then
        HALL_DB="$WORK/$1/db/hall.db"
        return
    fi
    if [ -z "$PG_DIR" ]; then
        in_root_folder start_postgres >&2 || fail "the temporary PostgreSQL server did not start"
    fi
    case "$HALL_PG_DATABASES" in
    *" $1 "*) ;;
    *)
        create_database "$1" || fail "cannot create the database $1"
        HALL_PG_DATABASES+="$1 "
        ;;
    esac
    HALL_DB=$(postgres_uri "$1")
}

# NAME DB PATTERN OPTIONS...: starts qbhall in NAME's folders on the database
# of DB, waits until a new line of its output matches PATTERN and sets
# LAUNCHED_SAID to that match, LAUNCHED_PID to the process.
launch_hall() {
    local name="$1" pattern="$3"
    local dir="$WORK/$name"
    mkdir -p "$dir/db" "$dir/cwd" "$dir/tmp" "$WORK/$2/db"
    touch "$dir/out"
    hall_db "$2"
    shift 3
    local before
    before=$(wc -l <"$dir/out")
    (cd "$dir/cwd" && TMPDIR="$dir/tmp" exec "$HALL" --db "$HALL_DB" "$@" >>"$dir/out" \
        2>>"$dir/err") &
    LAUNCHED_PID=$!
    HALL_PIDS+=("$LAUNCHED_PID")
    local i seen
    for i in $(seq 1 300); do
        seen=$(tail -n +$((before + 1)) "$dir/out" | grep -o "$pattern" | head -1)
        [ -n "$seen" ] && LAUNCHED_SAID=$seen && return 0
        kill -0 "$LAUNCHED_PID" 2>/dev/null || fail "qbhall $name did not start: $(cat "$dir/err")"
        sleep 0.1
    done
    fail "qbhall $name did not say that it started"
}

start_hall() {
    local name="$1"
    shift
    launch_hall "$name" "$name" 'http://127\.0\.0\.1:[0-9]*' --listen 127.0.0.1:0 "$@"
    HALL_PID=$LAUNCHED_PID
    HALL_URL=$LAUNCHED_SAID
}

start_worker() {
    local name="$1" of="$2"
    shift 2
    launch_hall "$name" "$of" 'qbhall: verifying with' --worker-only "$@"
    WORKER_PID=$LAUNCHED_PID
}

upload() {
    curl -s -o "$WORK/answer.json" -w '%{http_code}' --form-string "name=$1" \
        -F "log=@$2;filename=LASTPLAY.log" "$HALL_URL/api/replays"
}

api() { curl -s "$HALL_URL$1"; }

wait_verdict() {
    local i state
    for i in $(seq 1 1200); do
        state=$(api "/api/replays/$1" | jq -r .status)
        case "$state" in
        verified | rejected)
            api "/api/replays/$1"
            return 0
            ;;
        esac
        sleep 0.1
    done
    fail "upload $1 is still $state after two minutes"
}
