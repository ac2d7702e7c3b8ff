#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The installed hall: `DESTDIR=... cmake --install BUILD --prefix /usr` lays
# out qbhall beside the game's programs, its service unit, the unit's
# options file in /etc/default, its manual page and licence notes, and the
# browser build's site when it was built (else it says that it skipped it). `systemd-analyze verify
# --root` finds nothing to report in the unit (in a copy of the tree given
# the systemd targets and /bin/kill of this machine, as any system has
# them). The installed qbhall, started with the unit's own command line
# (its state folder, its credential, the options file's QB_HALL_OPTS, and a
# free port in place of 8080), finds the installed game data by itself (and
# the installed site: /play/ and the game's watch page, or says on its
# first line that they are off), serves a verified game, and answers the
# admin API with the token.
# Nothing is installed on this machine. Exits 77 (skipped) without
# systemd-analyze.
source "$(dirname "$0")/lib/qbreplay_env.sh" "$2"
BUILD_DIR="$(cd "$2" && pwd)"
command -v systemd-analyze >/dev/null || { echo "SKIP: systemd-analyze is missing (scripts/deps.sh)"; exit 77; }
for tool in curl jq; do command -v $tool >/dev/null || fail "$tool is missing (scripts/deps.sh)"; done
ROOT="$WORK/root"
UNIT=usr/lib/systemd/system/quillowbrant-hall.service

DESTDIR="$ROOT" cmake --install "$BUILD_DIR" --prefix /usr >"$WORK/install.txt" 2>&1 ||
    fail "cmake --install failed: $(tail -5 "$WORK/install.txt")"
for f in usr/games/qbhall "$UNIT" etc/default/quillowbrant-hall usr/share/man/man8/qbhall.8.gz \
    usr/share/doc/quillowbrant-hall/copyright usr/share/games/quillowbrant/data/stage.txt; do
    [ -f "$ROOT/$f" ] || fail "not installed: /$f"
done
# The browser build's site goes with the hall when it was built.
site=$(sed -n 's/^QB_WEB_SITE:PATH=//p' "$BUILD_DIR/CMakeCache.txt")
if [ -f "$site/quillowbrant.wasm" ]; then
    diff -r "$site" "$ROOT/usr/share/games/quillowbrant/web" >/dev/null ||
        fail "the installed site differs from $site"
else
    grep -q "Skipping the browser build's site" "$WORK/install.txt" ||
        fail "the install says nothing of the missing browser site"
fi
grep -qx 'ExecStart=/usr/games/qbhall .*' "$ROOT/$UNIT" || fail "ExecStart: $(grep ExecStart "$ROOT/$UNIT")"
grep -qx 'EnvironmentFile=-/etc/default/quillowbrant-hall' "$ROOT/$UNIT" || fail "no options file"
grep -qx 'LoadCredential=admin-token:/etc/quillowbrant-hall/admin-token' "$ROOT/$UNIT" ||
    fail "no credential"
for setting in DynamicUser=yes StateDirectory=quillowbrant-hall Restart=on-failure \
    ProtectSystem=strict ProtectHome=yes PrivateTmp=yes NoNewPrivileges=yes \
    'RestrictAddressFamilies=AF_INET AF_INET6 AF_UNIX' SystemCallFilter=@system-service \
    MemoryDenyWriteExecute=yes; do
    grep -qx "$setting" "$ROOT/$UNIT" || fail "the unit lacks $setting"
done

# The unit as systemd reads it, in a copy of the tree with the targets every
# unit depends on by default.
cp -a "$ROOT" "$WORK/sysroot"
mkdir -p "$WORK/sysroot/bin"
cp /bin/kill "$WORK/sysroot/bin/"
for target in sysinit basic shutdown network multi-user; do
    cp "/usr/lib/systemd/system/$target.target" "$WORK/sysroot/usr/lib/systemd/system/"
done
verdict=$(systemd-analyze verify --man=no --root="$WORK/sysroot" quillowbrant-hall.service 2>&1) ||
    fail "systemd-analyze verify: $verdict"
[ -z "$verdict" ] || fail "systemd-analyze verify: $verdict"

# The unit's command line, with systemd's variables set as it would.
mkdir -p "$WORK/state" "$WORK/credentials" "$WORK/tmp"
echo 4f0e2d6c8a1b3957e6d4c2b0a8f61e3d >"$WORK/credentials/admin-token"
chmod 400 "$WORK/credentials/admin-token"
STATE_DIRECTORY="$WORK/state"
CREDENTIALS_DIRECTORY="$WORK/credentials"
source "$ROOT/etc/default/quillowbrant-hall"
command=$(sed -n 's/^ExecStart=//p' "$ROOT/$UNIT")
command=${command//'${STATE_DIRECTORY}'/$STATE_DIRECTORY}
command=${command//'${CREDENTIALS_DIRECTORY}'/$CREDENTIALS_DIRECTORY}
command=${command//'$QB_HALL_OPTS'/$QB_HALL_OPTS}
read -r -a argv <<<"$command"
argv[0]="$ROOT${argv[0]}"
(cd / && TMPDIR="$WORK/tmp" exec "${argv[@]}" --listen 127.0.0.1:0 >"$WORK/out" 2>"$WORK/err") &
PID=$!
trap 'kill "$PID" 2>/dev/null; wait "$PID" 2>/dev/null; rm -rf "$WORK"' EXIT
for i in $(seq 100); do grep -q 'serving on' "$WORK/out" && break; sleep 0.1; done
URL=$(grep -o 'http://127\.0\.0\.1:[0-9]*' "$WORK/out") ||
    fail "the installed qbhall does not serve: $(cat "$WORK/out" "$WORK/err")"
code=$(curl -s -o "$WORK/answer.json" -w '%{http_code}' --form-string name=installed \
    -F "log=@$DATA/seed42.log;filename=LASTPLAY.log" "$URL/api/replays")
[ "$code" = 202 ] || fail "upload: $code $(cat "$WORK/answer.json")"
id=$(jq .id "$WORK/answer.json")
for i in $(seq 600); do
    state=$(curl -s "$URL/api/replays/$id" | jq -r .status)
    [ "$state" = verified ] || [ "$state" = rejected ] && break
    sleep 0.1
done
curl -s "$URL/api/replays/$id" | jq -e '.status == "verified" and .score == 800' >/dev/null ||
    fail "the installed hall's verdict: $(curl -s "$URL/api/replays/$id") $(cat "$WORK/err")"
[ -f "$WORK/state/hall.db" ] || fail "no database in the state folder"
if [ -f "$site/quillowbrant.wasm" ]; then
    for path in /play/ "/watch/$id"; do
        code=$(curl -s -o /dev/null -w '%{http_code}' "$URL$path")
        [ "$code" = 200 ] || fail "the installed hall answers $path with $code: $(head -1 "$WORK/out")"
    done
else
    head -1 "$WORK/out" | grep -q "watching and playing in the page are off" ||
        fail "the installed hall without a site says first: $(head -1 "$WORK/out")"
fi
"$ROOT/usr/games/qbhall" admin --url "$URL" --admin-token-file "$WORK/credentials/admin-token" \
    list >"$WORK/list.txt" || fail "admin list: $(cat "$WORK/list.txt")"
echo "PASS"
