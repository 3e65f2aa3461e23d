#!/usr/bin/env python3
"""Writes examples/demo.mid, Tonkel's demo tune ("Five Rooms"), about 30 s long.

Five short sections, each on another sound chosen with a program change
(sounds 0, 3, 5, 7 and 12). They alternate single-note steps (note-ons more
than 100 ms apart, each one silencing the notes before it when Limit Voices is
on) with rolled chords (three or four notes within 100 ms, so a fourth note
cuts the oldest one). Only notes 59 to 79 are used.

Standard library only; the output is the same byte for byte on every run.
Usage: make_demo.py [output path]   (default: demo.mid beside this script)
"""

import os
import struct
import sys

TICKS_PER_QUARTER = 480
TEMPO_US_PER_QUARTER = 500000  # 120 bpm: a quarter note is 0.5 s
EIGHTH = TICKS_PER_QUARTER // 2
SIXTEENTH = TICKS_PER_QUARTER // 4
BAR = TICKS_PER_QUARTER * 4
ROLL = 16  # ticks between the notes of a rolled chord, about 17 ms
CHANNEL = 0  # MIDI channel 1

LOWEST_NOTE, HIGHEST_NOTE = 59, 79


class Score:
    def __init__(self):
        self.events = []  # (tick, order, bytes)

    def program(self, tick, number):
        self.events.append((tick, 0, bytes([0xC0 | CHANNEL, number])))

    def note(self, tick, note, length, velocity=100):
        assert LOWEST_NOTE <= note <= HIGHEST_NOTE, note
        self.events.append((tick, 2, bytes([0x90 | CHANNEL, note, velocity])))
        self.events.append((tick + length, 1, bytes([0x80 | CHANNEL, note, 64])))

    def line(self, tick, notes, step, length=None, velocity=96):
        """Single notes, one every `step` ticks; None is a rest."""
        for i, n in enumerate(notes):
            if n is not None:
                self.note(tick + i * step, n, length or step * 9 // 10, velocity)
        return tick + len(notes) * step

    def chord(self, tick, notes, length, velocity=104):
        """A chord rolled upwards, ROLL ticks between its notes."""
        for i, n in enumerate(notes):
            self.note(tick + i * ROLL, n, length - i * ROLL, velocity - 4 * i)


def compose():
    s = Score()
    t = 0

    # 1. Sound 0: a walking line in eighth notes (steps of 250 ms).
    s.program(t, 0)
    t = s.line(t, [60, 64, 67, 64, 65, 69, 72, 69,
                   67, 65, 64, 62, 64, 60, 62, 59,
                   60, 62, 64, 67, 69, 67, 64, None], EIGHTH)

    # 2. Sound 3: rolled chords on every half note, some of four notes.
    s.program(t, 3)
    for notes in ([60, 64, 67], [60, 64, 69], [60, 65, 69], [59, 62, 67, 74],
                  [60, 64, 67, 72], [64, 67, 71], [65, 69, 72], [67, 71, 74, 77]):
        s.chord(t, notes, 2 * TICKS_PER_QUARTER - 60)
        t += 2 * TICKS_PER_QUARTER

    # 3. Sound 5: quick arpeggios in sixteenths (125 ms, still separate steps),
    #    each bar closed by a three-note chord.
    s.program(t, 5)
    for pattern, close in (([72, 67, 64, 67, 74, 67, 65, 67, 76, 72, 67, 72], [64, 67, 72]),
                           ([74, 71, 67, 71, 72, 69, 65, 69, 71, 67, 62, 67], [62, 67, 71]),
                           ([69, 64, 60, 64, 71, 67, 62, 67, 72, 67, 64, 67], [60, 64, 67, 72])):
        t = s.line(t, pattern, SIXTEENTH, velocity=88)
        s.chord(t, close, TICKS_PER_QUARTER - 40)
        t += TICKS_PER_QUARTER

    # 4. Sound 7: a tune in quarters and eighths over chords on the downbeats.
    s.program(t, 7)
    for chord, tune in (([60, 64, 67], [72, None, 71, 72, 74, None]),
                        ([65, 69, 72], [77, None, 76, 74, 72, None]),
                        ([67, 71, 74], [74, 76, 77, 76, 74, None])):
        s.chord(t, chord, TICKS_PER_QUARTER)
        s.line(t + TICKS_PER_QUARTER, tune, EIGHTH)
        t += BAR

    # 5. Sound 12: slow four-note chords, a falling line, and the last chord.
    s.program(t, 12)
    for notes in ([65, 69, 72, 77], [67, 71, 74, 79]):
        s.chord(t, notes, 2 * TICKS_PER_QUARTER - 60)
        t += 2 * TICKS_PER_QUARTER
    t = s.line(t, [79, 76, 72, 67, 64, 62, 60, None], EIGHTH)
    s.chord(t, [60, 64, 67, 72], BAR)
    t += BAR

    return s, t


def variable_length(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.append(0x80 | (value & 0x7F))
        value >>= 7
    return bytes(reversed(out))


def track_bytes(score, end_tick):
    name = b"Five Rooms"
    events = [(0, -3, b"\xFF\x03" + variable_length(len(name)) + name),
              (0, -2, b"\xFF\x51\x03" + TEMPO_US_PER_QUARTER.to_bytes(3, "big")),
              (0, -1, b"\xFF\x58\x04\x04\x02\x18\x08")]
    events += score.events
    events.sort(key=lambda e: (e[0], e[1], e[2]))
    events.append((end_tick, 9, b"\xFF\x2F\x00"))

    data = bytearray()
    previous = 0
    for tick, _, message in events:
        data += variable_length(tick - previous) + message
        previous = tick
    return bytes(data)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "demo.mid")
    score, end_tick = compose()
    track = track_bytes(score, end_tick)
    header = b"MThd" + struct.pack(">IHHH", 6, 0, 1, TICKS_PER_QUARTER)
    with open(path, "wb") as f:
        f.write(header + b"MTrk" + struct.pack(">I", len(track)) + track)
    seconds = end_tick * TEMPO_US_PER_QUARTER / TICKS_PER_QUARTER / 1e6
    print(f"wrote {path}: {seconds:.1f} s")


if __name__ == "__main__":
    main()
