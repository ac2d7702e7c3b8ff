#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Debian package, made by `cpack -G DEB` from this build into a private
# folder (the package is never installed on this machine): it is named
# quillowbrant_VERSION_ARCH.deb; `dpkg-deb -c` lists only paths under /usr,
# the game in /usr/games; `dpkg-deb -f` gives section games, a description
# and Depends computed from the programs' libraries, Allegro's runtime among
# them; lintian finds no error (in a release build). Unpacked with `dpkg-deb -x`, the game starts
# under Xvfb with a fresh HOME, shows its title, ends with status 0 on Esc and
# keeps its high-score file in the user's folder.
# Exits 77 (skipped) when dpkg-deb, dpkg-shlibdeps or lintian is missing.
set -u
BUILD_DIR="$2"
source "$(dirname "$0")/lib/xvfb_session.sh"
source "$(dirname "$0")/lib/game_window.sh"
for tool in dpkg-deb dpkg-shlibdeps lintian cpack; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
(cd "$BUILD_DIR" && cpack -G DEB -B "$WORK/pkg") >"$WORK/cpack.txt" 2>&1 ||
    fail "cpack failed: $(tail -20 "$WORK/cpack.txt")"
debs=("$WORK"/pkg/quillowbrant_*.deb)
[ "${#debs[@]}" -eq 1 ] && [ -f "${debs[0]}" ] || fail "no single package: $(ls "$WORK/pkg")"
DEB="${debs[0]}"
version=$(dpkg-deb -f "$DEB" Version)
arch=$(dpkg-deb -f "$DEB" Architecture)
[ "$(basename "$DEB")" = "quillowbrant_${version}_${arch}.deb" ] || fail "named $(basename "$DEB")"
[ "$arch" = "$(dpkg --print-architecture)" ] || fail "architecture $arch"
[ "$(dpkg-deb -f "$DEB" Package)" = quillowbrant ] || fail "package $(dpkg-deb -f "$DEB" Package)"
[ "$(dpkg-deb -f "$DEB" Section)" = games ] || fail "section $(dpkg-deb -f "$DEB" Section)"
[ -n "$(dpkg-deb -f "$DEB" Description)" ] || fail "no description"
depends=$(dpkg-deb -f "$DEB" Depends)
case "$depends" in *liballegro4.4*) ;; *) fail "Depends without Allegro's runtime: $depends" ;; esac
case "$depends" in *libc6*) ;; *) fail "Depends without libc6: $depends" ;; esac

dpkg-deb -c "$DEB" | awk '{print $6}' >"$WORK/paths.txt"
outside=$(grep -v -e '^\./$' -e '^\./usr/' "$WORK/paths.txt")
[ -z "$outside" ] || fail "paths outside /usr: $outside"
for f in ./usr/games/quillowbrant ./usr/games/qbreplay ./usr/games/modrender \
    ./usr/share/games/quillowbrant/data/sprite.bmp ./usr/share/applications/quillowbrant.desktop \
    ./usr/share/man/man6/quillowbrant.6.gz ./usr/share/doc/quillowbrant/copyright; do
    grep -qx -- "$f" "$WORK/paths.txt" || fail "the package lacks $f"
done

# A sanitizer build's package (it depends on libasan) is never shipped, and
# lintian takes minutes over its programs: only a release build is judged.
: >"$WORK/lintian.txt"
case "$depends" in
*libasan*) echo "lintian skipped: a sanitizer build's package" ;;
*)
    lintian --tag-display-limit 0 "$DEB" >"$WORK/lintian.txt" 2>&1
    grep '^E:' "$WORK/lintian.txt" && fail "lintian reports errors"
    ;;
esac

dpkg-deb -x "$DEB" "$WORK/x"
export HOME="$WORK/home"
unset XDG_DATA_HOME
start_xvfb 640x480x24
GAME_EXE="$WORK/x/usr/games/quillowbrant"
GAME_CWD="$WORK"
start_game
sleep 2
shot "$WORK/title.png"
expect_title_menu "$WORK/title.png"
press Escape
wait_for_exit 100
[ "$STATUS" -eq 0 ] || fail "exit status $STATUS after Esc"
[ -f "$HOME/.local/share/quillowbrant/quillowbrant.sco" ] || fail "no high-score file in the user's folder"
echo "PASS ($(stat -c %s "$DEB") bytes; lintian: $(grep -c '^W:' "$WORK/lintian.txt") warnings)"
