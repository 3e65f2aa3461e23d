/*
 * Works out which sound and note pairs a score plays and tests the sample file behind each pair.
 * The pairs come from walking the events block by block; each file is then looked up and read, and
 * failures are kept as either missing or unreadable. The report folds these failures into note
 * ranges, relying on the ascending order in which the set delivers them. A separate backward
 * search finds the last readable note of the kit.
 */
#include "KitCheck.h"

#include "kit/SampleFileReader.h"
#include "kit/SampleKit.h"
#include "model/TonkelModel.h"


namespace tonkel::render
{
std::set<std::pair<int, int>> soundNotesPlayed (const Score& score, int firstSound, double rate, int block, juce::int64 length)
{
    std::set<std::pair<int, int>> played;
    auto sound = firstSound;
    const auto& events = score.events;

    // The note loop below moves i on to the first event after the block.
    for (int i = 0; i < events.getNumEvents();)
    {
        // A block ends at the next multiple of its size or at length, whichever is first: with
        // block 512, position 700 gives 700 / 512 * 512 + 512 = 1024.
        const auto position = samplePosition (events.getEventPointer (i)->message, rate);
        if (position >= length)
            break;

        // One block's events: its program changes all come before the block
        // renders, so its notes play the last one's sound.
        const auto end = firstEventFrom (score, i, juce::jmin (position / block * block + block, length), rate);

        for (int j = i; j < end; ++j)
            if (events.getEventPointer (j)->message.isProgramChange())
                sound = soundOf (events.getEventPointer (j)->message);

        for (; i < end; ++i)
        {
            const auto& m = events.getEventPointer (i)->message;
            // JUCE does not count a note-on with velocity 0 as a note-on, so it adds nothing here.
            if (m.isNoteOn() && m.getNoteNumber() >= model::lowestNote && m.getNoteNumber() <= model::highestNote)
                played.insert ({ sound, m.getNoteNumber() });
        }
    }
    return played;
}

KitCheck checkKit (const juce::File& folder, const std::set<std::pair<int, int>>& soundNotes)
{
    KitCheck check { folder, {} };
    const auto ownFolder = kit::ownSoundsFolder();

    for (const auto& [sound, note] : soundNotes)
    {
        SampleBank::Key key;
        const auto file = kit::findSampleFile (ownFolder, folder, sound, note, key);

        // A default-constructed File stands for no file found; a file that is there but yields no
        // reader result is marked as found.
        if (file == juce::File())
            check.silent.push_back ({ sound, note, false });
        else if (SampleFileReader::read (file, 1.0) == nullptr)
            check.silent.push_back ({ sound, note, true });
    }
    return check;
}

std::optional<std::pair<int, int>> lastReadableNote (const juce::File& folder, int deepestSound)
{
    const auto ownFolder = kit::ownSoundsFolder();
    // Walks the loading order backwards, so the first readable file is the last one loaded. A
    // negative deepestSound skips the loop and gives nothing.
    for (int sound = juce::jmin (deepestSound, model::numSounds - 1); sound >= 0; --sound)
        for (int note = model::highestNote; note >= model::lowestNote; --note)
        {
            SampleBank::Key key;
            const auto file = kit::findSampleFile (ownFolder, folder, sound, note, key);
            if (file != juce::File() && SampleFileReader::read (file, 1.0) != nullptr)
                return std::pair { sound, note };
        }
    return std::nullopt;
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
                    // A gap ends the current run. For 59, 60, 61, 64, note 59 opens a run, 64
                    // differs from 62 and so closes "59-61" and opens the next.
                    if (n.note != last + 1)
                    {
                        endRun();
                        first = n.note;
                    }
                    last = n.note;
                }
            // The last run has no gap after it to close it.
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
