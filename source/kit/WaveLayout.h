#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// Where a WAV file keeps its samples and how the framework's WAV reader will
// understand them, found by a strict walk over the file's chunks before that
// reader sees a byte. The walk accepts a RIFF or RF64 WAVE file with exactly
// one format chunk, then exactly one data chunk, whose format the reader can
// really convert (8-, 16-, 24- or 32-bit integer or 32-bit float, a rate up
// to maxSampleRate, a frame the reader's scratch buffer can hold). Metadata chunks are
// stepped over unread: they never reach the reader.
struct WaveLayout
{
    // The format chunk's body as the reader is to be handed it: its first 16
    // bytes, where WAVE_FORMAT_EXTENSIBLE becomes the plain tag of its
    // sub-format (integer or float). The rest only names speakers, and from
    // it the reader makes channel types that do not exist (a speaker mask
    // that leaves more than 128 channels unnamed).
    juce::MemoryBlock format;

    int sampleRate = 0;
    int bytesPerFrame = 0;

    // Where the samples start in the file, and how many bytes of them the file
    // really holds: at most what the data chunk declares.
    juce::int64 dataStart = 0;
    juce::int64 dataBytes = 0;

    // Reads from the stream's start; the stream must be able to seek and know
    // its length. Nothing when the file is refused.
    static std::optional<WaveLayout> read (juce::InputStream& file);

    // The reader reads whole frames through a scratch buffer of this size; a
    // wider frame would never be read, and the reader would loop for ever.
    static constexpr int readerScratchBytes = 480 * 3 * 4;

    // Above the highest rate converters record at (768 kHz): a header that
    // claims more is damaged, and would play its few frames as a click.
    static constexpr int maxSampleRate = 768000;

    // More chunks than any sample file holds: walking a file of millions of
    // empty chunks would stall the loader.
    static constexpr int maxChunks = 1024;
};
