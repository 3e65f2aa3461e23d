// tonkel-kitgen: writes Tonkel's default kit of 315 synthesised WAV files.
//
//   tonkel-kitgen [--stamp <file>] <output-folder>
//
// Exit codes: 0 success, 1 the kit could not be written, 2 bad command line.

#include "KitGenerator.h"
#include "KitSynth.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

namespace
{

// Help that was asked for goes to stdout; after a command line error the same text goes to stderr.
void printUsage (std::FILE* to)
{
    std::fprintf (to,
                  "usage: tonkel-kitgen [--stamp <file>] <output-folder>\n"
                  "Writes the 315 sample files II_NN.wav (sound 00-14, note 59-79) into <output-folder>.\n"
                  "  --stamp <file>  write <file> after all samples were written successfully\n");
}

} // namespace

int main (int argc, char** argv)
{
    using namespace tonkel::kitgen;

    std::string folder, stamp;

    // The option and the folder may come in either order. A repeated --stamp keeps the last name,
    // while a second folder is an error.
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];

        if (arg == "-h" || arg == "--help")
        {
            printUsage (stdout);
            return 0;
        }

        if (arg == "--stamp")
        {
            if (i + 1 >= argc)
            {
                std::fprintf (stderr, "tonkel-kitgen: --stamp needs a file name\n");
                printUsage (stderr);
                return 2;
            }
            // Steps past the file name so that the next round does not take it for the output
            // folder.
            stamp = argv[++i];
        }
        else if (! arg.empty() && arg[0] == '-')
        {
            std::fprintf (stderr, "tonkel-kitgen: unknown option '%s'\n", arg.c_str());
            printUsage (stderr);
            return 2;
        }
        else if (folder.empty() && ! arg.empty())
        {
            // An empty argument fails this branch's condition and ends in the error below, so an
            // empty folder after the loop means that none was given.
            folder = arg;
        }
        else
        {
            std::fprintf (stderr, "tonkel-kitgen: expected exactly one output folder\n");
            printUsage (stderr);
            return 2;
        }
    }

    if (folder.empty())
    {
        std::fprintf (stderr, "tonkel-kitgen: no output folder given\n");
        printUsage (stderr);
        return 2;
    }

    // A steady clock keeps the reported duration right even if the system time is changed during
    // the run.
    const auto started = std::chrono::steady_clock::now();
    const KitResult result = generateKit (folder);

    if (! result.ok)
    {
        // The total is 15 sounds times 21 notes, 315 files.
        std::fprintf (stderr, "tonkel-kitgen: failed after %d of %d files: %s\n", result.filesWritten,
                      kNumSounds * kNumNotes, result.error.c_str());
        return 1;
    }

    // A failed run has already returned, so it leaves an existing stamp file as it was.
    if (! stamp.empty())
    {
        std::ofstream out (stamp, std::ios::trunc);
        out << "tonkel default kit: " << result.filesWritten << " files\n";
        // Flushing brings out write errors while they can still change the exit code; a stream
        // that failed to open is caught here too.
        if (! out.flush())
        {
            std::fprintf (stderr, "tonkel-kitgen: cannot write stamp file '%s'\n", stamp.c_str());
            return 1;
        }
    }

    const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
    std::printf ("tonkel-kitgen: wrote %d files (%d sounds x %d notes) to %s in %.2f s\n", result.filesWritten,
                 kNumSounds, kNumNotes, folder.c_str(), seconds);
    return 0;
}
