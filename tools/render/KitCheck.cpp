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

    for (int sound = 0; sound < model::numSounds; ++sound)
    {
        juce::StringArray parts;
        for (const auto found : { false, true })
        {
            // Runs of neighbouring notes: "59-61, 64".
            juce::StringArray runs;
            int first = -1, last = -1;
            const auto endRun = [&]
            {
                if (first >= 0)
                    runs.add (first == last ? juce::String (first) : juce::String (first) + "-" + juce::String (last));
            };
            for (const auto& n : silent)
                if (n.sound == sound && n.found == found)
                {
                    if (n.note != last + 1)
                    {
                        endRun();
                        first = n.note;
                    }
                    last = n.note;
                }
            endRun();

            if (! runs.isEmpty())
                parts.add (juce::String (found ? "unreadable " : "missing ") + runs.joinIntoString (", "));
        }

        if (! parts.isEmpty())
            text << "  " << model::soundNames[sound] << " (sound " << sound << "): " << parts.joinIntoString ("; ") << "\n";
    }
    return text;
}
} // namespace tonkel::render
