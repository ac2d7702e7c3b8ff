#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes effects.mod: a small 4-channel M.K. module of our own that plays,
one section after another, the commands where a ProTracker-style player is
easiest to get wrong: tone portamento between samples with finetunes, E9x
retrigger (with and without a note, E90), EEx pattern delay (with fine
slides and a retrigger inside the delayed row), EAx/EBx fine volume slides,
Cxx and Axy. bench/modbench.sh compares it with openmpt123 and xmp beside
the packaged modules; the samples are quiet enough that the mix never
clips, so the comparison sees playback rather than gain.

    python3 tests/sound/modplayer/compare/make_effects_mod.py [OUTPUT]

Without OUTPUT it rewrites effects.mod beside this script. The output is
the same on every run.
"""
import math
import os
import struct
import sys

CHANNELS = 4
ROWS = 64

# ProTracker periods at finetune 0, octaves 1..3 (C-1 is 856).
PERIODS = [856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
           428, 404, 381, 360, 340, 320, 302, 285, 269, 254, 240, 226,
           214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113]
NAMES = ["C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"]


def period(note):
    """Period of a note name such as "C-2" (octaves 1..3)."""
    return PERIODS[NAMES.index(note[:2]) + 12 * (int(note[2]) - 1)]


def tone_frames(length, amplitude, decay):
    """A 32-frame cycle (a sine with a little of its octave) that decays
    exponentially over `length` frames; decay 0 keeps it steady."""
    out = []
    for i in range(length):
        phase = 2 * math.pi * i / 32
        v = math.sin(phase) * 0.8 + math.sin(2 * phase) * 0.2
        out.append(int(round(amplitude * v * math.exp(-decay * i))))
    return out


# name, frames, finetune nibble, volume, loop start and length in frames.
LOOP = tone_frames(32, 50, 0)
PLUCK = tone_frames(6000, 56, 1 / 1500)
SAMPLES = [
    ("loop ft0", LOOP, 0x0, 64, 0, 32),
    ("loop ft+5", LOOP, 0x5, 64, 0, 32),
    ("loop ft-3", LOOP, 0xD, 64, 0, 32),
    ("pluck ft0", PLUCK, 0x0, 64, 0, 0),
    ("pluck ft+7", PLUCK, 0x7, 64, 0, 0),
    ("pluck ft-8", PLUCK, 0x8, 48, 0, 0),
]


def cell(note=None, sample=0, effect=0, param=0):
    p = period(note) if note else 0
    return bytes([(sample & 0xF0) | (p >> 8), p & 0xFF, ((sample & 15) << 4) | effect, param])


def pattern(rows):
    """rows: {row: {channel: cell bytes}}."""
    data = bytearray()
    for r in range(ROWS):
        for c in range(CHANNELS):
            data += rows.get(r, {}).get(c, bytes(4))
    return bytes(data)


def fx(code):
    """"A04" style effect text to (effect, param)."""
    return int(code[0], 16), int(code[1:], 16)


def section(events):
    """events: list of (row, channel, note, sample, "Exy" or "")."""
    rows = {}
    for row, ch, note, smp, code in events:
        effect, param = fx(code) if code else (0, 0)
        rows.setdefault(row, {})[ch] = cell(note, smp, effect, param)
    return pattern(rows)


# Tone portamento: plucks slide between notes of samples with different
# finetunes (a slower pluck rings longer, so the pitch shows in the level
# too); a looped tone glides on the other side.
TONE_PORTA = section([
    (0, 0, "C-2", 5, ""), (4, 0, "G-2", 0, "308"), (12, 0, "C-2", 0, "310"),
    (16, 0, "E-2", 5, "320"), (20, 0, "C-3", 0, "300"), (28, 0, "C-2", 6, ""),
    (32, 0, "A-2", 6, "304"), (40, 0, "D-2", 5, "308"), (48, 0, "G-1", 4, "303"),
    (56, 0, None, 0, "310"),
    (0, 1, "C-2", 2, "C20"), (8, 1, "G-2", 0, "306"), (16, 1, "D-2", 3, "310"),
    (24, 1, "A-2", 0, "302"), (32, 1, "C-2", 2, "340"), (40, 1, "F-2", 0, "300"),
    (48, 1, None, 0, "C00"),
])

# Retrigger: every 3 ticks on a note, every 2 ticks without a note, E90, a
# retrigger after a slide, and E9x longer than the row.
RETRIGGER = section([
    (0, 2, "C-2", 4, "E93"), (4, 2, None, 0, "E92"), (8, 2, "E-2", 4, "E90"),
    (12, 2, "G-2", 5, ""), (13, 2, None, 0, "E91"), (16, 2, "C-2", 4, "C10"),
    (17, 2, None, 0, "E94"), (20, 2, None, 0, "E99"), (24, 2, "D-2", 6, "E92"),
    (28, 2, None, 5, "E93"), (32, 2, "C-3", 4, "F03"), (33, 2, None, 0, "E92"),
    (36, 2, None, 0, "F06"), (40, 2, "A-1", 4, "E95"),
])

# Pattern delay: a delayed row holding a fine slide, a volume slide, a
# retrigger and a note; the other channel keeps a tone running through it.
PATTERN_DELAY = section([
    (0, 3, "C-2", 1, "C30"), (2, 0, None, 0, "EE2"), (2, 3, None, 0, "EA4"),
    (6, 0, None, 0, "EE1"), (6, 3, None, 0, "EB8"), (10, 0, None, 0, "EE3"),
    (10, 3, None, 0, "A02"), (14, 0, "G-2", 4, "EE2"), (18, 3, None, 0, "A20"),
    (18, 0, None, 0, "EE1"), (22, 2, "C-2", 4, "E93"), (22, 0, None, 0, "EE2"),
    (26, 3, "C-2", 1, "C08"), (30, 3, None, 0, "EE4"), (30, 0, None, 0, "EA8"),
    (34, 3, None, 0, "E91"), (34, 0, None, 0, "EE1"),
])

# Fine volume slides, set volume and volume slides, on a looped tone so that
# only the volume moves.
VOLUME = section([
    (0, 1, "C-2", 1, "C10"), (2, 1, None, 0, "EA4"), (3, 1, None, 0, "EA4"),
    (4, 1, None, 0, "EA8"), (6, 1, None, 0, "EB2"), (7, 1, None, 0, "EB0"),
    (8, 1, None, 0, "EBF"), (10, 1, None, 0, "C40"), (12, 1, None, 0, "A01"),
    (13, 1, None, 0, "A00"), (14, 1, None, 0, "A04"), (18, 1, None, 0, "A30"),
    (22, 1, None, 0, "A42"), (24, 1, None, 0, "C50"), (26, 1, None, 0, "A0F"),
    (28, 1, None, 1, ""), (30, 1, None, 0, "C00"), (32, 1, None, 0, "A08"),
    (34, 1, None, 0, "A80"), (38, 1, "C-2", 2, "A02"), (44, 1, None, 0, "EA1"),
    (46, 1, None, 0, "A10"), (52, 1, None, 0, "C20"), (54, 1, None, 0, "EB4"),
    (56, 1, None, 0, "A01"),
])

PATTERNS = [TONE_PORTA, RETRIGGER, PATTERN_DELAY, VOLUME]


def build():
    out = bytearray(b"qb effects test".ljust(20, b"\0"))
    for i in range(31):
        if i < len(SAMPLES):
            name, frames, finetune, volume, loop_start, loop_length = SAMPLES[i]
            words = len(frames) // 2
            loop = (loop_start // 2, loop_length // 2) if loop_length else (0, 1)
            out += name.encode().ljust(22, b"\0")
            out += struct.pack(">HBBHH", words, finetune, volume, *loop)
        else:
            out += bytes(22) + struct.pack(">HBBHH", 0, 0, 0, 0, 1)
    orders = list(range(len(PATTERNS)))
    out += bytes([len(orders), 127]) + bytes(orders).ljust(128, b"\0") + b"M.K."
    for p in PATTERNS:
        out += p
    for _, frames, *_ in SAMPLES:
        out += bytes(v & 0xFF for v in frames[:len(frames) // 2 * 2])
    return bytes(out)


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "effects.mod")
    with open(path, "wb") as f:
        f.write(build())


if __name__ == "__main__":
    main()
