#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Debian packages, made by `cpack -G DEB` from this build into a private
# folder (never installed on this machine): quillowbrant_VERSION_ARCH.deb (the
# game and its tools, no server), quillowbrant-data_VERSION_all.deb (the data
# the game and the hall read) and quillowbrant-hall_VERSION_ARCH.deb (qbhall,
# its service unit, its options file as a conffile, the admin token made by
# postinst, the manual page qbhall.8, the browser build's site when built).
# `dpkg-deb -c` lists each one's files (only the hall's options file outside
# /usr), `dpkg-deb -f` their fields:
# section games, a description, Depends computed from the programs'
# libraries (Allegro's runtime among them) plus quillowbrant-data of the same
# version; lintian finds no error in any (in a release build). Unpacked with
# `dpkg-deb -x`, the game and its data start under Xvfb with a fresh HOME,
# show the title, end with status 0 on Esc and keep the high-score file in
# the user's folder.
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
# A build without the hall (QB_BUILD_HALL=OFF) makes the other two.
packages=3
[ -x "$BUILD_DIR/qbhall" ] || packages=2
[ "$(ls "$WORK"/pkg/*.deb | wc -l)" = "$packages" ] || fail "not $packages packages: $(ls "$WORK/pkg")"
arch=$(dpkg --print-architecture)

# NAME ARCH: the package's file, its name and fields checked; sets DEB and PATHS.
package() {
    local debs=("$WORK"/pkg/"$1"_*_"$2".deb)
    [ "${#debs[@]}" -eq 1 ] && [ -f "${debs[0]}" ] || fail "no single $1 package: $(ls "$WORK/pkg")"
    DEB="${debs[0]}"
    local version
    version=$(dpkg-deb -f "$DEB" Version)
    [ "$(basename "$DEB")" = "$1_${version}_$2.deb" ] || fail "named $(basename "$DEB")"
    [ "$(dpkg-deb -f "$DEB" Package)" = "$1" ] || fail "package $(dpkg-deb -f "$DEB" Package)"
    [ "$(dpkg-deb -f "$DEB" Architecture)" = "$2" ] || fail "$1: architecture $(dpkg-deb -f "$DEB" Architecture)"
    [ "$(dpkg-deb -f "$DEB" Section)" = games ] || fail "$1: section $(dpkg-deb -f "$DEB" Section)"
    [ -n "$(dpkg-deb -f "$DEB" Description)" ] || fail "$1: no description"
    PATHS="$WORK/$1.paths"
    dpkg-deb -c "$DEB" | awk '{print $6}' >"$PATHS"
    grep -qx "./usr/share/doc/$1/copyright" "$PATHS" || fail "$1 has no copyright file"
    DEPENDS=$(dpkg-deb -f "$DEB" Depends)
    VERSION=$version
}
has() { grep -qx -- "$1" "$PATHS" || fail "$(basename "$DEB") lacks $1"; }
lacks() { ! grep -q -- "$1" "$PATHS" || fail "$(basename "$DEB") holds $(grep -- "$1" "$PATHS" | head -1)"; }

package quillowbrant-data all
DATA_DEB=$DEB
has ./usr/share/games/quillowbrant/data/sprite.bmp
has ./usr/share/games/quillowbrant/data/stage.txt
outside=$(grep -v -e '^\./$' -e '^\./usr/$' -e '^\./usr/share/' "$PATHS")
[ -z "$outside" ] || fail "data outside /usr/share: $outside"
[ -z "$DEPENDS" ] || fail "the data depends on $DEPENDS"

package quillowbrant "$arch"
GAME_DEB=$DEB
for f in ./usr/games/quillowbrant ./usr/games/qbreplay ./usr/games/modrender \
    ./usr/share/applications/quillowbrant.desktop ./usr/share/man/man6/quillowbrant.6.gz; do
    has "$f"
done
lacks qbhall
lacks /data/
outside=$(grep -v -e '^\./$' -e '^\./usr/' "$PATHS")
[ -z "$outside" ] || fail "paths outside /usr: $outside"
for needed in liballegro4.4 libc6 "quillowbrant-data (= $VERSION)"; do
    case "$DEPENDS" in *"$needed"*) ;; *) fail "the game's Depends without $needed: $DEPENDS" ;; esac
done
depends=$DEPENDS

HALL_DEB=""
if [ "$packages" = 3 ]; then
    package quillowbrant-hall "$arch"
    HALL_DEB=$DEB
    for f in ./usr/games/qbhall ./usr/lib/systemd/system/quillowbrant-hall.service \
        ./etc/default/quillowbrant-hall ./usr/share/man/man8/qbhall.8.gz; do
        has "$f"
    done
    lacks /usr/games/quillowbrant
    lacks /games/quillowbrant/data/
    # The browser build's site goes with the hall when it was built; its
    # data/ holds the files the page fetches.
    site=$(sed -n 's/^QB_WEB_SITE:PATH=//p' "$BUILD_DIR/CMakeCache.txt")
    if [ -f "$site/quillowbrant.wasm" ]; then
        has ./usr/share/games/quillowbrant/web/quillowbrant.wasm
        has ./usr/share/games/quillowbrant/web/data/sprite.bmp
    else
        lacks /web/
    fi
    outside=$(grep -v -e '^\./$' -e '^\./usr/' -e '^\./etc/$' -e '^\./etc/default/' "$PATHS")
    [ -z "$outside" ] || fail "hall paths outside /usr: $outside"
    for needed in "quillowbrant-data (= $VERSION)" libsqlite3 libpq5 libicu libcpp-httplib; do
        case "$DEPENDS" in *"$needed"*) ;; *) fail "the hall's Depends without $needed: $DEPENDS" ;; esac
    done
    dpkg-deb -e "$HALL_DEB" "$WORK/control"
    [ "$(cat "$WORK/control/conffiles")" = /etc/default/quillowbrant-hall ] ||
        fail "conffiles: $(cat "$WORK/control/conffiles")"
    grep -q admin-token "$WORK/control/postinst" || fail "postinst makes no admin token"
fi

# A sanitizer build's packages (they depend on libasan) are never shipped,
# and lintian takes minutes over their programs: only a release build is judged.
: >"$WORK/lintian.txt"
case "$depends" in
*libasan*) echo "lintian skipped: a sanitizer build's packages" ;;
*)
    lintian --tag-display-limit 0 "$GAME_DEB" "$DATA_DEB" $HALL_DEB >"$WORK/lintian.txt" 2>&1
    grep '^E:' "$WORK/lintian.txt" && fail "lintian reports errors"
    ;;
esac

dpkg-deb -x "$GAME_DEB" "$WORK/x"
dpkg-deb -x "$DATA_DEB" "$WORK/x"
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
echo "PASS ($(stat -c %s "$GAME_DEB" "$DATA_DEB" $HALL_DEB | paste -sd ' ') bytes; lintian: $(grep -c '^W:' "$WORK/lintian.txt") warnings)"
