#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The hall of fame against the real qbhall process on a free loopback port
# with a fresh database: games recorded by qbreplay (random presses and a
# short pilot game) and the committed seed42.log are uploaded, verified with
# the score their log claims, ranked in order and paged, and downloaded byte
# for byte; every refusal of the upload (names, empty, damaged and oversized
# logs, an edited score line, a game that never ends, a verification over its
# time limit, a duplicate, the rate limit, the full queue) gets its status and
# reason; names with HTML and SQL metacharacters are kept as given and escaped
# on the page; a hall without the browser build says so first and has no
# /play/ or Watch link; /api/stats counts the uploads by state with the median time
# of a verification; the server leaves its current folder and TMPDIR empty
# (and with SQLite writes nothing but its database beside --db); SIGTERM
# stops it cleanly. HALL_BACKEND=postgresql runs it all on a temporary
# PostgreSQL server instead of SQLite files (lib/hall_server.sh).
source "$(dirname "$0")/lib/qbreplay_env.sh" "$2"
BUILD_DIR="$(cd "$2" && pwd)"
SRC="$(cd "$(dirname "$0")/../.." && pwd)"
source "$(dirname "$0")/lib/hall_server.sh"
trap 'stop_halls; rm -rf "$WORK"' EXIT
for tool in curl jq; do command -v $tool >/dev/null || fail "$tool is missing (scripts/deps.sh)"; done

