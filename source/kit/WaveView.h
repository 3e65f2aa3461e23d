#pragma once

#include "kit/WaveLayout.h"

// The part of a WAV file that the framework's reader needs, as a plain WAV
// file of its own: a RIFF header, the format chunk and the data chunk, with
// the samples read from the file where they lie. Nothing else the file holds
// (metadata chunks, a second anything, bytes past the samples kept) can reach
// the reader, and an RF64 file reads as plain RIFF.
class WaveView : public juce::InputStream
{
public:
    // Shows the first `dataBytes` bytes of the layout's samples (at most what
    // the file holds, and few enough for a RIFF length). `file` must outlive
    // the view.
    WaveView (juce::InputStream& file, const WaveLayout& layout, juce::int64 dataBytes);

    juce::int64 getTotalLength() override;
    bool isExhausted() override;
    int read (void* destination, int bytes) override;
    juce::int64 getPosition() override;
    bool setPosition (juce::int64 newPosition) override;

private:
    juce::InputStream& file;
    juce::MemoryBlock header;
    juce::int64 dataStart = 0;
    juce::int64 dataBytes = 0;
    juce::int64 position = 0;

    JUCE_DECLARE_NON_COPYABLE (WaveView)
};
