#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Compares two renders of the same song (16-bit stereo PCM WAV files, same
rate) by their loudness envelopes, in two measures:

- dB: the level of the mono mix in each window (RMS against full scale, in
  decibels, floored at -60 dB so that silence of any depth counts alike),
  correlated (Pearson r) after shifting one envelope against the other by
  the lag, within 0.5 s either way, that gives the best r. Level in dB
  follows loudness as heard, and the lag search forgives a render that starts
  a few milliseconds later.
- linear: the RMS level of the mono mix in each window, correlated without
  a lag. Loud passages dominate it, so a difference of overall gain (an
  automatic gain control at work) weighs more than in the dB measure.

Both use 50 ms windows unless WINDOW_MS says otherwise, over the length the
two files share. A correlation near 1 means the two players put the same
notes at the same times at the same levels; it is blind to small
differences of pitch or timbre. Used to hold modrender's output against
openmpt123 and xmp (bench/modbench.sh runs it for every module).

    python3 bench/modcompare.py A.wav B.wav [WINDOW_MS]

prints one line: both lengths, the dB correlation with its lag (positive:
B is later than A), and the linear correlation.
"""
import array
import math
import operator
import struct
import sys

FLOOR_DB = -60.0
MAX_LAG_SECONDS = 0.5


def read_wav(path):
    try:
        data = open(path, "rb").read()
    except OSError as e:
        sys.exit(f"modcompare: {path}: {e.strerror}")
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        sys.exit(f"modcompare: {path} is not a WAV file")
    pos, rate, frames = 12, None, None
    while pos + 8 <= len(data):
        tag, size = data[pos:pos + 4], struct.unpack_from("<I", data, pos + 4)[0]
        body = data[pos + 8:pos + 8 + size]
        if tag == b"fmt ":
            if len(body) < 16:
                sys.exit(f"modcompare: {path} has a short format chunk")
            fmt, channels, rate = struct.unpack_from("<HHI", body, 0)
            bits = struct.unpack_from("<H", body, 14)[0]
            if fmt != 1 or channels != 2 or bits != 16 or rate == 0:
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


def window_rms(frames, window):
    """RMS of the mono mix (L + R) / 2 of each whole window, in sample units."""
    out = []
    # map() with the operator functions keeps the per-frame work in C.
    mono = list(map(operator.add, frames[0::2], frames[1::2]))
    for start in range(0, len(mono) - window + 1, window):
        chunk = mono[start:start + window]
        out.append(math.sqrt(sum(map(operator.mul, chunk, chunk)) / window) / 2)
    return out


def to_db(levels):
    return [max(FLOOR_DB, 20 * math.log10(v / 32768)) if v > 0 else FLOOR_DB for v in levels]


def pearson(a, b):
    n = min(len(a), len(b))
    if n < 2:
        return float("nan")
    a, b = a[:n], b[:n]
    ma, mb = sum(a) / n, sum(b) / n
    cov = sum((x - ma) * (y - mb) for x, y in zip(a, b))
    va = sum((x - ma) ** 2 for x in a)
    vb = sum((y - mb) ** 2 for y in b)
    return cov / math.sqrt(va * vb) if va > 0 and vb > 0 else float("nan")


def best_lag(a, b, max_lag):
    """(r, lag) maximising r of a[i] against b[i + lag] for |lag| <= max_lag."""
    best = (float("nan"), 0)
    for lag in range(-max_lag, max_lag + 1):
        r = pearson(a[max(0, -lag):], b[max(0, lag):])
        if not math.isnan(r) and (math.isnan(best[0]) or r > best[0]):
            best = (r, lag)
    return best


def compare(path_a, path_b, window_ms=50.0):
    rate_a, a = read_wav(path_a)
    rate_b, b = read_wav(path_b)
    if rate_a != rate_b:
        sys.exit("modcompare: the two files have different rates")
    window = max(1, int(rate_a * window_ms / 1000))
    rms_a, rms_b = window_rms(a, window), window_rms(b, window)
    max_lag = int(MAX_LAG_SECONDS * 1000 / window_ms)
    r_db, lag = best_lag(to_db(rms_a), to_db(rms_b), max_lag)
    return {
        "length_a": len(a) / 2 / rate_a,
        "length_b": len(b) / 2 / rate_b,
        "db": r_db,
        "lag_ms": lag * window * 1000 / rate_a,
        "linear": pearson(rms_a, rms_b),
    }


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    try:
        window_ms = float(sys.argv[3]) if len(sys.argv) == 4 else 50.0
    except ValueError:
        window_ms = 0
    if not window_ms > 0:
        sys.exit("modcompare: WINDOW_MS must be a positive number")
    c = compare(sys.argv[1], sys.argv[2], window_ms)
    print(f"length {c['length_a']:.2f}s {c['length_b']:.2f}s dB correlation {c['db']:.4f} "
          f"lag {c['lag_ms']:+.0f}ms linear correlation {c['linear']:.4f}")


if __name__ == "__main__":
    main()
