#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The installed game: `DESTDIR=... cmake --install BUILD --prefix /usr` lays
# out the game, its data, the tools, the desktop entry, the icons, the
# metainfo, the manual pages and the documents. The installed game, run by a
# user whom the permissions bind (nobody, when the test runs as root) from an
# unrelated working folder with a fresh HOME on a 1920x1080 screen: started
# as the desktop entry's Exec line says (with -W0) it opens a 1280x960
# window showing the title four times enlarged; started plainly it opens its
# 320x240 title, plays a scripted game to the result screen, and Esc ends it
# with status 0; the user's folder ~/.local/share/quillowbrant (mode 0700)
# then holds quillowbrant.sco with the game's score and LASTPLAY.log. Named
# relative to the working folder, that log replays (caption, no read
# failure); a name that does not exist there starts a live game with "FAILED
# TO READ LOG!".
# Nothing is written under the install tree or into the working folder.
# Exits 77 (skipped) only when no unprivileged user can run the game here.
set -u
GAME_DIR="$1"
BUILD_DIR="$2"
source "$(dirname "$0")/lib/xvfb_session.sh"
source "$(dirname "$0")/lib/game_window.sh"
SHOTS="$BUILD_DIR/blackbox"
mkdir -p "$SHOTS"
ROOT="$WORK/root"

DESTDIR="$ROOT" cmake --install "$BUILD_DIR" --prefix /usr >"$WORK/install.txt" 2>&1 ||
    fail "cmake --install failed: $(tail -5 "$WORK/install.txt")"
for f in games/quillowbrant games/qbreplay games/modrender \
    share/games/quillowbrant/data/sprite.bmp share/games/quillowbrant/data/stage.txt \
    share/games/quillowbrant/data/stage.xm share/games/quillowbrant/data/s0.wav \
    share/applications/quillowbrant.desktop share/icons/hicolor/256x256/apps/quillowbrant.png \
    share/man/man6/quillowbrant.6.gz share/man/man6/qbreplay.6.gz share/man/man1/modrender.1.gz \
    share/doc/quillowbrant/README.md share/doc/quillowbrant/copyright; do
    [ -f "$ROOT/usr/$f" ] || fail "not installed: /usr/$f"
