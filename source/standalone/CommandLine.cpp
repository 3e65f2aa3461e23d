/*
 * Reads the program's options into a CommandLine, words the texts a terminal gets, and tries the X
 * display before a window is wanted. Results go back as values: nothing here prints or exits, so
 * acting on them is up to the caller. The help text is put together when asked for, from the usage
 * lines, the kit's folders and the settings' options, so it shows the paths that hold for the
 * running program.
 */
#include "standalone/CommandLine.h"

#include "standalone/OnScreenKeyboard.h"
#include "util/CapturedStandardError.h"
#include "engine/PluginProcessor.h"
#include "kit/SampleKit.h"

#include <dlfcn.h>

namespace tonkel::standalone
{
namespace
{
// Both ends are allowed. The refusal in parseCommandLine and the help text spell out 1 and 4
// themselves, so a new limit has to be written there too.
constexpr double lowestScale = 1.0, highestScale = 4.0;

// Middle C, note 60, counts as C4, so note 59 reads B3; the on-screen keyboard counts the same
// way.
juce::String noteName (int note) { return juce::MidiMessage::getMidiNoteName (note, true, true, 4); }
} // namespace

// Goes from left to right: the last of --help and --version wins, and the first argument refused
// ends the parse as a usage error, even after --help. The list must not hold the program's name,
// which would be refused as an unexpected argument.
CommandLine parseCommandLine (const juce::StringArray& arguments)
{
    CommandLine result;
    auto refuse = [&result] (const juce::String& message)
    {
        result.action = CommandLine::Action::usageError;
        result.error = message;
        return result;
    };

    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& arg = arguments[i];

        if (arg == "-h" || arg == "--help")
            result.action = CommandLine::Action::help;
        else if (arg == "--version")
            result.action = CommandLine::Action::version;
        else if (arg == "--scale" || arg.startsWith ("--scale="))
        {
            // --scale=2 takes what follows the equals sign; --scale 2 takes the next argument and
            // steps i past it, so that the loop doesn't meet the 2 as an argument of its own.
            juce::String value;
            if (arg.containsChar ('='))
                value = arg.fromFirstOccurrenceOf ("=", false, false);
            else if (i + 1 < arguments.size())
                value = arguments[++i];
            else
                return refuse ("--scale needs a value");

            // getDoubleValue alone would read 2 from "2x", so the characters are checked first,
            // which also refuses signs and exponents. An empty value, as in --scale=, reads as 0
            // and fails the lower limit.
            if (! value.containsOnly ("0123456789.") || value.getDoubleValue() < lowestScale || value.getDoubleValue() > highestScale)
                return refuse ("--scale expects a number from 1 to 4, not \"" + value + "\"");
            result.scale = value.getDoubleValue();
        }
        else if (arg.startsWith ("-"))
            return refuse ("unknown option " + arg);
        else
            return refuse ("unexpected argument \"" + arg + "\"");
    }
    return result;
}

juce::String programName (const char* argv0)
{
    // Only the last part of the path is kept: /usr/bin/tonkel gives tonkel. A null or empty argv0
    // leads to the fixed name.
    const auto name = argv0 != nullptr ? juce::File::createFileWithoutCheckingPath (argv0).getFileName() : juce::String();
    return name.isNotEmpty() ? name : juce::String ("tonkel");
}

juce::PropertiesFile::Options settingsOptions()
{
    // The framework's usual place: ~/.config/<name>.settings.
    juce::PropertiesFile::Options options;
    options.applicationName = JucePlugin_Name;
    options.filenameSuffix  = ".settings";
    options.folderName      = "~/.config";
    return options;
}

juce::String usageText (const juce::String& name)
{
    return "usage: " + name + " [--scale F]\n"
           "       " + name + " --help | --version\n";
}

juce::String helpText (const juce::String& name)
{
    // The loader's search, for the program as it runs.
    const auto folder = tonkel::kit::programFolder();
    juce::String text = usageText (name);
    text << "\n"
            "Plays " JucePlugin_Name " in a window of its own: fifteen sounds on MIDI notes "
         << TonkelAudioProcessor::lowestNote << "-" << TonkelAudioProcessor::highestNote << "\n"
            "(" << noteName (TonkelAudioProcessor::lowestNote) << " to " << noteName (TonkelAudioProcessor::highestNote) << "), "
            "from every MIDI input and from the keyboard below the instrument,\n"
            "by mouse or with the computer's keys:\n"
            "  " << OnScreenKeyboard::computerKeysHint() << ".\n"
            "Audio output (ALSA or JACK) and MIDI inputs: Options > Audio/MIDI Settings.\n"
            "\n"
            "  --scale F     draw the window F times as large (1 to 4; default 1), on top\n"
            "                of the scale the desktop asks for\n"
            "  --version     the program's name and version\n"
            "  -h, --help    this text\n"
            "\n"
            "Settings (audio device, MIDI inputs, keyboard shown, the instrument's state):\n"
            "  " << settingsOptions().getDefaultFile().getFullPathName() << "\n"
            "Sample kit (II_NN.wav: sound 00-" << juce::String (tonkel::model::lastSound).paddedLeft ('0', 2) << ", note " << TonkelAudioProcessor::lowestNote << "-" << TonkelAudioProcessor::highestNote << "), looked for in:\n"
            "  " << tonkel::kit::ownSoundsFolder().getFullPathName() << "/ (your own sounds: tonkel-kit)\n"
            "  " << folder.getChildFile (tonkel::kit::folderName).getFullPathName() << "/\n"
            "  " << folder.getFullPathName() << "/\n"
            "\n"
            "Needs an X display (DISPLAY). See also: man " << name << "\n";
    return text;
}

juce::String versionText (const juce::String& name)
{
    return name + " " JucePlugin_VersionString "\n";
}

std::optional<juce::String> displayProblem (const juce::String& name)
{
    const auto displayName = juce::SystemStats::getEnvironmentVariable ("DISPLAY", {});
    if (displayName.isEmpty())
        return "no display: DISPLAY is not set; " + name + " needs a graphical session (set DISPLAY)";

    // The framework opens the display without checking the result everywhere
    // it later uses it; the same library is asked here first, loaded at run
    // time as the framework loads it.
    using OpenDisplay = void* (*) (const char*);
    using CloseDisplay = int (*) (void*);
    void* x11 = ::dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    if (x11 == nullptr)
        return "cannot load the X11 library (libX11.so.6); " + name + " needs it to open its window";

    auto openDisplay = reinterpret_cast<OpenDisplay> (::dlsym (x11, "XOpenDisplay"));
    auto closeDisplay = reinterpret_cast<CloseDisplay> (::dlsym (x11, "XCloseDisplay"));
    // Filled in and returned at the end, not at once, so that the library is closed whichever way
    // the test goes.
    std::optional<juce::String> problem;

    if (openDisplay == nullptr || closeDisplay == nullptr)
        problem = "the X11 library (libX11.so.6) lacks XOpenDisplay";
    else
    {
        // Xlib explains a refused connection on stderr itself; the program's
        // own line says it once.
        CapturedStandardError xlibOutput;
        // Opening is the whole test: the connection is closed again straight away and not handed
        // on.
        auto* display = openDisplay (displayName.toRawUTF8());
        xlibOutput.finish();

        if (display != nullptr)
            closeDisplay (display);
        else
            problem = "cannot open the display \"" + displayName + "\"; " + name + " needs a graphical session (set DISPLAY)";
    }

    ::dlclose (x11);
    return problem;
}
} // namespace tonkel::standalone
