/*
 * Turns the command line into an Options value and writes the --help text, with one table of rows
 * behind both. parseOptions walks the arguments, finds each option's row and calls its apply
 * function, which checks the value and stores it. Checks that involve more than one argument wait
 * until the walk is over, since options may come in any order. helpText prints the same rows, with
 * the limits that the parser checks against. Bad input leaves as a UsageError.
 */
#include "Options.h"

#include "Errors.h"
#include "Wording.h"
#include "model/TonkelModel.h"

#include <functional>

namespace tonkel::render
{
namespace
{
// Bad values all get one form: "--rate expects a number from 8000 to 384000, not "x"".
UsageError expected (const juce::String& option, const juce::String& what, const juce::String& text)
{
    return { option + " expects " + what + ", not \"" + text + "\"" };
}

// A number option's limits: the parser keeps to them and --help names them.
struct Range
{
    double low, high;

    juce::String text() const { return numberText (low) + " to " + numberText (high); }
};

double parseNumber (const juce::String& option, const juce::String& text, Range range)
{
    const auto t = text.trim();
    const auto v = t.getDoubleValue();

    // An empty text would read as 0, which --tail and --wait allow, so it is refused by itself.
    // The character test stops "48000Hz" from passing as 48000, and the negated comparison also
    // turns away a NaN.
    if (t.isEmpty() || ! t.containsOnly ("0123456789.+-eE") || ! (v >= range.low && v <= range.high))
        throw expected (option, "a number from " + range.text(), text);

    return v;
}

int parseInteger (const juce::String& option, const juce::String& text, Range range)
{
    const auto t = text.trim();
    const auto v = t.getLargeIntValue();

    // Digits only, so a sign or an exponent is refused: "-1" and "5e2" both fail. The length limit
    // keeps a long row of digits from wrapping round to a value in range.
    if (t.isEmpty() || ! t.containsOnly ("0123456789") || t.length() > 12 || v < (juce::int64) range.low || v > (juce::int64) range.high)
        throw expected (option, "a whole number from " + range.text(), text);

    return (int) v;
}

juce::File fileArgument (const juce::String& text)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (text);
}

constexpr Range rates { 8000.0, 384000.0 }, blocks { 1.0, 65536.0 }, seconds { 0.0, 600.0 },
                lengths { 1.0, 1000000.0 }, sounds { 0.0, (double) model::lastSound };

// The options, once: --help is written from these rows and the parser reads
// the command line by them. (The manual page is kept in step by a test.)
struct OptionRow
{
    std::vector<const char*> names; // as --help shows them; the last is the long name
    const char* value;              // the value's name in --help, or null for a switch
    juce::String help;              // its lines in --help
    // findOption accepts these, but helpText prints only names, so an alias shows up only if help
    // mentions it.
    std::vector<const char*> aliases = {};
    // Gets the option as the user typed it, so an error about --sound says --sound and not
    // --program.
    std::function<void (Options&, const juce::String& option, const juce::String& value)> apply = {};
};

// Built on the first call and kept until the program ends, so the row pointers findOption hands
// out stay valid.
const std::vector<OptionRow>& optionRows()
{
    static const Options defaults;

    static const std::vector<OptionRow> rows {
        { { "--module" }, "PATH",
          "the module: a VST3 bundle (Tonkel.vst3), an LV2 bundle\n"
          "(Tonkel.lv2) or a VST2 .so (default: the first installed\n"
          "module of the format, as listed below)",
          {}, [] (Options& o, auto&, auto& v) { o.module = fileArgument (v); } },
        { { "--format" }, "F",
          "vst3, vst2 or lv2 (default: from the module's name: lv2\n"
          "for a .lv2 bundle, vst2 for a .so file, else vst3;\n"
          "vst3 when searching)",
          {}, [] (Options& o, auto& n, auto& v)
          {
              host::ModuleFormat f;
              if (! host::parseFormat (v, f))
                  throw expected (n, "vst3, vst2 or lv2", v);
              o.format = f;
          } },
        { { "--midi" }, "FILE", "the Standard MIDI File to play (or give it on its own)",
          {}, [] (Options& o, auto&, auto& v) { o.midiOption = true; o.midi = fileArgument (v); } },
        { { "--out" }, "FILE",
          "the WAV file to write (default: the MIDI file's name\n"
          "with .wav, in the current folder)",
          {}, [] (Options& o, auto&, auto& v) { o.out = fileArgument (v); } },
        { { "--rate" }, "HZ", "sample rate, " + rates.text() + " (default " + numberText (defaults.rate) + ")",
          {}, [] (Options& o, auto& n, auto& v) { o.rate = parseNumber (n, v, rates); } },
        { { "--block" }, "N", "block size in samples, " + blocks.text() + " (default " + juce::String (defaults.block) + ")",
          {}, [] (Options& o, auto& n, auto& v) { o.block = parseInteger (n, v, blocks); } },
        { { "--program" }, "N",
          "initial sound, " + sounds.text() + " (alias --sound); program changes\n"
          "in the file switch it later",
          { "--sound" }, [] (Options& o, auto& n, auto& v) { o.program = parseInteger (n, v, sounds); } },
        { { "--limit" }, "on|off",
          juce::String ("the ") + model::limit.name + " switch (default: the plug-in's, on)",
          {}, [] (Options& o, auto& n, auto& v)
          {
              // Compared exactly, without trimming: "On" or " on" is refused.
              if (v != "on" && v != "off")
                  throw expected (n, "on or off", v);
              // Without this option the value stays unset and render leaves the plug-in's own
              // setting alone.
              o.limit = v == "on";
          } },
        { { "--tail" }, "SECONDS",
          "audio kept after the end of the music: the later of\n"
          "the last note's end and the file's end-of-track time,\n"
          + seconds.text() + " (default " + numberText (defaults.tail) + ")",
          {}, [] (Options& o, auto& n, auto& v) { o.tail = parseNumber (n, v, seconds); } },
        { { "--max-length" }, "SECONDS",
          "the longest audio to render, tail included, " + lengths.text() + "\n"
          "(default " + numberText (defaults.maxLength) + "); a longer file is refused",
          {}, [] (Options& o, auto& n, auto& v) { o.maxLength = parseNumber (n, v, lengths); } },
        { { "--bits" }, "16|24|32",
          "16- or 24-bit integer samples (default " + juce::String (defaults.bits) + "), or 32-bit\n"
          "float (with the extended format header)",
          {}, [] (Options& o, auto& n, auto& v)
          {
              o.bits = v.trim().getIntValue();
              // getIntValue reads "24bit" as 24, so the digits are checked as well. An empty text
              // passes that check but reads as 0 and fails the comparison.
              if (! v.trim().containsOnly ("0123456789") || (o.bits != 16 && o.bits != 24 && o.bits != 32))
                  throw expected (n, "16, 24 or 32", v);
          } },
        { { "--wait" }, "SECONDS",
          "longest wait for the plug-in's samples, " + seconds.text() + "\n"
          "(default " + numberText (defaults.wait) + ")",
          {}, [] (Options& o, auto& n, auto& v) { o.wait = parseNumber (n, v, seconds); } },
        { { "--quiet" }, nullptr, "no progress output, notes or warnings; errors only",
          {}, [] (Options& o, auto&, auto&) { o.quiet = true; } },
        { { "--version" }, nullptr,
          "the tool's version and that of the plug-in it would\n"
          "use (the --module or --format given, or the default)",
          {}, [] (Options& o, auto&, auto&) { o.version = true; } },
        { { "-h", "--help" }, nullptr, "this text",
          {}, [] (Options& o, auto&, auto&) { o.help = true; } },
    };

    return rows;
}

// Matches whole arguments only, so "--rate=48000" finds no row; the value has to be the next
// argument.
const OptionRow* findOption (const juce::String& arg)
{
    for (const auto& row : optionRows())
    {
        for (const auto* name : row.names)
            if (arg == name)
                return &row;
        for (const auto* name : row.aliases)
            if (arg == name)
                return &row;
    }

    return nullptr;
}
} // namespace

