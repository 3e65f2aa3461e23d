// Notes in a recording, matched against the kit files that should have
// played them: shared by the tests that record the built plug-in or program
// in a real host.
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <optional>
#include <utility>
#include <vector>

namespace heardnotes
{
// A recording's left channel, or a kit file's first channel.
struct Sound
{
    std::vector<double> samples;
    double rate = 0.0;
};

inline Sound readSound (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        return {};

    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    return { std::vector<double> (audio.getReadPointer (0), audio.getReadPointer (0) + audio.getNumSamples()), reader->sampleRate };
}

// The first sample past the threshold, from a place on.
inline std::optional<size_t> onsetFrom (const std::vector<double>& x, size_t from)
{
    for (size_t i = from; i < x.size(); ++i)
        if (std::abs (x[i]) > 1.0e-3)
            return i;
    return {};
}

// The best normalised correlation of a kit file's beginning with the
// recording near an onset (the onset threshold lies a little way into a soft
// attack), and the recording's stretch where the file fits best.
inline std::pair<double, size_t> bestFit (const std::vector<double>& recording, size_t onset, const std::vector<double>& file, size_t length)
{
    const size_t search = 8820;
    const size_t first = onset > search ? onset - search : 0;
    double fileEnergy = 0.0;
    for (size_t i = 0; i < length; ++i)
        fileEnergy += file[i] * file[i];

    std::pair<double, size_t> best { -1.0, first };
    for (size_t start = first; start <= onset + 441 && start + length <= recording.size(); ++start)
    {
        double dot = 0.0, energy = 0.0;
        for (size_t i = 0; i < length; ++i)
        {
            dot += recording[start + i] * file[i];
            energy += recording[start + i] * recording[start + i];
        }
        const auto fit = dot / std::sqrt (energy * fileEnergy + 1.0e-30);
        if (fit > best.first)
            best = { fit, start };
    }
    return best;
}
} // namespace heardnotes
