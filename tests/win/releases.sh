#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The two releases under Wine. The zip holds the three programs, data/,
# allegro.cfg, README.txt and LICENSE.txt in one folder; the programs import
# no DLL but Windows' own; unpacked into a folder whose name has a space,
# its qbreplay.exe finds the data beside it.
# The installer, run with /S in the test's own prefix, installs silently for
# the user: the programs in bin\, the data, the uninstaller and a Start-menu
# entry that starts the game with -W0. The installed game, started from
# elsewhere, opens its title, plays a live game with scripted keys to its
# end and keeps LASTPLAY.log and its high-score file in
# %APPDATA%\quillowbrant, writing nothing into its own folder, and a log
# named relative to where it starts replays; the uninstaller, also silent,
# removes the program, its folder and the entry and leaves the player's
# files as they were.
#   releases.sh BUILD_WIN BUILD
set -u
WIN="$(cd "$1" && pwd)"
HERE="$(cd "$(dirname "$0")" && pwd)"
source "$HERE/../blackbox/lib/xvfb_session.sh"
source "$HERE/../blackbox/lib/game_window.sh"
source "$HERE/lib/wine_env.sh"
start_xvfb 640x480x24
make_prefix

zip=$(ls "$WIN"/quillowbrant-*-win64.zip 2>/dev/null | head -1)
setup=$(ls "$WIN"/quillowbrant-*-setup.exe 2>/dev/null | head -1)
[ -f "$zip" ] && [ -f "$setup" ] || fail "no zip or installer in $WIN"
version=$(basename "$zip" -win64.zip)
mkdir -p "$WORK/un zipped"
(cd "$WORK/un zipped" && cmake -E tar xf "$zip") || fail "the zip does not unpack"
top="$WORK/un zipped/$version"
for f in quillowbrant.exe qbreplay.exe modrender.exe allegro.cfg README.txt LICENSE.txt \
    data/sprite.bmp data/stage.txt data/stage.xm; do
    [ -f "$top/$f" ] || fail "not in the zip: $version/$f"
done
# Linked statically: nothing but Windows' own DLLs is imported.
for exe in quillowbrant.exe qbreplay.exe modrender.exe; do
    foreign=$(x86_64-w64-mingw32-objdump -p "$top/$exe" | sed -n 's/^\s*DLL Name: //p' | tr 'a-z' 'A-Z' |
        grep -vx -e KERNEL32.DLL -e USER32.DLL -e GDI32.DLL -e OLE32.DLL -e MSVCRT.DLL -e WINMM.DLL \
            -e DDRAW.DLL -e DSOUND.DLL -e DINPUT.DLL)
    [ -z "$foreign" ] || fail "$exe needs $foreign"
done
out=$(wine_run "$top/qbreplay.exe" "$(win_path "$HERE/../tools/replay/seed42.log")" 2>/dev/null | tr -d '\r')
case "$out" in "replayed score=800 "*) ;; *) fail "the unzipped qbreplay.exe printed '$out'" ;; esac

wine_run "$setup" /S >"$WORK/setup.txt" 2>&1 || fail "the silent install failed: $(tail -3 "$WORK/setup.txt")"
wineserver -w
appdata=$(winepath -u "$(wine_run cmd /c echo %APPDATA% 2>/dev/null | tr -d '\r')")
local_appdata=$(winepath -u "$(wine_run cmd /c echo %LOCALAPPDATA% 2>/dev/null | tr -d '\r')")
inst="${local_appdata%/}/Programs/quillowbrant"
for f in bin/quillowbrant.exe bin/qbreplay.exe bin/modrender.exe bin/allegro.cfg uninstall.exe \
    README.txt LICENSE.txt data/sprite.bmp data/stage.xm; do
    [ -f "$inst/$f" ] || fail "not installed: $inst/$f"
done
entry="${appdata%/}/Microsoft/Windows/Start Menu/Programs/quillowbrant.lnk"
[ -f "$entry" ] || fail "no Start-menu entry"
strings -n 3 -el "$entry" | grep -qx -- '-W0' || fail "the Start-menu entry does not pass -W0"
installed_state() { (cd "$inst" && find . -printf '%p %s %T@\n' | sort); }
before=$(installed_state)

saves="${appdata%/}/quillowbrant"
mkdir -p "$WORK/elsewhere"
GAME_CWD="$WORK/elsewhere"
GAME_EXE="$inst/bin/quillowbrant.exe"
start_wine_game
sleep 1.5
shot "$WORK/installed_title.png"
expect_title_menu "$WORK/installed_title.png"
press z
play_until_file "$saves/LASTPLAY.log"
[ -f "$saves/LASTPLAY.log" ] || fail "the installed game kept no LASTPLAY.log in %APPDATA%"
sleep 0.5
press Escape
wait_for_exit 150
[ "$STATUS" -eq 0 ] || fail "exit status $STATUS after Esc"
score=$(sed -n 's/^score: *\(-\{0,1\}[0-9]*\)$/\1/p' "$saves/LASTPLAY.log" | tr -d '\r')
hi=$(head -1 "$saves/quillowbrant.sco" 2>/dev/null)
[ -n "$score" ] && [ -n "$hi" ] && [ "$hi" -ge "$score" ] ||
    fail "%APPDATA%\\quillowbrant: score '$score' in the log, '$hi' atop the table"
[ "$(installed_state)" = "$before" ] || fail "the installed game wrote into its folder"
[ -z "$(ls -A "$WORK/elsewhere")" ] || fail "the game wrote into the folder it started in"
kept=$(cd "$saves" && md5sum LASTPLAY.log quillowbrant.sco)

# A log named relative to the folder the installed game starts in replays
# (its caption shows, nothing fails to read).
cp "$saves/LASTPLAY.log" "$WORK/elsewhere/mine.log"
start_wine_game mine.log
sleep 1
caption=0
for i in 1 2 3 4 5 6 7 8; do
    shot "$WORK/replay.png"
    caption=$(count_colour "$WORK/replay.png" 8 80 120 30 '192,192,128')
    [ "$caption" -gt 30 ] && break
    sleep 0.15
done
[ "$caption" -gt 30 ] || fail "no replay caption for mine.log"
grep -q 'FAILED' "$WORK/out.txt" && fail "the replay failed: $(grep FAILED "$WORK/out.txt")"
press Escape
wait_for_exit 150

wine_run "$inst/uninstall.exe" /S >"$WORK/uninstall.txt" 2>&1 || fail "the uninstaller failed"
# The uninstaller runs from a copy of itself in the temporary folder.
wineserver -w
[ ! -e "$inst" ] || fail "left after uninstalling: $(cd "$inst" && find . | head -5)"
[ ! -e "$entry" ] || fail "the Start-menu entry was left"
[ "$(cd "$saves" && md5sum LASTPLAY.log quillowbrant.sco)" = "$kept" ] ||
    fail "the uninstaller changed the player's files"
echo "PASS"