expect_status() { # WANT NAME FILE [TEXT-IN-ERROR]
    local got
    got=$(upload "$2" "$3")
    [ "$got" = "$1" ] || fail "upload of $3 as '$2': $got $(cat "$WORK/answer.json"), expected $1"
    if [ $# -ge 4 ]; then
        jq -e --arg t "$4" '.error | contains($t)' "$WORK/answer.json" >/dev/null ||
            fail "upload of $3 as '$2': $(cat "$WORK/answer.json") does not say '$4'"
    fi
}
log_score() { sed -n 's/^score: *//p' "$1"; }
# The same game under another content hash: lines after the last event are not read.
variant() { { cat "$1"; echo "variant $2"; } >"$WORK/$2.log"; }

cd "$WORK" || fail "no scratch folder"
cp "$DATA/seed42.log" seed42.log
for seed in 1 7 121 2024; do
    "$QB" --record "$seed" "seed$seed.log" >/dev/null 2>&1 || fail "recording seed $seed"
done
"$QB" --record 3 --pilot --frames 600 pilot.log >/dev/null 2>&1 || fail "recording the pilot"

# ---- Server A: verifies, ranks, pages, downloads, refuses.
start_hall a --workers 2 --uploads-per-minute 1000
ids=()
for game in seed42 seed1 seed7 seed121 seed2024 pilot; do
    [ "$(upload "$game" "$game.log")" = 202 ] || fail "upload of $game: $(cat answer.json)"
    jq -e '.status == "queued" and (.id | type) == "number"' answer.json >/dev/null ||
        fail "upload of $game answered $(cat answer.json)"
    ids+=("$(jq .id answer.json)")
done
for i in "${!ids[@]}"; do
    id=${ids[$i]}
    verdict=$(wait_verdict "$id")
    game=$(echo "$verdict" | jq -r .name)
    echo "$verdict" | jq -e --argjson score "$(log_score "$game.log")" \
        '.status == "verified" and .score == $score and .frames > 0 and .reason == null
         and (.submitted | test("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$"))
         and (.verified | test("Z$"))' >/dev/null || fail "$game: $verdict"
    curl -s -o "download$id.log" -D headers.txt "$HALL_URL/replays/$id.log"
    cmp -s "download$id.log" "$game.log" || fail "the download of $game differs from its upload"
    grep -qi '^Content-Type: text/plain' headers.txt || fail "download type: $(cat headers.txt)"
    grep -qi "^Content-Disposition: attachment; filename=\"quillowbrant-$id.log\"" headers.txt ||
        fail "download name: $(cat headers.txt)"
done
api "/api/replays/${ids[0]}" | jq -e '.score == 800 and .frames == 2434' >/dev/null ||
    fail "seed42.log: $(api "/api/replays/${ids[0]}")"

# The ranking: score descending, then fewer frames, then earlier upload; pages agree with it.
api "/api/scores?limit=100" >all.json
jq -e '.total == 6 and (.scores | length) == 6
       and ([.scores[].rank] == [range(1; 7)])
       and (.scores == (.scores | sort_by(-.score, .frames, .submitted, .id)))
       and (.scores[0] | keys) == ["frames", "id", "live", "name", "rank", "score", "submitted"]' \
    all.json >/dev/null || fail "ranking: $(cat all.json)"
[ "$(api /api/scores | jq '.scores | length')" = 6 ] || fail "the default page"
paged=$(for offset in 0 2 4 6; do api "/api/scores?limit=2&offset=$offset" | jq -c '.scores[]'; done |
    jq -s -c .)
[ "$paged" = "$(jq -c .scores all.json)" ] || fail "pages of 2 differ from the whole: $paged"
for query in "limit=0" "limit=101" "limit=x" "offset=-1" "limit=2&offset=y"; do
    code=$(curl -s -o answer.json -w '%{http_code}' "$HALL_URL/api/scores?$query")
    [ "$code" = 400 ] && jq -e .error answer.json >/dev/null || fail "scores?$query: $code"
done

# Unknown ids and logs that are not verified.
for path in /api/replays/999999 /api/replays/abc /replays/999999.log /replays/x.log /nothing; do
    code=$(curl -s -o /dev/null -w '%{http_code}' "$HALL_URL$path")
    [ "$code" = 404 ] || fail "$path answered $code"
done

# Names: refused ones, and metacharacters kept as given but escaped on the page.
printf 'x%.0s' $(seq 1 25) >long_name
for name in "" "   " "$(cat long_name)" $'tab\tinside' $'bell\x07' $'\xff\xfe' $'rtl\xe2\x80\xae'; do
    expect_status 400 "$name" seed42.log name
done
html_name='<img src=x onerror=f()>'
sql_name="'; DROP TABLE replays;--"
variant seed42.log html
variant seed42.log sql
expect_status 202 "  $html_name  " html.log
html_id=$(jq .id answer.json)
expect_status 202 "$sql_name" sql.log
sql_id=$(jq .id answer.json)
wait_verdict "$html_id" | jq -e --arg n "$html_name" '.name == $n and .status == "verified"' \
    >/dev/null || fail "the HTML name: $(api "/api/replays/$html_id")"
wait_verdict "$sql_id" | jq -e --arg n "$sql_name" '.name == $n and .status == "verified"' \
    >/dev/null || fail "the SQL name: $(api "/api/replays/$sql_id")"
curl -s -D page_headers.txt -o page.html "$HALL_URL/"
grep -qF '&lt;img src=x onerror=f()&gt;' page.html || fail "the HTML name is not escaped on the page"
grep -qF '<img src=x' page.html && fail "the HTML name reached the page unescaped"
grep -qF '&#39;; DROP TABLE replays;--' page.html || fail "the SQL name is not on the page"
grep -qi "^Content-Security-Policy: default-src 'self'" page_headers.txt || fail "no page policy"
grep -q 'quillowbrant FILE' page.html || fail "the page does not say how to watch a log"
[ "$(api /api/scores | jq .total)" = 8 ] || fail "the table did not survive the names"

# Logs: missing, empty, damaged, edited, duplicate, oversized.
code=$(curl -s -o answer.json -w '%{http_code}' --form-string name=ann "$HALL_URL/api/replays")
[ "$code" = 400 ] || fail "no log field: $code"
code=$(curl -s -o answer.json -w '%{http_code}' -F log=@seed42.log "$HALL_URL/api/replays")
[ "$code" = 400 ] || fail "no name field: $code"
code=$(curl -s -o answer.json -w '%{http_code}' --data-binary @seed42.log "$HALL_URL/api/replays")
[ "$code" = 400 ] || fail "a body that is no form: $code"
: >empty.log
expect_status 400 ann empty.log "empty"
head -n 20 seed42.log >damaged.log
expect_status 400 ann damaged.log "damaged log"
printf 'this is not a replay log\n' >text.log
expect_status 400 ann text.log "damaged log"
claimed=$(($(log_score seed42.log) + 100))
sed "s/^score: .*/score: $claimed/" seed42.log >edited.log
expect_status 202 ann edited.log
edited_id=$(jq .id answer.json)
wait_verdict "$edited_id" | jq -e --arg r "the log says $claimed, its game scores 800" \
    '.status == "rejected" and .reason == $r and .score == null and .frames == null' >/dev/null ||
    fail "edited score line: $(api "/api/replays/$edited_id")"
code=$(curl -s -o /dev/null -w '%{http_code}' "$HALL_URL/replays/$edited_id.log")
[ "$code" = 404 ] || fail "a rejected game's log can be downloaded ($code)"
expect_status 409 someone-else seed42.log "uploaded before"
jq -e --argjson id "${ids[0]}" '.id == $id' answer.json >/dev/null || fail "409 without the id"
{ cat seed42.log; head -c $((2097152 - $(stat -c %s seed42.log))) /dev/zero | tr '\0' ' '; } >max.log
[ "$(stat -c %s max.log)" = 2097152 ] || fail "max.log is not 2 MiB"
expect_status 202 ann max.log # as large as a log may be: the game padded with blanks
max_id=$(jq .id answer.json)
{ cat max.log; echo; } >over.log
expect_status 413 ann over.log "2 MiB"
# A body over 2 MiB + 64 KiB is refused from its headers, with or without
# Expect: 100-continue.
head -c 2300000 /dev/zero >huge.bin
code=$(curl -s -o answer.json -w '%{http_code}' -H 'Content-Type: multipart/form-data; boundary=b' \
    --data-binary @huge.bin "$HALL_URL/api/replays")
[ "$code" = 413 ] || fail "a huge body: $code"
code=$(curl -s -o answer.json -w '%{http_code}' -H 'Expect:' --form-string name=ann \
    -F log=@huge.bin "$HALL_URL/api/replays")
case "$code" in 413 | 000) ;; *) fail "a huge body without Expect: $code" ;; esac
[ "$(api /healthz)" = ok ] || fail "healthz after the refusals"

