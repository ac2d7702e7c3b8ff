# SPDX-License-Identifier: MIT
# Shared by the Windows build's tests (tests/win): Wine in a prefix of the
# test's own inside WORK, quiet, with its server ended when the script ends,
# so that nothing lingers. Source it after tests/blackbox/lib/xvfb_session.sh
# (WORK, cleanup, fail); the prefix is made on the first wine call.
#
#   WIN    the Windows build's folder (build-win), the script's first argument
#   wine_run PROGRAM.exe ARGS...   runs a program and waits for it

export WINEPREFIX="$WORK/wine"
export WINEDEBUG=-all
# No Mono or Gecko: a new prefix would offer to download them.
export WINEDLLOVERRIDES="mscoree=;mshtml="
export WINEARCH=win64

wine_cleanup() {
    wineserver -k 2>/dev/null
    wineserver -w 2>/dev/null
    cleanup
}
trap wine_cleanup EXIT

wine_run() {
    wine "$@"
}

# Makes the prefix once, before a test times anything.
make_prefix() {
    wineboot -i >"$WORK/wineboot.txt" 2>&1 ||
        fail "wineboot could not make the prefix $WINEPREFIX: $(tail -3 "$WORK/wineboot.txt")"
    wineserver -w
}

# The Windows form of a path in WORK (drive Z: is the Unix root).
win_path() {
    winepath -w "$1" 2>/dev/null
}

# start_game (tests/blackbox/lib/game_window.sh) for a game under Wine, which
# may show a window of the game's name that is not the game's (a hidden
# owner window a few pixels small): the one of WINDOW_SIZE is taken.
start_wine_game() {
    (cd "${GAME_CWD:-$WORK}" && exec wine "$GAME_EXE" "$@") >"$WORK/out.txt" 2>&1 &
    GAME_PID=$!
    WINDOW=""
    local i id
    for i in $(seq 150); do
        for id in $(xdotool search --name '^quillowbrant$' 2>/dev/null); do
            if xdotool getwindowgeometry "$id" 2>/dev/null | grep -q "Geometry: $WINDOW_SIZE"; then
                WINDOW="$id"
                break 2
            fi
        done
        kill -0 "$GAME_PID" 2>/dev/null || fail "the game ended before opening its window"
        sleep 0.1
    done
    [ -n "$WINDOW" ] || fail "no $WINDOW_SIZE window named quillowbrant appeared"
    xdotool windowfocus "$WINDOW" 2>/dev/null
}
