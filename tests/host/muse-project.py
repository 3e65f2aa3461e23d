#!/usr/bin/env python3
"""Writes a MusE (4.1) project for muse-session.sh: an output track "Out 1",
Tonkel's LV2 plug-in on a synthesizer track, and a MIDI track playing note 60
into it at the given times (seconds, at 120 beats a minute and 44.1 kHz).
It is the form MusE saves, written by hand, so that each case is a few
options rather than a stored file.

    muse-project.py OUT.med [--notes 0.5,1,...] [--note-length 0.15]
        [--seconds 8] [--read] [--control K=CUR[@SECONDS:VALUE,...]]...
        [--state 'SOUND LIMIT'] [--value NAME=VALUE]...

--control gives the plug-in's K-th control input (counted from 0 among its
input control ports, the place by which MusE keeps it) a stored current value
and, after @, the points of an automation lane; --read puts the track in
MusE's Read mode. --state stores the plug-in's three-line saved state (as the
framework's state property) and --value a port value under its name, as MusE
keeps them in the track's customData. Without --state the project holds no
state at all (the plug-in starts from its defaults)."""
import argparse
import base64
import struct
import zlib

RATE = 44100
TICKS_PER_SECOND = 768        # MusE's 384 ticks a beat, at 120 beats a minute
PLUGIN_CONTROLS = 36864       # MusE's controller number of a synthesizer's first control input
URI = "urn:brasswren:tonkel"


def framework_base64(data):
    """The framework's MemoryBlock::toBase64Encoding: the size, a dot, then
    six bits a character, least significant first."""
    table = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
    bits = int.from_bytes(data, "little")
    return f"{len(data)}." + "".join(table[(bits >> (6 * i)) & 63] for i in range((len(data) * 8 + 5) // 6))


def qt_string(text):
    encoded = text.encode("utf-16-be")
    return struct.pack(">I", len(encoded)) + encoded


def custom_data(entries):
    """MusE's LV2 customData: base64 of qCompress(QDataStream <<
    QMap<QString, QPair<QString, QVariant>>); entries are (key, type URI,
    value), a value bytes (QByteArray) or a float (double). QMap writes its
    entries from the last key to the first."""
    body = struct.pack(">I", len(entries))
    for key, kind, value in sorted(entries, key=lambda e: e[0], reverse=True):
        body += qt_string(key) + qt_string(kind)
        if isinstance(value, bytes):
            body += struct.pack(">IBI", 12, 0, len(value)) + value
        else:
            body += struct.pack(">IBd", 6, 0, float(value))
    return base64.b64encode(struct.pack(">I", len(body)) + zlib.compress(body)).decode()


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("out")
    p.add_argument("--notes", default="0.5,1,1.5,2,2.5,3,3.5,3.9,4.1,4.5,5,5.5,6,6.5,7")
    p.add_argument("--note-length", type=float, default=0.15)
    p.add_argument("--seconds", type=float, default=8.0)
    p.add_argument("--read", action="store_true")
    p.add_argument("--control", action="append", default=[])
    p.add_argument("--state")
    p.add_argument("--value", action="append", default=[])
    a = p.parse_args()

    ticks = lambda seconds: round(seconds * TICKS_PER_SECOND)
    events = "\n".join(f'        <event tick="{ticks(float(t))}" len="{ticks(a.note_length)}" a="60" b="100" />'
                       for t in a.notes.split(","))

    controls = ""
    for control in a.control:
        place, rest = control.split("=")
        current, _, lane = rest.partition("@")
        points = " ".join(f"{round(float(t) * RATE)} {v}," for t, v in (pt.split(":") for pt in lane.split(",") if pt))
        controls += (f'      <controller id="{PLUGIN_CONTROLS + int(place)}" cur="{current}" color="#00ff00" visible="1">\n'
                     f'        {points}\n        </controller>\n')

    custom = ""
    if a.state is not None or a.value:
        entries = []
        if a.state is not None:
            sound, limit = a.state.split()
            text = f"3\n{sound}\n{limit}\n".encode() + b"\0"
            entries.append((f"{URI}:StateString", "http://lv2plug.in/ns/ext/atom#String",
                            framework_base64(text).encode() + b"\0"))
        for kv in a.value:
            name, value = kv.split("=")
            entries.append((name, "", float(value)))
        custom = f"      <customData>{custom_data(entries)}</customData>\n"

    length = ticks(a.seconds)
    with open(a.out, "w") as f:
        f.write(f'''<?xml version="1.0"?>
<muse version="3.3">
  <song>
    <automation>1</automation>
    <cpos>0</cpos>
    <rpos>{length}</rpos>
    <lpos>0</lpos>
    <master>1</master>
    <loop>0</loop>
    <len>{length}</len>
    <follow>0</follow>
    <sampleRate>{RATE}</sampleRate>
    <AudioOutput>
      <name>Out 1</name>
      <channels>2</channels>
      </AudioOutput>
    <SynthI>
      <name>Tonkel</name>
      <channels>2</channels>
      <automation>{1 if a.read else 0}</automation>
{controls}      <synthType>LV2 (synths)</synthType>
      <uri>{URI}</uri>
      <label>Tonkel</label>
      <port>0</port>
{custom}      </SynthI>
    <miditrack>
      <name>Notes</name>
      <device>0</device>
      <channel>0</channel>
      <part>
        <name>Notes</name>
        <poslen tick="0" len="{length}" />
{events}
        </part>
      </miditrack>
    <Route channel="0" channels="2">
      <source name="Tonkel"/>
      <dest name="Out 1"/>
      </Route>
    <Route channel="0">
      <source name="Out 1"/>
      <dest type="1" name="system:playback_1"/>
      </Route>
    <Route channel="1">
      <source name="Out 1"/>
      <dest type="1" name="system:playback_2"/>
      </Route>
    <tempolist fix="500000">
      <tempo at="21474836">
        <tick>0</tick>
        <val>500000</val>
        </tempo>
      </tempolist>
    <siglist>
      <sig at="21474836">
        <tick>0</tick>
        <nom>4</nom>
        <denom>4</denom>
        </sig>
      </siglist>
    </song>
  </muse>
''')


if __name__ == "__main__":
    main()
