# SPDX-License-Identifier: MIT
"""Pictures for the black-box scripts: screenshots of the native window held
against qbreplay's frames and against the sprite sheet itself.

  pictures.py frames SHOT.png... -- FRAME.png...
      Every screenshot must equal one of the frames pixel for pixel (red,
      green, blue); prints the frame each one matched, or fails naming the
      best match's share of equal pixels.
  pictures.py title SHOT.png SHEET.bmp
      The screenshot of the title screen shows the sheet's title picture
      (160x96 at (0, 160) of the sheet) at (104, 72 + bob) for one bob from
      -8 to 8, every pixel that is not the sheet's mask colour equal, and the
      sheet's small label (88x16 at (16, 0)) at (232, 224), on the sheet's
      first palette colour (its pixel (8, 0)), the title's clear colour.

Screenshots and the sheet are read through ImageMagick's convert, which
undoes any PNG filter or BMP depth; qbreplay's frames are read here (8-bit
RGBA, filter 0 on every row, as its writer documents)."""
import os
import struct
import subprocess
import sys
import zlib

WIDTH, HEIGHT = 320, 240


def rgb_of(path, scale_back=1):
    """The picture as width, height and its RGB bytes, read by convert."""
    args = ['convert', path]
    if scale_back > 1:
        # Every n x n block of a scaled window is one pixel: sampling keeps it.
        args += ['-sample', '%d%%' % (100 // scale_back)]
    size = subprocess.run(args + ['-format', '%w %h', 'info:'], check=True,
                          capture_output=True, text=True).stdout.split()
    data = subprocess.run(args + ['-depth', '8', 'rgb:-'], check=True,
                          capture_output=True).stdout
    return int(size[0]), int(size[1]), data


def frame_rgb(path):
    """RGB bytes of a qbreplay --image PNG."""
    data = open(path, 'rb').read()
    if data[:8] != b'\x89PNG\r\n\x1a\n':
        sys.exit('%s: not a PNG' % path)
    at, idat, width, height = 8, b'', 0, 0
    while at < len(data):
        length, kind = struct.unpack('>I4s', data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b'IHDR':
            width, height, depth, colour = struct.unpack('>IIBB', body[:10])
            if (depth, colour) != (8, 6):
                sys.exit('%s: not 8-bit RGBA' % path)
        elif kind == b'IDAT':
            idat += body
        at += 12 + length
    raw = zlib.decompress(idat)
    stride = width * 4 + 1
    out = bytearray()
    for row in range(height):
        line = raw[row * stride:(row + 1) * stride]
        if line[0] != 0:
            sys.exit('%s: row %d has filter %d' % (path, row, line[0]))
        rgba = bytearray(line[1:])
        del rgba[3::4]  # the alpha bytes
        out += rgba
    return width, height, bytes(out)


def equal_share(a, b):
    same = sum(1 for i in range(0, min(len(a), len(b)), 3) if a[i:i + 3] == b[i:i + 3])
    return same / (len(a) // 3)


def frames(args):
    split = args.index('--')
    shots, candidates = args[:split], args[split + 1:]
    scale = int(os.environ.get('SCALE_BACK', '1'))
    by_picture = {}
    for path in candidates:
        w, h, rgb = frame_rgb(path)
        by_picture.setdefault(rgb, path)
    failed = False
    for shot in shots:
        w, h, rgb = rgb_of(shot, scale)
        if (w, h) != (WIDTH, HEIGHT):
            print('%s: %dx%d, not %dx%d' % (shot, w, h, WIDTH, HEIGHT))
            failed = True
            continue
        match = by_picture.get(rgb)
        if match:
            print('%s equals %s' % (os.path.basename(shot), os.path.basename(match)))
            continue
        best = max(by_picture, key=lambda c: equal_share(rgb, c)) if by_picture else b''
        print('%s equals none of %d frames; the closest, %s, on %.1f %% of its pixels' % (
            shot, len(candidates), os.path.basename(by_picture.get(best, '-')),
            100 * equal_share(rgb, best)))
        failed = True
    return 1 if failed else 0


def title(args):
    shot, sheet = args
    scale = int(os.environ.get('SCALE_BACK', '1'))
    w, h, rgb = rgb_of(shot, scale)
    sw, sh, sheet_rgb = rgb_of(sheet)
    mask = b'\xff\x00\xff'

    def sheet_px(x, y):
        i = 3 * (y * sw + x)
        return sheet_rgb[i:i + 3]

    def shot_px(x, y):
        i = 3 * (y * w + x)
        return rgb[i:i + 3]

    def shown(sx, sy, cw, ch, dx, dy):
        differ = drawn = 0
        for y in range(ch):
            for x in range(cw):
                p = sheet_px(sx + x, sy + y)
                if p == mask:
                    continue
                drawn += 1
                if not (0 <= dx + x < w and 0 <= dy + y < h) or shot_px(dx + x, dy + y) != p:
                    differ += 1
        return differ, drawn

    if shot_px(2, 120) != sheet_px(8, 0):
        print('%s: the background is %s, not the palette\'s first colour %s' % (
            shot, tuple(shot_px(2, 120)), tuple(sheet_px(8, 0))))
        return 1
    label = shown(16, 0, 88, 16, 232, 224)
    if label[0]:
        print('%s: %d of the label\'s %d pixels differ from the sheet' % (shot, *label))
        return 1
    for bob in range(-8, 9):
        differ, drawn = shown(0, 160, 160, 96, 104, 72 + bob)
        if differ == 0 and drawn > 1000:
            print('%s shows the title picture at bob %d (%d pixels) and the label' % (
                os.path.basename(shot), bob, drawn))
            return 0
    best = min(shown(0, 160, 160, 96, 104, 72 + bob)[0] for bob in range(-8, 9))
    print('%s: the title picture is not there; at best %d of its pixels differ' % (shot, best))
    return 1


if __name__ == '__main__':
    command = sys.argv[1] if len(sys.argv) > 1 else ''
    if command == 'frames':
        sys.exit(frames(sys.argv[2:]))
    if command == 'title':
        sys.exit(title(sys.argv[2:]))
    sys.exit(__doc__)
