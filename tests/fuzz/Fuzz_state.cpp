// Arbitrary bytes as a saved state: restore, save again, render a block.
#include "FuzzSupport.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& processor = fuzzProcessor();
    processor.setStateInformation (data, (int) size);

    FUZZ_CHECK (processor.playingSound() < 15);

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    // The size counts the closing zero, so 6 or 7 bytes come before it. Checking it first also
    // keeps the index below from wrapping round on an empty block.
    FUZZ_CHECK (saved.getSize() == 7 || saved.getSize() == 8);
    FUZZ_CHECK (static_cast<const char*> (saved.getData())[saved.getSize() - 1] == 0);

    // A NaN fails as well, since both comparisons are false for it.
    for (auto* parameter : processor.getParameters())
        FUZZ_CHECK (parameter->getValue() >= 0.0f && parameter->getValue() <= 1.0f);

    // What was saved restores to the same bytes.
    processor.setStateInformation (saved.getData(), (int) saved.getSize());
    // The second save is compared with the first, not with the input, which need not be a valid
    // state.
    juce::MemoryBlock again;
    processor.getStateInformation (again);
    FUZZ_CHECK (again == saved);

    juce::AudioBuffer<float> block (2, 256);
    juce::MidiBuffer midi;
    // At sample 0 the note has the whole block to sound in.
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
    processor.processBlock (block, midi);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 256; ++i)
            FUZZ_CHECK (std::isfinite (block.getSample (c, i)));

    return 0;
}