juce::String usageText()
{
    return "usage: tonkel-render [options] MIDIFILE\n"
           "       tonkel-render [options] --midi MIDIFILE\n";
}

juce::String helpText()
{
    auto text = usageText();
    text << "\n"
            "Renders a Standard MIDI File through a Tonkel plug-in module and writes a\n"
            "stereo WAV file.\n"
            "\n";

    for (const auto& row : optionRows())
    {
        auto shown = juce::StringArray (row.names.data(), (int) row.names.size()).joinIntoString (", ");
        if (row.value != nullptr)
            shown << " " << row.value;

        auto lines = juce::StringArray::fromLines (row.help);
        // Two spaces, a 20-wide name and two more make the 24 columns that the later lines are
        // indented by. "--max-length SECONDS" fills the 20 exactly; a longer entry would push its
        // first line out of step.
        text << "  " << shown.paddedRight (' ', 20) << "  " << lines[0] << "\n";
        for (int i = 1; i < lines.size(); ++i)
            text << juce::String().paddedRight (' ', 24) << lines[i] << "\n";
    }

    text << "\n"
            "Without --module the first of these that exists is used, for the format\n"
            "that --format names (vst3 if none):\n";

    for (const auto format : host::allFormats())
    {
        const auto& info = host::infoOf (format);
        // Two spaces and a 6-wide name match the 8 spaces before the system folders.
        text << "  " << juce::String (info.option).paddedRight (' ', 6) << "$HOME/" << info.homeFolder << "/" << info.moduleName << "\n";

        for (const auto& folder : host::systemFolders (format))
            text << "        " << folder << "/" << info.moduleName << "\n";
    }

    text << "\n"
            "Exit status:\n";

    for (const auto& [status, meaning] : exitStatuses())
        text << "  " << juce::String (status).paddedRight (' ', 4) << meaning << "\n";

    // A shell reports 128 plus the signal's number: 1, 2 and 15 here.
    text << "Stopped by SIGHUP, SIGINT or SIGTERM, it ends by that signal (a shell's\n"
            "status 129, 130 or 143) and writes nothing.\n";

    return text;
}

