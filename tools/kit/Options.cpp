/*
 * Reads the command line into an Options and writes the usage and help texts. The rows of
 * optionRows() serve both: parseOptions() looks each option up there and runs its apply function,
 * and helpText() prints the same rows. Arguments that are not options are collected as words,
 * wherever they stand among the options, and judged only after the whole line is read. The first
 * word is the command, which decides how many more are wanted. Bad input ends in a thrown
 * UsageError.
 */
#include "Options.h"

#include "Errors.h"
#include "Names.h"
#include "model/TonkelModel.h"

#include <functional>

namespace tonkel::kittool
{
namespace
{
constexpr int lowestRoot = 21, highestRoot = 108; // A0 to C8

// Only builds the error; the caller throws it.
UsageError expected (const std::string& what, const std::string& text)
{
    return { what + ", not \"" + text + "\"" };
}

int parseSoundArgument (const std::string& text)
{
    if (const auto sound = parseSound (text))
        return *sound;
    throw expected ("SOUND is a number from 0 to " + std::to_string (model::lastSound) + " or a sound's name (tonkel-kit list shows them)", text);
}

// The options, once: --help is written from these rows and the parser reads
// the command line by them. (The manual page is kept in step by a test.)
struct OptionRow
{
    std::vector<const char*> names; // as --help shows them; the last is the long name
    const char* value;              // the value's name in --help, or null for a switch
    std::string help;               // its lines in --help
    // Gets the option as it was typed, so that an error names the form the user gave.
    std::function<void (Options&, const std::string& option, const std::string& value)> apply;
};

// Built on the first call and kept for the whole run, so the row pointers findOption() hands out
// stay valid.
const std::vector<OptionRow>& optionRows()
{
    static const std::vector<OptionRow> rows {
        { { "--root" }, "NOTE|auto",
          "make: the note the recording plays, as a MIDI number\n"
          "(69) or a name (A4, C#5; C4 is 60), " + noteName (lowestRoot) + " to " + noteName (highestRoot) + "; auto\n"
          "(the default) finds it in the recording and tunes\n"
          "every file to its note",
          [] (Options& o, auto& n, auto& v)
          {
              if (v == "auto")
              {
                  // Undoes an earlier --root on the same line: the last one counts.
                  o.root.reset();
                  return;
              }
              const auto note = parseNote (v);
              // parseNote() takes all of 0 to 127; a root must also lie within 21 to 108, so "C-1"
              // is a note but is refused here.
              if (! note || *note < lowestRoot || *note > highestRoot)
                  throw expected (n + " expects a note from " + std::to_string (lowestRoot) + " to " + std::to_string (highestRoot)
                                  + " (" + noteName (lowestRoot) + " to " + noteName (highestRoot) + ") or auto", v);
              o.root = note;
          } },
        { { "--kit" }, "DIR",
          "list: the installed kit's folder (default: $TONKEL_KIT_DIR,\n"
          "else the one installed with this program)",
          [] (Options& o, auto&, auto& v) { o.kit = v; } },
        { { "-q", "--quiet" }, nullptr, "no progress and no report; errors only",
          [] (Options& o, auto&, auto&) { o.quiet = true; } },
        { { "--version" }, nullptr, "the tool's version",
          [] (Options& o, auto&, auto&) { o.version = true; } },
        { { "-h", "--help" }, nullptr, "this text",
          [] (Options& o, auto&, auto&) { o.help = true; } },
    };

    return rows;
}

// Whole names only: "--root=69" matches no row, and neither do shortened names or joined switches
// such as "-qh". Null when nothing matches.
const OptionRow* findOption (const std::string& arg)
{
    for (const auto& row : optionRows())
        for (const auto* name : row.names)
            if (arg == name)
                return &row;

    return nullptr;
}

// Text already at or over the width is returned whole, not cut.
std::string padded (std::string s, std::size_t width)
{
    if (s.size() < width)
        s.append (width - s.size(), ' ');
    return s;
}
} // namespace

std::string usageText()
{
    return "usage: tonkel-kit make SOUND RECORDING [--root NOTE|auto]\n"
           "       tonkel-kit list [--kit DIR]\n"
           "       tonkel-kit reset SOUND|all\n";
}

std::string helpText()
{
    auto text = usageText();
    text += "\n"
            "Makes a sound of Tonkel's from a recording of your own, and lists or\n"
            "removes the sounds you made.\n"
            "\n"
            "  make      makes the files of notes " + std::to_string (model::lowestNote) + " to " + std::to_string (model::highestNote)
          + " of SOUND from one\n"
            "            recording (WAV, AIFF, FLAC, Ogg or MP3; mono or stereo;\n"
            "            the first 60 s are read): leading silence trimmed, each\n"
            "            note resampled to its pitch, one second kept, levelled\n"
            "            to -24 dBFS RMS with peaks at or below -1 dBFS, written\n"
            "            as 24-bit 44.1 kHz WAV files into the own folder\n"
            "  list      shows, sound by sound, which notes play your own files,\n"
            "            which the installed kit's, and which are missing\n"
            "  reset     removes the own files of SOUND (or of all sounds), so\n"
            "            that the installed kit plays again\n"
            "\n"
            "SOUND is a number from 0 to " + std::to_string (model::lastSound) + " or a sound's name, in any case:\n ";

    // Five sounds to a line: after 4 and 9 comes a comma and a new line, and the last sound ends
    // the list without a comma.
    for (int i = 0; i < model::numSounds; ++i)
        text += std::string (" ") + std::to_string (i) + " " + model::soundNames[i] + (i == model::lastSound ? "\n" : i % 5 == 4 ? ",\n " : ",");

    text += "\n";

    for (const auto& row : optionRows())
    {
        std::string shown;
        for (const auto* name : row.names)
            shown += (shown.empty() ? "" : ", ") + std::string (name);
        if (row.value != nullptr)
            shown += std::string (" ") + row.value;

        // One output line for each line of the row's help. The first follows the option's names;
        // the others are indented by 24, which is 2 + 20 + 2, the columns the names take up.
        std::size_t at = 0;
        for (auto first = true; at <= row.help.size(); first = false)
        {
            // find() gives npos on the last line, and min() turns that into the text's end; at
            // then passes the size and the loop stops.
            const auto end = std::min (row.help.find ('\n', at), row.help.size());
            text += (first ? "  " + padded (shown, 20) + "  " : std::string (24, ' ')) + row.help.substr (at, end - at) + "\n";
            at = end + 1;
        }
    }

    text += "\n"
            "Files:\n"
            "  ${XDG_DATA_HOME:-~/.local/share}/tonkel/own/II_NN.wav\n"
            "        your own files: II the sound (00-14), NN the note (59-79);\n"
            "        Tonkel plays them in place of the installed kit's\n"
            "\n"
            "Exit status:\n";

    for (const auto& [status, meaning] : exitStatuses())
    {
        std::string m (meaning);
        // A line break in a meaning gets six spaces after it, to match the 2 + 4 columns of the
        // status. Stepping on by 7 passes the break and its spaces; otherwise the same break would
        // be found again without end.
        for (std::size_t at = 0; (at = m.find ('\n', at)) != std::string::npos; at += 7)
            m.replace (at, 1, "\n      ");
        text += "  " + padded (std::to_string (status), 4) + m + "\n";
    }

    return text;
}

Options parseOptions (const std::vector<std::string>& args)
{
    Options o;
    std::vector<std::string> words;

    for (std::size_t i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];

        // An empty argument and a lone "-" count as words. Anything else that starts with "-" must
        // be a known option, so a recording called "-a.wav" has to be given as "./-a.wav".
        if (arg.size() < 2 || arg[0] != '-')
        {
            words.push_back (arg);
            continue;
        }

        const auto* row = findOption (arg);
        if (row == nullptr)
            throw UsageError { "unknown option " + arg };

        std::string value;
        if (row->value != nullptr)
        {
            if (i + 1 >= args.size())
                throw UsageError { arg + " needs a value" };
            // The next argument is the value whatever it looks like: in "--root --quiet" the text
            // "--quiet" goes to --root, which refuses it as a note.
            value = args[++i];
        }

        row->apply (o, arg, value);
    }

