#!/usr/bin/env python3
"""Which sound played each note of a recording, and whether it rang past its
key's release: prints one line per note.

    heard-notes.py RECORDING KIT_FOLDER NOTE [MODEL_HEADER]

RECORDING is read through sox as its left channel at 44.1 kHz, the rate at
which the kit's files play sample for sample. Each note (an onset after 3 ms
of silence, at least 30 ms after the last) is matched against every sound's
file for NOTE by normalised correlation from the file's start over its rise
and 50 ms more, or over as much as sounds before the note falls silent or
the next begins; the best fit names the sound (1.000 is the file itself; a
fit under 0.9 is marked unclear). A note that keeps sounding 0.25-0.40 s
after its start as its file does rang past its key's release (Limit Voices
on, with keys held less than 0.25 s); one that fell silent ended at it (off).
A note followed by another within 0.45 s is not judged. The first column is
the onset in the recording, the second the time from the first note's.
Pure Python, so that the check needs nothing beyond sox and python3.
"""
import array, math, os, re, subprocess, sys

RATE = 44100
SILENCE = 33          # 1e-3 of full scale, in 16-bit steps
QUIET_RUN = int(0.003 * RATE)
MIN_GAP = int(0.03 * RATE)
MATCH = int(0.05 * RATE)
LAGS = 24
FADE = int(0.008 * RATE)


def read(path):
    raw = subprocess.run(["sox", "-V1", path, "-t", "s16", "-e", "signed", "-c", "1", "-r", str(RATE), "-", "remix", "1"],
                         check=True, stdout=subprocess.PIPE).stdout
    samples = array.array("h")
    samples.frombytes(raw)
    if sys.byteorder == "big":
        samples.byteswap()
    return samples


def onsets(x):
    found, quiet, i = [], 0, 0
    while i < len(x):
        if abs(x[i]) <= SILENCE:
            quiet += 1
        else:
            if quiet >= QUIET_RUN:
                found.append(i)
                i += MIN_GAP
                quiet = 0
                continue
            quiet = 0
        i += 1
    return found


def attack(x, start, span):
    """Where a signal first reaches a tenth of its peak over the span from start."""
    peak = max((abs(v) for v in x[start:start + span]), default=0)
    if peak == 0:
        return start
    level = peak / 10
    return next(i for i in range(start, start + span) if abs(x[i]) >= level)


def fit(x, at, f, length):
    if at < 0 or at + length > len(x):
        return -1.0
    seg = x[at:at + length]
    ref = f[:length]
    dot = sum(map(lambda a, b: a * b, seg, ref))
    e1 = sum(v * v for v in seg)
    e2 = sum(v * v for v in ref)
    return dot / math.sqrt(e1 * e2 + 1e-30)


def rms(x, a, b):
    seg = x[a:b]
    return math.sqrt(sum(v * v for v in seg) / max(1, len(seg)))


def main():
    recording, kit, note = sys.argv[1], sys.argv[2], int(sys.argv[3])
    names = [str(i) for i in range(15)]
    if len(sys.argv) > 4:
        text = open(sys.argv[4]).read()
        listed = re.search(r"soundNames\[numSounds\] = \{([^}]*)\}", text)
        if listed:
            names = re.findall(r'"([^"]*)"', listed.group(1))

    files = []
    for s in range(len(names)):
        path = os.path.join(kit, f"{s:02d}_{note}.wav")
        if os.path.exists(path):
            f = read(path)
            first = next((i for i, v in enumerate(f) if abs(v) > SILENCE), 0)
            files.append((s, f, first, attack(f, 0, int(0.1 * RATE))))

    x = read(recording)
    starts = onsets(x)
    print(f"# {recording}: {len(x) / RATE:.2f} s, {len(starts)} notes")
    print("# time (s)  from first (s)  sound  fit   rang past release")
    for n, o in enumerate(starts):
        following = starts[n + 1] if n + 1 < len(starts) else len(x)
        # Where the note falls silent (a key released with Limit Voices
        # off), less the fade before it: only what sounds as its file does
        # is compared.
        end, quiet = o, 0
        while end < following and quiet < QUIET_RUN:
            quiet = quiet + 1 if abs(x[end]) <= SILENCE else 0
            end += 1
        sounding_end = end - quiet - FADE
        best = (-1.0, None, o)
        for s, f, first, rise in files:
            # The file's start lies before the onset by at least its own
            # first sound and at most its rise (a quieter note crosses the
            # threshold later in its attack): coarse steps, then fine.
            def fit_at(at):
                return fit(x, at, f, max(int(0.003 * RATE), min(rise + MATCH, sounding_end - at)))
            candidates = range(o - rise - LAGS, o - first + LAGS + 1)
            coarse = max(candidates[::4], key=fit_at)
            at = max(range(coarse - 4, coarse + 5), key=fit_at)
            value = fit_at(at)
            if value > best[0]:
                best = (value, (s, f), at)
        value, (s, f), at = best
        rang = "-"
        late_a, late_b = int(0.25 * RATE), int(0.40 * RATE)
        if following - at >= int(0.45 * RATE):
            heard = rms(x, at + late_a, at + late_b) / max(1e-9, rms(x, at, at + int(0.2 * RATE)))
            own = rms(f, late_a, late_b) / max(1e-9, rms(f, 0, int(0.2 * RATE)))
            rang = "yes" if heard > 0.5 * own else "no"
            rang += f" ({heard / max(1e-9, own):.2f} of the file's)"
        unclear = "" if value >= 0.9 else "  (unclear: a poor fit)"
        print(f"{o / RATE:9.3f}  {(o - starts[0]) / RATE:14.3f}  {names[s]:>8} {value:5.3f}  {rang}{unclear}")


if __name__ == "__main__":
    main()