done
ls "$ROOT"/usr/share/metainfo/*.metainfo.xml >/dev/null 2>&1 || fail "no metainfo installed"
outside=$(cd "$ROOT" && find . -mindepth 1 -maxdepth 1 ! -name usr)
[ -z "$outside" ] || fail "installed outside /usr: $outside"
ENTRY="$ROOT/usr/share/applications/quillowbrant.desktop"
grep -q '^Exec=/usr/games/quillowbrant -W0$' "$ENTRY" ||
    fail "the desktop entry does not start /usr/games/quillowbrant -W0: $(grep '^Exec=' "$ENTRY")"
chmod -R a+rX "$ROOT"
# Folders by name and mode only: the test itself adds and removes a file
# in two of them below.
tree_state() {
    (cd "$ROOT" && { find . -type d -printf '%p %m\n'; find . ! -type d -printf '%p %y %m %s %T@\n'; } | sort)
}
before="$(tree_state)"

start_xvfb 1920x1080x24
if ! run_game_unprivileged; then
    echo "SKIP: no unprivileged user can run the game: $UNPRIVILEGED_WHY"
    exit 77
fi
# A fresh home and an unrelated working folder, both the player's own.
USERHOME="$WORK/user"
PLAYDIR="$WORK/play"
mkdir -p "$USERHOME" "$PLAYDIR"
cp "$HOME/.asoundrc" "$USERHOME/"
[ "$(id -u)" -eq 0 ] && chown -R 65534:65534 "$USERHOME" "$PLAYDIR"
export HOME="$USERHOME"
unset XDG_DATA_HOME
SAVES="$USERHOME/.local/share/quillowbrant"
GAME_CWD="$PLAYDIR"

# As the menu starts it: the entry's command line, the program taken from
# the install tree.
read -r -a exec_line <<<"$(sed -n 's/^Exec=//p' "$ENTRY")"
GAME_EXE="$ROOT${exec_line[0]}"
WINDOW_SIZE=1280x960
start_game "${exec_line[@]:1}"
sleep 2
shot "$SHOTS/installed_menu_entry.png"
# The title's menu text, four times the 1x picture's area and pixels.
[ "$(count_colour "$SHOTS/installed_menu_entry.png" 352 772 480 128 '128,128,128')" -gt 800 ] ||
    fail "no START/EXIT menu at four times the size in the menu entry's window"
press Escape
wait_for_exit 100
[ "$STATUS" -eq 0 ] || fail "exit status $STATUS after Esc in the menu entry's window"

GAME_EXE="$ROOT/usr/games/quillowbrant"
WINDOW_SIZE=320x240
start_game

sleep 2
shot "$SHOTS/installed_title.png"
expect_title_menu "$SHOTS/installed_title.png"
[ -d "$SAVES" ] || fail "the user's folder $SAVES was not made"
[ "$(stat -c %a "$SAVES")" = 700 ] || fail "the user's folder has mode $(stat -c %a "$SAVES")"

press z
play_until_file "$SAVES/LASTPLAY.log"
[ -f "$SAVES/LASTPLAY.log" ] || fail "no LASTPLAY.log in $SAVES within the time allowed"
sleep 1
shot "$SHOTS/installed_result.png"
[ "$(colours_in "$SHOTS/installed_result.png" 80 80 160 80)" -gt 4 ] || fail "no game-over picture"
press Escape
wait_for_exit 100
[ "$STATUS" -eq 0 ] || fail "exit status $STATUS after Esc"
grep -q 'FAILED TO SAVE' "$WORK/out.txt" && fail "the game could not save"

score=$(sed -n 's/^score: *\(-\{0,1\}[0-9]*\)$/\1/p' "$SAVES/LASTPLAY.log")
[ -n "$score" ] || fail "LASTPLAY.log has no score line"
[ -f "$SAVES/quillowbrant.sco" ] || fail "no quillowbrant.sco in $SAVES"
hi=$(head -1 "$SAVES/quillowbrant.sco")
[ "$(wc -l <"$SAVES/quillowbrant.sco")" -eq 8 ] && [ -n "$hi" ] && [ "$hi" -ge "$score" ] ||
    fail "high-score file starts with '$hi', the log's score is $score"

# The log, named relative to the working folder, replays: its caption
# blinks, so look a few times.
start_game ../user/.local/share/quillowbrant/LASTPLAY.log
sleep 1
caption=0
for i in $(seq 30); do
    shot "$SHOTS/installed_replay.png"
    if [ "$(count_colour "$SHOTS/installed_replay.png" 0 0 320 240 '192,192,128')" -gt 50 ]; then
        caption=1
        break
    fi
    sleep 0.1
done
grep -q 'FAILED TO READ LOG' "$WORK/out.txt" && fail "the log named from the working folder was not read"
[ "$caption" -eq 1 ] || fail "no REPLAY caption"
press Escape
wait_for_exit 100
[ "$STATUS" -eq 0 ] || fail "exit status $STATUS after Esc in the replay"

# A name found only in the program's folder or in the data folder (the
# installed game's current folder), not in the working folder: a live game.
cp "$SAVES/LASTPLAY.log" "$ROOT/usr/games/other.log"
cp "$SAVES/LASTPLAY.log" "$ROOT/usr/share/games/quillowbrant/other.log"
chmod a+r "$ROOT/usr/games/other.log" "$ROOT/usr/share/games/quillowbrant/other.log"
start_game other.log
sleep 2
grep -q 'FAILED TO READ LOG!' "$WORK/out.txt" ||
    fail "no FAILED TO READ LOG! for a name that is not in the working folder"
press Escape
wait_for_exit 100
rm "$ROOT/usr/games/other.log" "$ROOT/usr/share/games/quillowbrant/other.log"

[ "$(tree_state)" = "$before" ] ||
    fail "the install tree changed: $(diff <(echo "$before") <(tree_state))"
left=$(ls -A "$PLAYDIR")
[ -z "$left" ] || fail "the game wrote into the working folder: $left"
echo "PASS"
