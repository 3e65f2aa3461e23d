/*
 * Renders the sounds one after another and writes each note to its own file, returning at the
 * first failure with the reason in the result.
 */
#include "KitGenerator.h"

#include "KitSynth.h"
#include "WavWriter.h"

#include <system_error>

namespace tonkel::kitgen
{

KitResult generateKit (const std::filesystem::path& folder)
{
    namespace fs = std::filesystem;
    KitResult result;
    std::error_code ec;

    if (folder.empty())
    {
        result.error = "no output folder given";
        return result;
    }

    fs::create_directories (folder, ec);
    if (ec || ! fs::is_directory (folder))
    {
        result.error = "cannot create folder '" + folder.string() + "'" + (ec ? ": " + ec.message() : std::string {});
        return result;
    }

    for (int sound = 0; sound < kNumSounds; ++sound)
    {
        // All notes of a sound are rendered together, because renderSound lowers them by one
        // shared gain when the loudest would pass the peak limit.
        const auto notes = renderSound (sound);

        for (int i = 0; i < kNumNotes; ++i)
        {
            if (! writeWav16Mono (folder / sampleFileName (sound, kFirstNote + i), notes[(size_t) i], kSampleRate,
                                  result.error))
                return result;

            // Counts completed files only, so after a failure it tells how many were written
            // before it.
            ++result.filesWritten;
        }
    }

    result.ok = true;
    return result;
}

} // namespace tonkel::kitgen