// Works from left to right, so a repeated option keeps its last value and the first bad argument
// throws, even after --help. With "--rate 48000 song.mid" the first pass takes two arguments and
// the second starts at the file.
Options parseOptions (const juce::StringArray& args)
{
    Options o;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];

        // A file whose name starts with a dash would be taken for an option here; --midi takes it.
        if (! arg.startsWith ("-"))
        {
            // The MIDI file on its own, so that "tonkel-render song.mid" works.
            if (o.midiOnItsOwn)
                throw UsageError { "unexpected argument \"" + arg + "\"" };
            o.midiOnItsOwn = true;
            o.midi = fileArgument (arg);
            continue;
        }

        const auto* row = findOption (arg);

        if (row == nullptr)
            throw UsageError { "unknown option " + arg };

        juce::String value;
        if (row->value != nullptr)
        {
            if (i + 1 >= args.size())
                throw UsageError { arg + " needs a value" };
            // Taken whatever it looks like: in "--tail --quiet" the second is the value, which
            // parseNumber then refuses. arg still refers to the option, as it was bound before i
            // moved.
            value = args[++i];
        }

        row->apply (o, arg, value);
    }

    // Returns before the MIDI file is asked for, so midi and out may still be null.
    if (o.version || o.help)
        return o;

    if (o.midiOnItsOwn && o.midiOption)
        throw UsageError { "give the MIDI file once: on its own or with --midi, not both" };

    if (o.midi == juce::File())
        throw UsageError { "--midi is required (or the MIDI file on its own: tonkel-render song.mid)" };

    // Only the name comes from the MIDI file: songs/a.mid gives a.wav in the current folder, not
    // in songs. This needs midi to be set, so it follows the check above.
    if (o.out == juce::File())
        o.out = juce::File::getCurrentWorkingDirectory().getChildFile (o.midi.getFileNameWithoutExtension() + ".wav");

    return o;
}
} // namespace tonkel::render
