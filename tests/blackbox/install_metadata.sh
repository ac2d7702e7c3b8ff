#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What a desktop and a package manager read from the installed tree: the
# desktop entry passes desktop-file-validate, the AppStream metainfo passes
# `appstreamcli validate --no-net` (there is no network), each manual page
# renders with `man -l` without a warning, and the icons are PNG files of
# their folder's size, the same picture enlarged by whole numbers (the 256
# pixel icon, scaled down to 32 by dropping pixels, is the 32 pixel one).
# Exits 77 (skipped) when one of the checking tools is missing.
set -u
BUILD_DIR="$2"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
for tool in desktop-file-validate appstreamcli man convert; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
ROOT="$WORK/root"
DESTDIR="$ROOT" cmake --install "$BUILD_DIR" --prefix /usr >"$WORK/install.txt" 2>&1 ||
    fail "cmake --install failed: $(tail -5 "$WORK/install.txt")"
SHARE="$ROOT/usr/share"

out=$(desktop-file-validate "$SHARE/applications/quillowbrant.desktop" 2>&1) ||
    fail "desktop-file-validate: $out"
[ -z "$out" ] || fail "desktop-file-validate says: $out"
grep -q '^Categories=Game;ActionGame;$' "$SHARE/applications/quillowbrant.desktop" ||
    fail "the desktop entry's categories"
grep -q '^Icon=quillowbrant$' "$SHARE/applications/quillowbrant.desktop" || fail "the desktop entry's icon"

metainfo=$(ls "$SHARE"/metainfo/*.metainfo.xml)
out=$(appstreamcli validate --no-net "$metainfo" 2>&1) || fail "appstreamcli validate: $out"
grep -q '<screenshot' "$metainfo" || fail "the metainfo has no screenshot"

for page in man6/quillowbrant.6.gz man6/qbreplay.6.gz man1/modrender.1.gz; do
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$SHARE/man/$page" 2>&1 >"$WORK/page.txt")
    [ -z "$warnings" ] || fail "man -l $page warns: $warnings"
    [ "$(wc -l <"$WORK/page.txt")" -gt 20 ] || fail "man -l $page rendered $(wc -l <"$WORK/page.txt") lines"
done
for word in XDG_DATA_HOME LASTPLAY.log quillowbrant.sco 'EXIT STATUS' '-W' Pause Tab; do
    LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$SHARE/man/man6/quillowbrant.6.gz" 2>/dev/null | grep -q -- "$word" ||
        fail "quillowbrant(6) does not mention $word"
done

for size in 32 48 64 128 192 256 512; do
    icon="$SHARE/icons/hicolor/${size}x${size}/apps/quillowbrant.png"
    [ "$(identify -format '%m %wx%h' "$icon" 2>/dev/null)" = "PNG ${size}x${size}" ] ||
        fail "$icon is $(identify -format '%m %wx%h' "$icon" 2>&1)"
done
convert "$SHARE/icons/hicolor/256x256/apps/quillowbrant.png" -filter point -sample 32x32 \
    "$WORK/down.png" && \
    compare -metric AE "$WORK/down.png" "$SHARE/icons/hicolor/32x32/apps/quillowbrant.png" null: \
        >"$WORK/ae.txt" 2>&1 || fail "the 256 and 32 pixel icons differ: $(cat "$WORK/ae.txt")"
echo "PASS"
