// Running audio blocks through a loaded plug-in, and the probe that waits
// until it has read its samples.
#pragma once

#include "LoadedPlugin.h"

namespace tonkel::host
{
/** Runs one block through the plug-in; the buffer is resized to the plug-in's
    channel count and numSamples (without reallocating where possible). */
void processBlock (juce::AudioPluginInstance& plugin, juce::AudioBuffer<float>& buffer,
                   juce::MidiBuffer& midi, int numSamples);

/** Renders numSamples of silence without MIDI, in blocks of the prepared size. */
void renderSilence (juce::AudioPluginInstance& plugin, int numSamples);

/** The plug-in reads its samples on a thread of its own after it is created and
    tells no host when it is done. The files are read sound by sound, in program
    order, and note by note, so once a note sounds, every file read before it
    is in memory.

    This plays `note` of `sound` alone (the limit switch on) every quarter of a
    second of rendered audio until the output is no longer silent, sleeping
    between tries, for at most timeoutSeconds of wall time. Then it renders
    silence until the probe note and any ring-out have ended, and puts the
    program and the limit switch back as they were (it only changes them where
    they differed, so a plug-in that was never touched sees no change at all).

    Returns false if the plug-in stayed silent until the timeout (the file
    gone meanwhile, or a very slow disk). The plug-in is then still usable. */
bool waitForSamples (const LoadedPlugin& plugin, int sound, int note, double sampleRate,
                     double timeoutSeconds);
} // namespace tonkel::host
