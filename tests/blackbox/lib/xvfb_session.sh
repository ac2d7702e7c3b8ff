# SPDX-License-Identifier: MIT
# Shared by the black-box scripts: a private Xvfb screen, a temporary HOME
# whose ALSA default device writes to a file (so the game has a sound device),
# and a cleanup that ends everything the script started.
#
#   source lib/xvfb_session.sh
#   start_xvfb 640x480x24      # sets DISPLAY and XVFB_PID; WORK is a temp folder
#   ... GAME_PID=$!            # set GAME_PID for a game started in background
# On exit the game and Xvfb are ended by their ids and WORK is removed.

WORK="$(mktemp -d)"
XVFB_PID=""
GAME_PID=""

cleanup() {
    if [ -n "$GAME_PID" ] && kill -0 "$GAME_PID" 2>/dev/null; then
        kill "$GAME_PID" 2>/dev/null
        sleep 0.5
        kill -9 "$GAME_PID" 2>/dev/null
    fi
    if [ -n "$XVFB_PID" ]; then
        kill "$XVFB_PID" 2>/dev/null
        wait "$XVFB_PID" 2>/dev/null
    fi
    # A script may have made parts of WORK read-only.
    chmod -R u+w "$WORK" 2>/dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*"
    [ -f "$WORK/out.txt" ] && { echo "--- game output"; cat "$WORK/out.txt"; }
    exit 1
}

# Starts Xvfb with the given screen geometry (WIDTHxHEIGHTxDEPTH) on a
# display number it finds free itself (-displayfd), so that scripts running
# side by side never race for the same number, and waits until it answers.
# -noreset keeps the server up when its last client leaves: a script that
# starts the game a second time would otherwise meet a server mid-reset.
start_xvfb() {
    Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp -noreset 3>"$WORK/display" >"$WORK/xvfb.log" 2>&1 &
    XVFB_PID=$!
    local i
    for i in $(seq 100); do
        if [ -s "$WORK/display" ]; then
            export DISPLAY=":$(head -1 "$WORK/display")"
            xdpyinfo >/dev/null 2>&1 && return 0
        fi
        kill -0 "$XVFB_PID" 2>/dev/null || break
        sleep 0.1
    done
    XVFB_PID=""
    fail "no Xvfb display could be started: $(cat "$WORK/xvfb.log")"
}

mkdir -p "$WORK/home"
printf 'pcm.!default { type file; slave.pcm "null"; file "%s/sound.raw"; format "raw" }\n' \
    "$WORK" >"$WORK/home/.asoundrc"
export HOME="$WORK/home"
