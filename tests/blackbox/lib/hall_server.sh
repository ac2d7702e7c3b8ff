# Shared by the hall's black-box tests: start qbhall on a free loopback port
# with a database, a current folder and a TMPDIR of its own under $WORK, wait
# until it serves, and talk to it with curl and jq. Source after setting
# BUILD_DIR and WORK and defining fail().
#
#   start_hall NAME [OPTIONS...]   sets HALL_URL and HALL_PID, folders $WORK/NAME/{db,cwd,tmp};
#                                  a second start of NAME reopens its database, and its
#                                  output is added to $WORK/NAME/out
#   upload NAME FILE               prints the status code, the answer in $WORK/answer.json
#   wait_verdict ID                waits until the upload is verified or rejected, prints it
HALL="$BUILD_DIR/qbhall"
HALL_PIDS=()

stop_halls() {
    local pid
    for pid in "${HALL_PIDS[@]}"; do kill -TERM "$pid" 2>/dev/null; done
    for pid in "${HALL_PIDS[@]}"; do wait "$pid" 2>/dev/null; done
}

start_hall() {
    local name="$1"
    shift
    local dir="$WORK/$name"
    mkdir -p "$dir/db" "$dir/cwd" "$dir/tmp"
    touch "$dir/out"
    local before
    before=$(wc -l <"$dir/out")
    (cd "$dir/cwd" && TMPDIR="$dir/tmp" exec "$HALL" --listen 127.0.0.1:0 \
        --db "$dir/db/hall.db" "$@" >>"$dir/out" 2>>"$dir/err") &
    HALL_PID=$!
    HALL_PIDS+=("$HALL_PID")
    local i
    for i in $(seq 1 300); do
        HALL_URL=$(tail -n +$((before + 1)) "$dir/out" | grep -o 'http://127\.0\.0\.1:[0-9]*' |
            head -1)
        [ -n "$HALL_URL" ] && return 0
        kill -0 "$HALL_PID" 2>/dev/null || fail "qbhall $name did not start: $(cat "$dir/err")"
        sleep 0.1
    done
    fail "qbhall $name did not say where it serves"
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
