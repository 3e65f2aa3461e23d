// Counts heap allocations made on the calling thread while a block renders:
// the audio thread must never allocate, whatever the host sends.
#include <gtest/gtest.h>

#include "ProcessorHarness.h"

#include <cstdlib>
#include <new>

namespace
{
// Both counters are per thread, so allocations made by other threads during a render don't disturb
// the result.
thread_local bool counting = false;
thread_local long allocations = 0;

void* countedAlloc (std::size_t size)
{
    if (counting)
        ++allocations;
    // malloc may return null for zero bytes, so asking for one keeps null meaning failure alone.
    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

struct CountAllocations
{
    CountAllocations() { allocations = 0; counting = true; }
    ~CountAllocations() { counting = false; }
};
} // namespace

void* operator new (std::size_t size) { return countedAlloc (size); }
void* operator new[] (std::size_t size) { return countedAlloc (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    // An exception leaving a noexcept function would end the process, so failure becomes null
    // here; the attempt has been counted by then.
    try { return countedAlloc (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return countedAlloc (size); } catch (...) { return nullptr; }
}
// Memory from countedAlloc comes from malloc, so each form of delete has to hand it to free.
void operator delete (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }

using namespace tonkeltest;

TEST (AudioThread, RenderingNeverAllocates)
{
    TonkelAudioProcessor processor;
    processor.prepareToPlay (48000.0, 8192);
    ASSERT_TRUE (waitForSamples (processor));

    // The fixed seed repeats the same events on every run, so a failing round can be reproduced.
    juce::Random random (1234);
    juce::MidiBuffer midi;
    midi.ensureSize (1 << 20);

    for (const int blockLength : { 1, 64, 512, 8192 })
    {
        juce::AudioBuffer<float> block (2, blockLength);

        for (int round = 0; round < 50; ++round)
        {
            midi.clear();
            // Floods of notes, note-offs and controllers, far more than fit the
            // reserved stream storage: the excess must be dropped, not stored.
            const int events = round % 10 == 0 ? 20000 : random.nextInt (40);
            for (int e = 0; e < events; ++e)
            {
                // Positions spread evenly and stay inside the block: with 20000 events in 64
                // samples, the last is 19999 * 64 / 20000 = 63. With no events the loop body is
                // skipped, so nothing is divided by zero.
                const int pos = (int) ((juce::int64) e * blockLength / events); // in order: quick to append
                const int note = 55 + random.nextInt (30);
                switch (random.nextInt (3))
                {
                    case 0:  midi.addEvent (juce::MidiMessage::noteOn (1 + random.nextInt (16), note, (juce::uint8) random.nextInt (128)), pos); break;
                    case 1:  midi.addEvent (juce::MidiMessage::noteOff (1, note), pos); break;
                    default: midi.addEvent (juce::MidiMessage::controllerEvent (1, random.nextInt (128), 0), pos); break;
                }
            }

            // Rounds 0, 7, 14 and 21 pass 0, 1, 0 and 1, so the limit keeps switching. This call
            // and the program change come before the guard, so only the block that follows them is
            // counted.
            if (round % 7 == 0)
                processor.parameterChanged (tonkel::model::limit.id, (float) (round % 2));
            if (round % 5 == 0)
                processor.setCurrentProgram (random.nextInt (15));

            // Counting starts only once the test's own buffers are built and filled, since those
            // may allocate.
            CountAllocations guard;
            processor.processBlock (block, midi);
            EXPECT_EQ (allocations, 0) << "block " << blockLength << " round " << round;
        }
    }
}

TEST (AudioThread, ProgramChangeFromTheAudioThreadDoesNotAllocate)
{
    // Hosts deliver program changes and automation on the audio thread.
    TonkelAudioProcessor processor;
    processor.prepareToPlay (44100.0, 512);
    processor.setCurrentProgram (1); // the first report may set up listeners

    for (int i = 0; i < 30; ++i)
    {
        CountAllocations guard;
        // Fifteen is odd, so the second pass over the programs meets the opposite limit value:
        // program 3 gets 1 at i = 3 and 0 at i = 18.
        processor.setCurrentProgram (i % 15);
        processor.parameters.getParameter (tonkel::model::limit.id)->setValueNotifyingHost ((float) (i % 2));
        EXPECT_EQ (allocations, 0) << i;
    }
}
