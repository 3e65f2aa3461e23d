#pragma once

#include "kit/SampleBank.h"

#include <memory>

// Reads one sample file, from its bytes to the decoded sound: the loader's
// whole reading path, also driven by the sample files' fuzz target. A sample
// file is a WAV file, read by the framework's WAV reader alone, and only
// after a strict walk of its chunks (WaveLayout) has shown it what a sample
// can be; the reader sees just its format and samples (WaveView).
struct SampleFileReader
{
    // The file's first `maxSeconds` at its own rate, at most two channels,
    // with four frames of padding for the interpolation, decoded the way the
    // framework's sampler sound decodes it (the same samples to the bit).
    // Null when the file is refused: not a WAV file the reader can convert,
    // no samples, more than the bounds below, or samples that are not finite
    // numbers (a damaged float file, which would make the host's mix
    // non-finite). Reads from the stream's start; the stream must be able to
    // seek and know its length.
    static std::shared_ptr<const SampleData> read (juce::InputStream& file, double maxSeconds);

    // The same for a file on disk, opened as `open` opens it; null also when
    // it cannot be opened.
    static std::shared_ptr<const SampleData> read (const juce::File& file, double maxSeconds);

    // The file as a stream `read` can walk. Only a regular file (where a link
    // leads) is a sample: it is opened without blocking and checked once
    // open, so that a pipe, a device or a terminal in a sample's place never
    // holds the loader, and is refused before a byte of it is read. Null
    // when it cannot be opened, or is not a regular file.
    static std::unique_ptr<juce::InputStream> open (const juce::File& file);

    // Bounds far above any real one-second sample (one second at 4.2 MHz;
    // 128 MiB of samples, 64 channels of 32-bit at 500 kHz), so that no
    // header can make the loader allocate or read without limit.
    static constexpr juce::int64 maxFramesKept = 1 << 22;
    static constexpr juce::int64 maxBytesRead = 1 << 27;

    // The frames kept after the first second, for the interpolation.
    static constexpr int paddingFrames = 4;
};
