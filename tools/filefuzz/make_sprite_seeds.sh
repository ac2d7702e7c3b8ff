#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Writes the starting corpus of spritefuzz into OUT: the game's generated
# sprite sheet as it is (24 bits) and saved again at the other depths the
# header check accepts (1, 4, 8 palette bits; 16 and 32 bits), uncompressed, and a small
# 8-bit picture that the check passes but the sheet's size check refuses.
#   make_sprite_seeds.sh SHEET.bmp OUT
set -euo pipefail
sheet="$1"
out="$2"
mkdir -p "$out"
cp "$sheet" "$out/sheet24.bmp"
convert "$sheet" -compress none -colors 256 -type Palette BMP3:"$out/sheet8.bmp"
convert "$sheet" -colors 16 -type Palette BMP3:"$out/sheet4.bmp"
convert "$sheet" -monochrome BMP3:"$out/sheet1.bmp"
convert "$sheet" -define bmp:subtype=RGB555 BMP3:"$out/sheet16.bmp"
# ImageMagick marks 16-bit pixels as bit fields; as plain BI_RGB (the 5-5-5
# layout a 16-bit BMP has without masks) the check accepts them.
printf '\0\0\0\0' | dd of="$out/sheet16.bmp" bs=1 seek=30 conv=notrunc status=none
convert "$sheet" -alpha on -define bmp3:alpha=true BMP3:"$out/sheet32.bmp"
convert "$sheet" -crop 30x20+0+0 -colors 16 -type Palette BMP3:"$out/small8.bmp"
file "$out"/*.bmp
