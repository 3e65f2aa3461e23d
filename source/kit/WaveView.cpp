/*
 * Presents a walked WAV file as a smaller one: a RIFF header built in memory, then a bounded run
 * of the source's sample bytes. One position runs over both parts, and read splits a request where
 * they meet. Sample reads seek the source first, so its own position need not be kept between
 * calls.
 */
#include "kit/WaveView.h"

#include <cstring>

WaveView::WaveView (juce::InputStream& source, const WaveLayout& layout, juce::int64 bytes)
    : file (source), dataStart (layout.dataStart)
{
    const auto formatBytes = (int) layout.format.getSize();
    // With a 16-byte format the RIFF length counts 36 bytes (4 + 8 + 16 + 8) besides the samples,
    // which are capped so that the sum still fits its 32-bit field.
    const auto riffLimit = (juce::int64) 0xffffffff - (4 + 8 + formatBytes + 8);
    dataBytes = juce::jlimit ((juce::int64) 0, juce::jmin (layout.dataBytes, riffLimit), bytes);

    juce::MemoryOutputStream out (header, false);
    out.write ("RIFF", 4);
    out.writeInt ((int) (juce::uint32) (4 + 8 + formatBytes + 8 + dataBytes));
    out.write ("WAVEfmt ", 8);
    out.writeInt (formatBytes);
    out.write (layout.format.getData(), layout.format.getSize());
    out.write ("data", 4);
    out.writeInt ((int) (juce::uint32) dataBytes);
}

juce::int64 WaveView::getTotalLength() { return (juce::int64) header.getSize() + dataBytes; }

bool WaveView::isExhausted() { return position >= getTotalLength(); }

juce::int64 WaveView::getPosition() { return position; }

bool WaveView::setPosition (juce::int64 newPosition)
{
    position = juce::jlimit ((juce::int64) 0, getTotalLength(), newPosition);
    return true;
}

int WaveView::read (void* destination, int bytes)
{
    auto* out = static_cast<char*> (destination);
    auto wanted = (int) juce::jmin ((juce::int64) juce::jmax (0, bytes), getTotalLength() - position);
    int done = 0;

    const auto headerBytes = (juce::int64) header.getSize();
    // With a 44-byte header, a 100-byte read from position 0 copies 44 bytes here and leaves 56 to
    // come from dataStart.
    if (position < headerBytes && wanted > 0)
    {
        const auto n = (int) juce::jmin ((juce::int64) wanted, headerBytes - position);
        std::memcpy (out, static_cast<const char*> (header.getData()) + position, (size_t) n);
        done += n;
        wanted -= n;
        position += n;
    }

    if (wanted > 0)
    {
        // A file that shrank since it was walked gives less: the reader
        // treats what is missing as silence, as it does at any file's end.
        const auto got = file.setPosition (dataStart + position - headerBytes) ? file.read (out + done, wanted) : 0;
        if (got > 0)
        {
            done += got;
            position += got;
        }
    }
    return done;
}