    // Comes after the loop, so an unknown option is an error even beside --help, but before the
    // words are checked, so no command is needed.
    if (o.version || o.help)
        return o;

    if (words.empty())
        throw UsageError { "no command: make, list or reset" };

    const auto& command = words[0];
    const auto count = words.size() - 1;
    // Throws unless exactly the wanted number of words follows the command; the branches below
    // call it before they index words. With too many it names the first surplus one: "reset 3 4"
    // has count 2 and wanted 1, so it shows words[2], "4".
    const auto wrongCount = [&] (std::size_t wanted, const char* what)
    {
        if (count != wanted)
            throw UsageError { command + " takes " + what + (count < wanted ? "" : ", not \"" + words[wanted + 1] + "\"") };
    };

    if (command == "make")
    {
        wrongCount (2, "a SOUND and a RECORDING");
        o.command = Command::make;
        o.sound = parseSoundArgument (words[1]);
        o.recording = words[2];
    }
    else if (command == "list")
    {
        wrongCount (0, "no arguments");
        o.command = Command::list;
    }
    else if (command == "reset")
    {
        wrongCount (1, "a SOUND or all");
        o.command = Command::reset;
        // For "all", in lower case only, sound stays empty, which stands for every sound.
        if (words[1] != "all")
            o.sound = parseSoundArgument (words[1]);
    }
    else
    {
        throw UsageError { "unknown command \"" + command + "\": make, list or reset" };
    }

    return o;
}
} // namespace tonkel::kittool
