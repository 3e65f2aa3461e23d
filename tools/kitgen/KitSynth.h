// Synthesis of Tonkel's default kit: fifteen sounds, one recording per MIDI note 59..79.
//
// Everything here is plain C++17 and deterministic: the signal is computed with
// IEEE 754 basic arithmetic only (see PortableMath.h) and noise comes from a
// fixed-seed generator, so the kit is bit-identical on every run and machine.
#pragma once

#include "model/TonkelModel.h"

#include <string>
#include <vector>

namespace tonkel::kitgen
{

constexpr int kSampleRate = 44100;
constexpr int kNumSounds = model::numSounds;
constexpr int kFirstNote = model::lowestNote;
constexpr int kLastNote = model::highestNote;
constexpr int kNumNotes = kLastNote - kFirstNote + 1;
constexpr int kMaxFrames = kSampleRate;   // one second: the plug-in keeps no more than that
constexpr double kPeakDbfs = -1.5;        // no file peaks above this level
constexpr double kTargetRmsDbfs = -24.0;  // steady-part RMS aimed at, unless the peak limit needs less; low enough that chords and a ring-out together stay below full scale

struct SoundInfo
{
    double length;       // seconds, at most 1.0
    double steadyBegin;  // seconds: from here on the pitch sits on the note ...
    double steadyEnd;    // ... until here; loudness is matched over this span
};

const SoundInfo& soundInfo (int sound);

// The sound's program name.
inline const char* soundName (int sound) { return model::soundNames[sound]; }

// Equal-tempered frequency of a MIDI note, 440 Hz at note 69.
double noteFrequency (int note);

using model::sampleFileName;

// One note of one sound at its natural level, faded in and out, not normalised.
std::vector<double> renderNoteRaw (int sound, int note);

// All notes of one sound (index 0 is note 59), each scaled so that the RMS over
// the steady span is the same for every note, with every peak at or below kPeakDbfs.
std::vector<std::vector<float>> renderSound (int sound);

} // namespace tonkel::kitgen