# Every upload got exactly one verdict line, and the statistics count them:
# nine verified, the edited one rejected, none waiting, and a median time.
wait_verdict "$max_id" | jq -e '.status == "verified" and .score == 800' >/dev/null ||
    fail "the 2 MiB log: $(api "/api/replays/$max_id")"
for id in "${ids[@]}" "$html_id" "$sql_id" "$edited_id" "$max_id"; do
    [ "$(grep -c "^replay $id \(verified\|rejected\)" a/out)" = 1 ] || fail "verdict lines of $id"
done
api /api/stats >stats.json
jq -e '.queued == 0 and .verifying == 0 and .verified == 9 and .rejected == 1
       and (.median_verify_seconds_last_hour | type) == "number"
       and .median_verify_seconds_last_hour > 0 and .median_verify_seconds_last_hour < 120
       and (keys | length) == 5' stats.json >/dev/null || fail "stats: $(cat stats.json)"
kill -TERM "$HALL_PID"
for i in $(seq 1 100); do kill -0 "$HALL_PID" 2>/dev/null || break; sleep 0.1; done
kill -0 "$HALL_PID" 2>/dev/null && fail "SIGTERM did not stop the server"
wait "$HALL_PID" || fail "the server stopped with status $?"
grep -q 'qbhall: stopped' a/out || fail "no stop line"
left=$(find a/cwd a/tmp -mindepth 1)
[ -z "$left" ] || fail "qbhall left files behind: $left"
# A SQLite database is files beside --db; a PostgreSQL one has none here.
if [ "$HALL_BACKEND" = sqlite ]; then
    extra=$(ls -A a/db | grep -v -x -e hall.db -e hall.db-wal)
    [ -z "$extra" ] || fail "beside the database: $extra"
