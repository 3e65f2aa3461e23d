#include "KitCheck.h"

#include "SampleBank.h"
#include "SampleFileReader.h"
#include "SampleKit.h"
#include "TonkelModel.h"

#include <cmath>

namespace tonkel::render
{
std::set<std::pair<int, int>> soundNotesPlayed (const Score& score, int firstSound, double rate, int block, juce::int64 length)
{
    std::set<std::pair<int, int>> played;
    auto sound = firstSound;
    const auto& events = score.events;
    const auto positionOf = [&] (int i) { return (juce::int64) std::llround (events.getEventPointer (i)->message.getTimeStamp() * rate); };

    for (int i = 0; i < events.getNumEvents() && positionOf (i) < length;)
    {
        // One block's events: its program changes all come before the block
        // renders, so its notes play the last one's sound.
        auto end = i;
        const auto blockIndex = positionOf (i) / block;
        while (end < events.getNumEvents() && positionOf (end) < length && positionOf (end) / block == blockIndex)
        {
            const auto& m = events.getEventPointer (end)->message;
            if (m.isProgramChange())
                sound = juce::jmin (model::lastSound, m.getProgramChangeNumber());
            ++end;
        }

        for (; i < end; ++i)
        {
            const auto& m = events.getEventPointer (i)->message;
            if (m.isNoteOn() && m.getNoteNumber() >= model::lowestNote && m.getNoteNumber() <= model::highestNote)
                played.insert ({ sound, m.getNoteNumber() });
        }
    }
    return played;
}

KitCheck checkKit (const juce::File& folder, const std::set<std::pair<int, int>>& soundNotes)
{
    KitCheck check { folder, {} };

    for (const auto& [sound, note] : soundNotes)
    {
        SampleBank::Key key;
        juce::File file;
        for (const auto& candidate : kit::sampleFileCandidates (folder, sound, note))
            if (SampleBank::keyOf (candidate, key))
            {
                file = candidate;
                break;
            }

        if (file == juce::File())
        {
            check.silent.push_back ({ sound, note, false });
            continue;
        }

        const auto stream = SampleFileReader::open (file);
        if (stream == nullptr || SampleFileReader::read (*stream, 1.0) == nullptr)
            check.silent.push_back ({ sound, note, true });
    }
    return check;
}

juce::String KitCheck::describe() const
{
    juce::String text;

    for (size_t i = 0; i < silent.size();)
    {
        const auto sound = silent[i].sound;
        text << "  " << model::soundNames[sound] << " (sound " << sound << "):";

        // Runs of neighbouring notes that are silent for the same reason.
        const char* separator = " ";
        while (i < silent.size() && silent[i].sound == sound)
        {
            auto last = i;
            while (last + 1 < silent.size() && silent[last + 1].sound == sound
                   && silent[last + 1].note == silent[last].note + 1 && silent[last + 1].found == silent[i].found)
                ++last;

            text << separator << silent[i].note;
            if (last > i)
                text << "-" << silent[last].note;
            text << (silent[i].found ? " unreadable" : " missing");
            separator = ", ";
            i = last + 1;
        }
        text << "\n";
    }
    return text;
}
} // namespace tonkel::render
