#!/usr/bin/env python3
"""Compares two renders of the same song (16-bit stereo PCM WAV files, same
rate): their lengths and the correlation of their loudness envelopes, the
RMS level of each 50 ms window of the mono mix over the length they share.
A correlation near 1 means the two players put the same notes at the same
times at the same levels; it is blind to small differences of pitch or
timbre. Used to hold modrender's output against openmpt123 and xmp.

    python3 bench/modcompare.py A.wav B.wav [WINDOW_MS]
"""
import array
import math
import struct
import sys


def read_wav(path):
    data = open(path, "rb").read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        sys.exit(f"modcompare: {path} is not a WAV file")
    pos, rate, frames = 12, None, None
    while pos + 8 <= len(data):
        tag, size = data[pos:pos + 4], struct.unpack_from("<I", data, pos + 4)[0]
        body = data[pos + 8:pos + 8 + size]
        if tag == b"fmt ":
            fmt, channels, rate = struct.unpack_from("<HHI", body, 0)
            bits = struct.unpack_from("<H", body, 14)[0]
            if fmt != 1 or channels != 2 or bits != 16:
                sys.exit(f"modcompare: {path} is not 16-bit stereo PCM")
        elif tag == b"data":
            frames = array.array("h")
            frames.frombytes(body[:len(body) // 4 * 4])
            if sys.byteorder != "little":
                frames.byteswap()
            break
        pos += 8 + size + (size & 1)
    if rate is None or frames is None:
        sys.exit(f"modcompare: {path} has no format or data")
    return rate, frames


def envelope(frames, window):
    out = []
    for start in range(0, len(frames) // 2 - window + 1, window):
        chunk = frames[2 * start:2 * (start + window)]
        total = 0
        for i in range(0, len(chunk), 2):
            m = chunk[i] + chunk[i + 1]
            total += m * m
        out.append(math.sqrt(total / window) / 2)
    return out


def correlation(a, b):
    n = min(len(a), len(b))
    if n < 2:
        return float("nan")
    a, b = a[:n], b[:n]
    ma, mb = sum(a) / n, sum(b) / n
    cov = sum((x - ma) * (y - mb) for x, y in zip(a, b))
    va = sum((x - ma) ** 2 for x in a)
    vb = sum((y - mb) ** 2 for y in b)
    return cov / math.sqrt(va * vb) if va > 0 and vb > 0 else float("nan")


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    window_ms = float(sys.argv[3]) if len(sys.argv) == 4 else 50.0
    rate_a, a = read_wav(sys.argv[1])
    rate_b, b = read_wav(sys.argv[2])
    if rate_a != rate_b:
        sys.exit("modcompare: the two files have different rates")
    window = max(1, int(rate_a * window_ms / 1000))
    r = correlation(envelope(a, window), envelope(b, window))
    print(f"length {len(a) / 2 / rate_a:.2f}s {len(b) / 2 / rate_b:.2f}s envelope correlation {r:.4f}")


if __name__ == "__main__":
    main()
