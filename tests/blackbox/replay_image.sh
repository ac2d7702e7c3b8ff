#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# qbreplay --image N OUT.png writes the picture frame N of play showed: a
# 320x240 8-bit RGBA PNG of IHDR, IDAT and IEND alone (no colour-space
# chunk), one file for each --image of the run, each frame its own picture;
# the replay's result is the same with and without pictures; a malformed
# --image is refused. (The browser build's test compares these pictures
# with the page's, byte for byte.)
source "$(dirname "$0")/lib/qbreplay_env.sh" "$2"
cd "$WORK" || fail "no scratch folder"
plain=$("$QB" "$DATA/seed42.log" 2>/dev/null) || fail "the replay failed"
pictured=$("$QB" --image 1 first.png --image 700 play.png --image 2434 last.png \
    "$DATA/seed42.log" 2>/dev/null) || fail "the replay with pictures failed"
[ "$plain" = "$pictured" ] || fail "pictures changed the replay: '$plain' then '$pictured'"
for png in first.png play.png last.png; do
    chunks=$(python3 - "$png" <<'PY'
import struct, sys
data = open(sys.argv[1], 'rb').read()
assert data[:8] == b'\x89PNG\r\n\x1a\n', 'no PNG signature'
at, found = 8, []
while at < len(data):
    length, kind = struct.unpack('>I4s', data[at:at + 8])
    if kind == b'IHDR':
        width, height, depth, colour = struct.unpack('>IIBB', data[at + 8:at + 18])
        found.append('%dx%d/%d/%d' % (width, height, depth, colour))
    found.append(kind.decode())
    at += 12 + length
print(' '.join(found))
PY
) || fail "$png is not a PNG"
    [ "$chunks" = "320x240/8/6 IHDR IDAT IEND" ] || fail "$png: $chunks"
done
! cmp -s first.png play.png || fail "frames 1 and 700 gave the same picture"
! cmp -s play.png last.png || fail "frames 700 and 2434 gave the same picture"
"$QB" --image 1 "$DATA/seed42.log" >/dev/null 2>&1 && fail "--image without a file name was taken"
"$QB" --image x y.png "$DATA/seed42.log" >/dev/null 2>&1 && fail "--image x was taken"
"$QB" --verify --image 1 v.png "$DATA/seed42.log" >/dev/null 2>&1 && fail "--verify took --image"
[ ! -e v.png ] || fail "a refused command line wrote a picture"
echo "PASS"
