// The WAV file that a render writes. The samples go to a new file beside the
// destination, which takes the destination's place only once every byte of it
// is on disk: a render that fails or is stopped leaves an existing file as it
// was, and no half-written one.
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace tonkel::render
{
class WavOutput
{
public:
    /** Makes the new file for stereo samples at this rate and bit depth (16
        or 24: integer; 32: float). Throws RuntimeError if the destination
        cannot be written. */
    WavOutput (const juce::File& destination, double rate, int bits);

    /** Removes the new file unless commit() has put it in place. */
    ~WavOutput();

    WavOutput (const WavOutput&) = delete;
    WavOutput& operator= (const WavOutput&) = delete;

    /** Appends samples of both channels; throws RuntimeError if the disk
        refuses them. */
    void write (const float* const* channels, int numSamples);

    /** Completes the file, checks that all of it reached the disk, and moves
        it to the destination. Throws RuntimeError on a failure, leaving the
        destination untouched. */
    void commit();

    /** The file as the user named it. */
    const juce::File& destination() const { return requested; }

    /** The longest float file a header's 32-bit sizes can describe, in frames. */
    static juce::int64 longestFloatFile();

private:
    [[noreturn]] void writeFailed() const;

    juce::File requested, target, partial; // target: where a link leads
    juce::FileOutputStream* stream = nullptr; // owned by the writer
    std::unique_ptr<juce::AudioFormatWriter> writer;
    bool committed = false;
};
} // namespace tonkel::render