fi

# ---- Server B: the rate limit and the full queue, refused before the body is read;
# started without a browser build, which it says first, and then serves no /play/.
start_hall b --workers 0 --uploads-per-minute 3 --queue-limit 2 --web "$WORK/no-site"
head -1 "$WORK/b/out" | grep -q "no browser build in $WORK/no-site.*watching and playing in the page are off" ||
    fail "a hall without the browser build says first: $(head -1 "$WORK/b/out")"
[ "$(curl -s -o /dev/null -w '%{http_code}' "$HALL_URL/play/")" = 404 ] || fail "/play/ without a site"
api / | grep -q '/watch/' && fail "a Watch link without the browser build"
expect_status 202 ann seed1.log
queued_id=$(jq .id answer.json)
expect_status 202 ann seed7.log
expect_status 503 ann seed121.log "wait"
expect_status 429 ann seed2024.log "uploads a minute"
api "/api/replays/$queued_id" | jq -e '.status == "queued" and .score == null and .frames == null
    and .reason == null and .verified == null' >/dev/null || fail "queued: $(api "/api/replays/$queued_id")"
[ "$(api /api/scores | jq .total)" = 0 ] || fail "an unverified game is ranked"
api /api/stats | jq -e '. == {"queued": 2, "verifying": 0, "verified": 0, "rejected": 0,
    "median_verify_seconds_last_hour": null}' >/dev/null || fail "stats of a queue: $(api /api/stats)"

# ---- Server C: a game that does not end within the frame cap.
start_hall c --workers 1 --frame-cap 3000
expect_status 202 ann "$SRC/tests/hall/long_pilot.log"
wait_verdict "$(jq .id answer.json)" |
    jq -e '.status == "rejected" and .reason == "the game did not end within 3,000 frames"' \
        >/dev/null || fail "the endless game: $(api /api/replays/1)"

# ---- Server D: a verification over its time limit. The long game
# (tests/hall/long_pilot.log: the soak pilot's seed-1 game with the presses of
# its first 95,000 frames; it ends at frame 100,232, the last ten thousand at
# the 512-task ceiling) takes over a second to verify, well over the 0.1 s of
# wall clock that --verify-seconds 0.05 allows.
start_hall d --workers 1 --verify-seconds 0.05
expect_status 202 ann "$SRC/tests/hall/long_pilot.log"
wait_verdict "$(jq .id answer.json)" |
    jq -e '.status == "rejected" and .reason == "verification took longer than its limit"' \
        >/dev/null || fail "the slow game: $(api /api/replays/1)"
[ -z "$(ls -A d/tmp)" ] || fail "a killed verification left its scratch folder: $(ls -A d/tmp)"

# ---- A password on the command line is warned about and never printed;
# a database that cannot be reached stops the start with status 1.
"$HALL" --db "postgresql://hall:s3cret-pw@/hall?host=$WORK/nowhere" >nowhere.out 2>&1 &&
    fail "qbhall started without its database"
grep -q "keep it in ~/.pgpass" nowhere.out || fail "no warning of the password: $(cat nowhere.out)"
grep -q "cannot connect to PostgreSQL" nowhere.out || fail "no reason given: $(cat nowhere.out)"
! grep -q "s3cret-pw" nowhere.out || fail "the password was printed: $(cat nowhere.out)"
echo "PASS"
