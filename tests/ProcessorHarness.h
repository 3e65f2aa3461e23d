#pragma once

#include "engine/PluginProcessor.h"
#include "support/ProcessorAccess.h"
#include "TestSupport.h"

#include <atomic>
#include <memory>
#include <thread>
#include <string>
#include <tuple>
#include <vector>

namespace tonkeltest
{
// One MIDI event that the processor handed to a synthesiser, at an absolute
// position counted from the start of the first block.
struct SynthEvent
{
    int position;
    std::string kind; // "on", "off", "alloff"
    int note;
    int velocity;

    bool operator== (const SynthEvent& other) const
    {
        return std::tie (position, kind, note, velocity) == std::tie (other.position, other.kind, other.note, other.velocity);
    }
};

inline std::ostream& operator<< (std::ostream& os, const SynthEvent& e)
{
    return os << e.kind << "(" << e.note << "," << e.velocity << ")@" << e.position;
}

// A host-side note event at an absolute position.
struct HostEvent
{
    int position;
    juce::MidiMessage message;
};

inline HostEvent noteOn (int position, int note, int channel = 1, juce::uint8 velocity = 100)
{
    return { position, juce::MidiMessage::noteOn (channel, note, velocity) };
}

inline HostEvent noteOff (int position, int note, int channel = 1)
{
    return { position, juce::MidiMessage::noteOff (channel, note, (juce::uint8) 64) };
}

struct Rendered
{
    std::vector<SynthEvent> play;
    std::vector<SynthEvent> tail;
    juce::AudioBuffer<float> audio; // left channel of all blocks
};

inline void collect (const juce::MidiBuffer& buffer, int offset, std::vector<SynthEvent>& into)
{
    for (const auto metadata : buffer)
    {
        const auto m = metadata.getMessage();
        const int pos = metadata.samplePosition + offset;
        if (m.isAllNotesOff())
            into.push_back ({ pos, "alloff", 0, m.getControllerValue() });
        else if (m.isNoteOn())
            into.push_back ({ pos, "on", m.getNoteNumber(), m.getVelocity() });
        else if (m.isNoteOff())
            into.push_back ({ pos, "off", m.getNoteNumber(), m.getVelocity() });
        else
            into.push_back ({ pos, "other", 0, 0 });

        EXPECT_EQ (m.getChannel(), 1) << into.back();
    }
}

// The host events that fall into the block starting at `start`, at their
// positions within it.
inline juce::MidiBuffer blockOf (const std::vector<HostEvent>& events, int start, int blockLength)
{
    juce::MidiBuffer midi;
    for (const auto& e : events)
        if (e.position >= start && e.position < start + blockLength)
            midi.addEvent (e.message, e.position - start);
    return midi;
}

// Feeds blocks of `blockLength` samples with the host events falling into
// each, and records what the processor passed to its synthesisers.
inline Rendered renderBlocks (TonkelAudioProcessor& processor, int blockLength, int numBlocks,
                              const std::vector<HostEvent>& events)
{
    Rendered result;
    result.audio.setSize (1, blockLength * numBlocks);
    result.audio.clear();

    juce::AudioBuffer<float> block (2, blockLength);

    for (int b = 0; b < numBlocks; ++b)
    {
        const int start = b * blockLength;
        auto midi = blockOf (events, start, blockLength);
        processor.processBlock (block, midi);
        collect (ProcessorAccess::voiceLimiter (processor).playMidi, start, result.play);
        collect (ProcessorAccess::voiceLimiter (processor).tailMidi, start, result.tail);
        result.audio.copyFrom (0, start, block, 0, 0, blockLength);
    }

    return result;
}

inline void setParameter (TonkelAudioProcessor& processor, const char* id, float normalised)
{
    processor.parameters.getParameter (id)->setValueNotifyingHost (normalised);
}

// The tests' executable folder holds a level kit (see make_level_kit.cpp);
// waits until an instance has read it.
inline bool waitForSamples (TonkelAudioProcessor& processor, int timeoutMs = 20000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! processor.loaderDone.get() && juce::Time::getMillisecondCounter() < end)
        juce::Thread::sleep (2);
    return processor.loaderDone.get();
}

inline float kitLevel (int sound) { return (float) (sound + 1) / 64.0f; }

// An audio thread for the lifetime of the object: blocks of 256 samples with
// a note-on in each and a note-off in every third.
class AudioThread
{
public:
    explicit AudioThread (TonkelAudioProcessor& p)
        : thread ([this, &p]
          {
              juce::AudioBuffer<float> block (2, 256);
              juce::MidiBuffer midi;
              for (int i = 0; ! stop; ++i)
              {
                  midi.clear();
                  midi.addEvent (juce::MidiMessage::noteOn (1, 59 + i % 21, 1.0f), i % 256);
                  if (i % 3 == 0)
                      midi.addEvent (juce::MidiMessage::noteOff (1, 59 + (i + 7) % 21), (i * 7) % 256);
                  p.processBlock (block, midi);
              }
          })
    {
    }

    ~AudioThread()
    {
        stop = true;
        thread.join();
    }

private:
    std::atomic<bool> stop { false };
    std::thread thread;
};
} // namespace tonkeltest
