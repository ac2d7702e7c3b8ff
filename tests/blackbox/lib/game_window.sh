# SPDX-License-Identifier: MIT
# Shared by the black-box scripts that play the game: a private copy of the
# game folder (so LASTPLAY.log and the high-score file land in WORK), finding
# its window, sending keys, screenshots and colour counts. Source it after
# lib/xvfb_session.sh.

# Copies the built game and its data into WORK/game.
copy_game() {
    mkdir -p "$WORK/game"
    cp "$1/quillowbrant" "$WORK/game/"
    cp -r "$1/data" "$WORK/game/"
}

# Command words put before the game by start_game; set by run_game_unprivileged.
GAME_RUNNER=()

# Makes start_game run the game as a user that file permissions bind: as
# root (whom they do not bind) the game runs as uid/gid 65534 (nobody) with
# no supplementary groups, and WORK, the X display and the sound file are
# made usable by it; any other user runs the game as itself. Returns 1, with
# the reason in UNPRIVILEGED_WHY, when no such user can run it here.
run_game_unprivileged() {
    GAME_RUNNER=()
    UNPRIVILEGED_WHY=""
    [ "$(id -u)" -eq 0 ] || return 0
    local runner=(setpriv --reuid=65534 --regid=65534 --clear-groups)
    if ! "${runner[@]}" true 2>/dev/null; then
        UNPRIVILEGED_WHY="setpriv cannot switch to uid 65534 here"
        return 1
    fi
    # The game's folder lies in WORK; HOME (the ALSA file device) too.
    chmod 711 "$WORK"
    chmod -R a+rX "$WORK/home"
    : >"$WORK/sound.raw"
    chown 65534:65534 "$WORK/sound.raw"
    if ! "${runner[@]}" xdpyinfo >/dev/null 2>&1; then
        xhost +si:localuser:"$(id -nu 65534)" >/dev/null 2>&1
        if ! "${runner[@]}" xdpyinfo >/dev/null 2>&1; then
            UNPRIVILEGED_WHY="uid 65534 cannot open the X display $DISPLAY"
            return 1
        fi
    fi
    GAME_RUNNER=("${runner[@]}")
}

# Window size start_game waits for; a script that scales the window sets it.
WINDOW_SIZE=320x240

# Starts WORK/game/quillowbrant (or GAME_EXE) in WORK (or GAME_CWD) with the
# given arguments, output to WORK/out.txt, and waits for its window of
# WINDOW_SIZE; sets GAME_PID and WINDOW.
start_game() {
    (cd "${GAME_CWD:-$WORK}" && exec "${GAME_RUNNER[@]}" "${GAME_EXE:-$WORK/game/quillowbrant}" "$@") \
        >"$WORK/out.txt" 2>&1 &
    GAME_PID=$!
    WINDOW=""
    local i
    for i in $(seq 100); do
        WINDOW="$(xdotool search --name '^quillowbrant$' 2>/dev/null | head -1)"
        [ -n "$WINDOW" ] && break
        kill -0 "$GAME_PID" 2>/dev/null || fail "the game ended before opening its window"
        sleep 0.1
    done
    [ -n "$WINDOW" ] || fail "no window named quillowbrant appeared"
    # The window may be mapped before it takes its final size.
    local geometry=""
    for i in $(seq 50); do
        geometry="$(xdotool getwindowgeometry "$WINDOW" 2>/dev/null)"
        echo "$geometry" | grep -q "Geometry: $WINDOW_SIZE" && break
        sleep 0.1
    done
    echo "$geometry" | grep -q "Geometry: $WINDOW_SIZE" || fail "window is not $WINDOW_SIZE: $geometry"
    xdotool windowfocus "$WINDOW" 2>/dev/null
}

# Buttons are read once a frame: a key is held for a few frames.
press() {
    xdotool windowfocus "$WINDOW" 2>/dev/null
    xdotool keydown "$1"
    sleep 0.15
    xdotool keyup "$1"
    sleep 0.1
}

# Presses random keys, each for a moment, until the given file exists (the
# game saved its log) or 1800 presses have gone by; fails if the game ends.
play_until_file() {
    local keys=(Left Right Up Down z x c) i k
    for i in $(seq 1800); do
        [ -f "$1" ] && break
        kill -0 "$GAME_PID" 2>/dev/null || fail "the game ended during play"
        k=${keys[$((RANDOM % 7))]}
        xdotool keydown "$k"
        sleep 0.$((RANDOM % 3 + 1))
        xdotool keyup "$k"
    done
    for k in "${keys[@]}"; do xdotool keyup "$k"; done
}

# Fails unless the screenshot in the given PNG shows the title's START/EXIT
# menu (its grey text).
expect_title_menu() {
    [ "$(count_colour "$1" 88 193 120 32 '128,128,128')" -gt 50 ] || fail "no START/EXIT menu"
}

# Screenshot of the game window into the given PNG file.
shot() {
    import -window "$WINDOW" "$1" 2>/dev/null || fail "no screenshot of the window"
}

# Number of pixels of colour R,G,B in the W x H area at X,Y of a PNG. Read
# from the area's colour histogram, many times faster than a pixel listing,
# so that a script can look at every screenshot while the game runs.
count_colour() {
    local file="$1" x="$2" y="$3" w="$4" h="$5" rgb="$6"
    convert "$file" -crop "${w}x${h}+${x}+${y}" +repage -depth 8 -format %c histogram:info:- 2>/dev/null |
        awk -v colour="($rgb)" '$2 == colour { n += $1 } END { print n + 0 }'
}

# Number of distinct colours in the W x H area at X,Y of a PNG.
colours_in() {
    convert "$1" -crop "${4}x${5}+${2}+${3}" +repage -format '%k' info: 2>/dev/null
}

# Bytes of the recorded sound that are not zero: the device heard something.
loud_bytes() {
    [ -f "$WORK/sound.raw" ] || { echo 0; return; }
    tail -c +"$((${1:-0} + 1))" "$WORK/sound.raw" | tr -d '\000' | wc -c
}

sound_size() {
    [ -f "$WORK/sound.raw" ] && stat -c %s "$WORK/sound.raw" || echo 0
}

# Waits for the game to end by itself; sets STATUS.
wait_for_exit() {
    local i
    for i in $(seq "${1:-100}"); do
        kill -0 "$GAME_PID" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$GAME_PID" 2>/dev/null && fail "the game did not end"
    wait "$GAME_PID"
    STATUS=$?
    GAME_PID=""
}
