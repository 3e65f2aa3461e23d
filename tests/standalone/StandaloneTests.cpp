// The real standalone program on the X display of the test run (xvfb-run):
// started from the build, alone without its kit, and installed by the real
// install rules, through its link and by name; read back from the screen,
// played with xdotool (on a private JACK server, directly or through ALSA's
// JACK plug-in, recorded with jack_capture), closed as a window manager
// closes it or ended by SIGTERM; and started without a display, or asked for
// its help, version or an unknown option. Each run has an ALSA configuration
// of its own, so that what the machine's sound setup offers (a sound
// server's default device) changes nothing.
#include "RunningProgram.h"
#include "EditorView.h"
#include "HeardNotes.h"
#include "SignalAnalysis.h"
#include "engine/PluginProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <csignal>
#include <functional>
#include <unistd.h>

using namespace standalonetest;
using editortest::View;
using namespace heardnotes;

namespace
{
const std::string windowTitle = "Tonkel";

// A private folder that is removed again.
struct Scratch
{
    juce::TemporaryFile temp { "tonkel-standalone" };
    juce::File folder = temp.getFile();

    Scratch()  { folder.createDirectory(); }
    ~Scratch() { folder.deleteRecursively(); }
};

juce::String runCommand (const juce::StringArray& command, int& exitCode)
{
    juce::ChildProcess process;
    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
    {
        exitCode = -1;
        return "could not start " + command[0];
    }
    const auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (120000);
    exitCode = (int) process.getExitCode();
    return output;
}

// A program's stderr without the version line that the framework's debug
// builds print before anything else.
juce::String withoutDebugBanner (const juce::String& text)
{
    return text.startsWith ("JUCE v") ? text.fromFirstOccurrenceOf ("\n", false, false) : text;
}

// One install into a private prefix per test process, with the project's
// own install rules.
const juce::File& installedPrefix()
{
    static Scratch scratch;
    static const bool installed = []
    {
        int exitCode = 0;
        const auto output = runCommand ({ TONKEL_CMAKE, "--install", TONKEL_BUILD_DIR,
                                          "--prefix", scratch.folder.getFullPathName(),
                                          "--component", "Tonkel" }, exitCode);
        EXPECT_EQ (exitCode, 0) << output;
        return exitCode == 0;
    }();
    EXPECT_TRUE (installed);
    return scratch.folder;
}

// Where the editor's picture lies in a shot of the window, if it is there
// exactly: a few sample points rule most places out before a full compare.
std::optional<juce::Point<int>> findEditor (const juce::Image& shot, const View& view, int scale)
{
    const int width = view.width() * scale;
    const int height = view.height() * scale;
    std::vector<juce::Point<int>> samples;
    for (int i = 0; i < 64; ++i)
        samples.push_back ({ (i * 97) % width, (i * 31) % height });

    auto near = [] (juce::Colour a, juce::Colour b)
    {
        return std::abs (a.getRed() - b.getRed()) <= 2 && std::abs (a.getGreen() - b.getGreen()) <= 2
            && std::abs (a.getBlue() - b.getBlue()) <= 2;
    };

    for (int dy = 0; dy + height <= shot.getHeight(); ++dy)
        for (int dx = 0; dx + width <= shot.getWidth(); ++dx)
        {
            bool candidate = true;
            for (auto p : samples)
                if (! (candidate = near (shot.getPixelAt (dx + p.x, dy + p.y), view.at (p.x, p.y))))
                    break;

            if (candidate && editortest::compare (shot.getClippedImage ({ dx, dy, width, height }), view).mismatches == 0)
                return juce::Point<int> (dx, dy);
        }
    return {};
}

// The device notice: the framework's notification yellow across the window
// below the editor.
bool deviceNoticeBelow (const juce::Image& shot, juce::Point<int> editor, int editorHeight, int width)
{
    const int y = editor.y + editorHeight + 4;
    if (y >= shot.getHeight())
        return false;
    int yellow = 0;
    for (int x = editor.x; x < editor.x + width; ++x)
        yellow += shot.getPixelAt (x, y) == juce::Colours::lightgoldenrodyellow;
    return yellow > width / 2;
}

// The last look at a window whose editor was not found, kept when
// TONKEL_SCREENSHOT_DIR is set.
void keepLastShot (const juce::Image& shot)
{
    const auto dir = juce::SystemStats::getEnvironmentVariable ("TONKEL_SCREENSHOT_DIR", {});
    if (dir.isEmpty())
        return;
    const auto file = juce::File (dir).getNonexistentChildFile ("standalone-not-found", ".png");
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (shot, out);
}

void expectValidSettings (const juce::File& home)
{
    const auto file = home.getChildFile (".config/Tonkel.settings");
    ASSERT_TRUE (file.existsAsFile()) << file.getFullPathName();

    const auto xml = juce::XmlDocument::parse (file);
    ASSERT_NE (xml, nullptr) << file.loadFileAsString();
    EXPECT_TRUE (xml->hasTagName ("PROPERTIES"));

    juce::StringPairArray values;
    for (auto* value : xml->getChildWithTagNameIterator ("VALUE"))
        values.set (value->getStringAttribute ("name"), value->getStringAttribute ("val"));

    for (auto* name : { "filterState", "audioSetup", "windowX", "windowY" })
        EXPECT_TRUE (values.containsKey (name)) << name << " in " << file.loadFileAsString();

    juce::MemoryBlock state;
    EXPECT_TRUE (state.fromBase64Encoding (values["filterState"]) && state.getSize() > 0)
        << "the instrument's saved state: " << values["filterState"];
}

// The keys below the editor: the first screen rows under it where white keys
// fill most of the width, down to the last such row.
std::optional<juce::Range<int>> keyboardRows (const juce::Image& shot, juce::Point<int> editor, int width, int fromY)
{
    std::optional<juce::Range<int>> rows;
    for (int y = juce::jmax (0, fromY); y < shot.getHeight(); ++y)
    {
        int white = 0;
        for (int x = editor.x; x < editor.x + width && x < shot.getWidth(); ++x)
        {
            const auto c = shot.getPixelAt (x, y);
            white += c.getRed() >= 235 && c.getGreen() >= 235 && c.getBlue() >= 235;
        }
        if (white > width * 2 / 5)
            rows = rows ? rows->withEnd (y + 1) : juce::Range<int> (y, y + 1);
        else if (rows)
            break;
    }
    return rows;
}

juce::String runXdotool (const juce::StringArray& arguments)
{
    int exitCode = 0;
    juce::StringArray command { "xdotool" };
    command.addArray (arguments);
    const auto output = runCommand (command, exitCode);
    EXPECT_EQ (exitCode, 0) << command.joinIntoString (" ") << ": " << output;
    return output;
}

void clickAt (juce::Point<int> p)
{
    runXdotool ({ "mousemove", "--sync", juce::String (p.x), juce::String (p.y), "click", "1" });
}

// A note heard in the recording at an onset is the kit file's sound at the
// kit file's pitch.
void expectKitNote (const Sound& recording, size_t onset, int note, const char* how, int sound = 0)
{
    SCOPED_TRACE (juce::String (how) + ", note " + juce::String (note));
    const auto kit = juce::File (TONKEL_STANDALONE_PROGRAM).getSiblingFile ("Tonkel").getChildFile (TonkelAudioProcessor::sampleFileName (sound, note));
    const auto file = readSound (kit);
    ASSERT_EQ (file.rate, recording.rate) << kit.getFullPathName() << " is played unresampled by this server";
    const size_t length = (size_t) (0.3 * recording.rate);
    ASSERT_GE (file.samples.size(), length);

    const auto [fit, start] = bestFit (recording.samples, onset, file.samples, length);
    EXPECT_GT (fit, 0.98) << "the recording's shape against " << kit.getFileName();

    using namespace tonkel::kittest;
    const auto heard = fundamentalHz (recording.samples, { start, start + length }, recording.rate);
    const auto recorded = fundamentalHz (file.samples, { 0, length }, file.rate);
    ASSERT_GT (recorded, 0.0);
    EXPECT_NEAR (centsBetween (heard, recorded), 0.0, 5.0) << heard << " Hz heard, " << recorded << " Hz in " << kit.getFileName();
}

juce::Point<int> whiteKeyCentre (juce::Point<int> editor, juce::Range<int> rows, int width, int note, int scale)
{
    int index = 0, whiteKeys = 0;
    for (int n = TonkelAudioProcessor::lowestNote; n <= TonkelAudioProcessor::highestNote; ++n)
        if (! juce::MidiMessage::isMidiNoteBlack (n))
        {
            index += n < note;
            ++whiteKeys;
        }
    // Low on the key, below the black keys.
    return { editor.x + (2 * index + 1) * width / (2 * whiteKeys), rows.getEnd() - 8 * scale };
}

// The audio setup as the framework saves it, as chosen in the settings dialog.
juce::XmlElement audioSetup (const char* type, const char* device, int bufferSize = 0)
{
    juce::XmlElement setup ("DEVICESETUP");
    setup.setAttribute ("deviceType", type);
    setup.setAttribute ("audioOutputDeviceName", device);
    setup.setAttribute ("audioInputDeviceName", "");
    setup.setAttribute ("audioDeviceRate", 44100.0);
    if (bufferSize > 0)
        setup.setAttribute ("audioDeviceBufferSize", bufferSize);
    return setup;
}

void writeSettings (const juce::File& home, const juce::XmlElement& setup)
{
    const auto file = home.getChildFile (".config/Tonkel.settings");
    file.getParentDirectory().createDirectory();
    file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"audioSetup\">\n"
                          + setup.toString (juce::XmlElement::TextFormat().withoutHeader()) + "\n  </VALUE>\n</PROPERTIES>\n");
}

// The audio setup the program saved.
std::unique_ptr<juce::XmlElement> savedAudioSetup (const juce::File& home)
{
    const auto xml = juce::XmlDocument::parse (home.getChildFile (".config/Tonkel.settings"));
    if (xml == nullptr)
        return {};
    for (auto* value : xml->getChildWithTagNameIterator ("VALUE"))
        if (value->getStringAttribute ("name") == "audioSetup")
            return value->getFirstChildElement() != nullptr ? std::make_unique<juce::XmlElement> (*value->getFirstChildElement())
                                                            : juce::XmlDocument::parse (value->getStringAttribute ("val"));
    return {};
}

// ALSA's default device through JACK, as the framework names it.
constexpr const char* alsaThroughJackName = "JACK through ALSA (the test's)";

// ALSA reads ~/.asoundrc after the machine's own configuration, so its
// default device is the run's own. Either one that never opens (a card that
// is not there), listed as the framework's first choice; or the JACK plug-in
// of libasound2-plugins, which opens while a JACK server runs. Its two
// channels name no port to connect to (the plug-in connects only names);
// jack_capture records them. An underrun would cut that recording (the
// plug-in leaves JACK and joins it again, its connections gone), so where the
// test records, the settings choose that device with periods of 4096 frames,
// which a loaded test machine keeps full; the program's own buffer size is
// measured by the benchmark.
constexpr const char* alsaPlugins = "/usr/lib/x86_64-linux-gnu/alsa-lib";
constexpr const char* alsaJackClient = "tonkel-alsa";

void writeAlsaConfiguration (const juce::File& home, bool throughJack)
{
    home.getChildFile (".asoundrc").replaceWithText (throughJack
        ? juce::String ("pcm.!default { type jack name \"") + alsaJackClient + "\" playback_ports { 0 0 1 0 }\n"
          "  hint { show on description \"" + alsaThroughJackName + "\" } }\n"
        : juce::String ("pcm.!default { type hw card \"TonkelTestsNoCard\"\n"
          "  hint { show on description \"No device (the test's)\" } }\n"));
}

// The notice's height in screen rows: its yellow rows below the editor.
int noticeRows (const juce::Image& shot, juce::Point<int> editor, int editorHeight, int width)
{
    int rows = 0;
    for (int y = editor.y + editorHeight; y < shot.getHeight(); ++y)
    {
        int yellow = 0;
        for (int x = editor.x; x < editor.x + width; ++x)
            yellow += shot.getPixelAt (x, y) == juce::Colours::lightgoldenrodyellow;
        rows += yellow > width / 2;
    }
    return rows;
}

// What libjack prints about a server it cannot reach.
bool hasLibjackChatter (const juce::String& output)
{
    for (auto* line : { "Cannot connect to server", "jack server is not running", "JackShmReadWritePtr" })
        if (output.contains (line))
            return true;
    return false;
}

bool waitFor (std::function<bool()> condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::Thread::sleep (100);
    }
    return true;
}

enum class Start { built, aloneWithoutKit, installedLink, installedByName };
enum class Display { xvfb, unset, missing };
// What a row's audio world is: ALSA's default device never opens unless said.
enum class Audio
{
    none,                 // no JACK server
    jackWithoutServer,    // JACK chosen in the settings, no server
    jackWithoutServerAlsaPlays, // JACK chosen; ALSA's default is JACK's plug-in on a server without
                                // ports, which the framework takes for no server at all
    jackServer,           // JACK chosen, a server runs; its output recorded
    alsaAppearsLater,     // ALSA's default is JACK's plug-in (chosen), the server starts once the
                          // editor shows: the output opens while the program runs; recorded
    alsaDefaultAppearsLater, // the same with nothing chosen: the default device opens
    alsaChosenAt512,      // ALSA's default (JACK's plug-in, its server running) chosen with the
                          // framework's default buffer size, which the settings keep
};
enum class End { closeWindow, sigterm };

// What a row does once the editor shows.
enum class Play
{
    nothing,
    keyAndLetter,        // clicks note 64's key, types note 67's letter; both recorded
    clickKey,            // clicks note 64's key with no audio device open (no assertion in debug builds)
    clickIcon,           // clicks the Star's icon on the ruler
    hoverNoticeCorner,   // the notice's OK corner lights under the pointer
    hideKeyboardRestart, // hides the keys from the Options menu; a restart keeps them hidden
    ownThenInstalled,    // with own files of sound 0 (the Pocketa's, copied), clicks note 64's key,
                         // chooses "Use the installed sound again", clicks note 67's key; recorded
};

// A row that ends at once, without a window: its exit code, a line on
// stdout, and the whole of stderr.
struct Answer
{
    int exitCode;
    const char* stdoutLine;
    const char* stderrText;
};

struct Case
{
    const char* name;
    Start start;
    std::vector<std::string> arguments;
    Display display;
    std::optional<Answer> answer;
    bool rulerShown; // else the missing-samples notice
    int scale;
    Audio audio;
    Play play;
    End end;
};

void PrintTo (const Case& c, std::ostream* os) { *os << c.name; }

const std::vector<Case>& cases()
{
    // A table, one row a line.
    // clang-format off
    static const std::vector<Case> rows {
        // name                                       start                   arguments        display            answer   ruler  scale audio                     play                       end
        { "BuiltKitBesideItWindowClosed",             Start::built,           {},              Display::xvfb,     {},      true,  1,    Audio::none,              Play::nothing,             End::closeWindow },
        { "CopiedAloneWithoutKitSigterm",             Start::aloneWithoutKit, {},              Display::xvfb,     {},      false, 1,    Audio::none,              Play::nothing,             End::sigterm },
        { "InstalledThroughTheBinLinkSigterm",        Start::installedLink,   {},              Display::xvfb,     {},      true,  1,    Audio::none,              Play::nothing,             End::sigterm },
        { "InstalledByNameOnThePathWindowClosed",     Start::installedByName, {},              Display::xvfb,     {},      true,  1,    Audio::none,              Play::nothing,             End::closeWindow },
        { "KeyboardHiddenFromTheMenuStaysHidden",     Start::built,           {},              Display::xvfb,     {},      true,  1,    Audio::none,              Play::hideKeyboardRestart, End::closeWindow },
        { "KeyAndLetterPlayTheKitOnAJackServer",      Start::built,           {},              Display::xvfb,     {},      true,  1,    Audio::jackServer,        Play::keyAndLetter,        End::closeWindow },
        { "OwnSoundThenTheInstalledOneFromTheMenu",   Start::installedByName, {},              Display::xvfb,     {},      true,  1,    Audio::jackServer,        Play::ownThenInstalled,    End::closeWindow },
        { "JackChosenWithoutServerSaysSoQuietly",     Start::built,           {},              Display::xvfb,     {},      true,  1,    Audio::jackWithoutServer, Play::nothing,             End::sigterm },
        { "KeyClickedWithoutAudioDevice",             Start::built,           {},              Display::xvfb,     {},      true,  1,    Audio::none,              Play::clickKey,            End::closeWindow },
        { "JackChosenWithoutServerPlaysThroughAlsa",  Start::built,           {},              Display::xvfb,     {},      true,  1,    Audio::jackWithoutServerAlsaPlays, Play::nothing,    End::sigterm },
        { "AlsaDeviceAppearsAfterStartAndPlays",      Start::built,           {},              Display::xvfb,     {},      true,  1,    Audio::alsaAppearsLater,  Play::keyAndLetter,        End::closeWindow },
        { "AlsaDefaultAppearsAfterStartAndOpens",     Start::built,           {},              Display::xvfb,     {},      true,  1,    Audio::alsaDefaultAppearsLater, Play::nothing,       End::sigterm },
        { "AlsaChosenWithTheFrameworksBufferKeepsIt", Start::built,           {},              Display::xvfb,     {},      true,  1,    Audio::alsaChosenAt512,   Play::nothing,             End::sigterm },
        { "ScaleTwoSharpAndClickable",                Start::built,           { "--scale", "2" }, Display::xvfb,  {},      true,  2,    Audio::none,              Play::clickIcon,           End::closeWindow },
        { "ScaleTwoNoticeCornerHovers",               Start::aloneWithoutKit, { "--scale=2" }, Display::xvfb,     {},      false, 2,    Audio::none,              Play::hoverNoticeCorner,   End::sigterm },
        { "HelpWithoutDisplay",                       Start::built,           { "--help" },    Display::unset,    Answer { 0, "usage: tonkel [--scale F]", "" },                      true, 1, Audio::none, Play::nothing, End::sigterm },
        { "VersionWithoutDisplay",                    Start::installedByName, { "--version" }, Display::unset,    Answer { 0, "tonkel " TONKEL_VERSION, "" },                         true, 1, Audio::none, Play::nothing, End::sigterm },
        { "DisplayUnset",                             Start::built,           {},              Display::unset,    Answer { 1, nullptr, "tonkel: no display: DISPLAY is not set; tonkel needs a graphical session (set DISPLAY)\n" }, true, 1, Audio::none, Play::nothing, End::sigterm },
        { "DisplayThatDoesNotExist",                  Start::installedLink,   {},              Display::missing,  Answer { 1, nullptr, "tonkel: cannot open the display \":4719\"; tonkel needs a graphical session (set DISPLAY)\n" }, true, 1, Audio::none, Play::nothing, End::sigterm },
        { "UnknownOption",                            Start::built,           { "--bogus" },   Display::xvfb,     Answer { 2, nullptr, "tonkel: unknown option --bogus\nusage: tonkel [--scale F]\n       tonkel --help | --version\n(tonkel --help tells more)\n" }, true, 1, Audio::none, Play::nothing, End::sigterm },
    };
    // clang-format on
    return rows;
}

class Standalone : public testing::TestWithParam<Case>
{
};

} // namespace

// The program as a user starts it. With a display (no sound card or MIDI
// device here, unless the row brings a JACK server) every start shows the
// editor with the device notice and the keyboard below it, prints nothing
// from libjack, and every ending leaves exit code 0 and a settings file the
// framework can read back. Without one, or asked for its help or version, it
// answers at once.
TEST_P (Standalone, StartsShowsTheEditorAndQuitsCleanly)
{
    const auto& c = GetParam();
    Scratch scratch;
    const auto home = scratch.folder.getChildFile ("home");
    home.createDirectory();

    std::map<std::string, std::string> env { { "HOME", home.getFullPathName().toStdString() },
                                             { "XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toStdString() } };
    std::string program;

    // The user's own sounds: none, unless the row brings some.
    const auto ownFolder = scratch.folder.getChildFile ("data/tonkel/own");
    env["XDG_DATA_HOME"] = scratch.folder.getChildFile ("data").getFullPathName().toStdString();
    if (c.play == Play::ownThenInstalled)
    {
        ownFolder.createDirectory();
        const auto kit = juce::File (TONKEL_STANDALONE_PROGRAM).getSiblingFile ("Tonkel");
        for (int note = TonkelAudioProcessor::lowestNote; note <= TonkelAudioProcessor::highestNote; ++note)
            ASSERT_TRUE (kit.getChildFile (TonkelAudioProcessor::sampleFileName (5, note))
                             .copyFileTo (ownFolder.getChildFile (TonkelAudioProcessor::sampleFileName (0, note))));
    }

    switch (c.start)
    {
        case Start::built:
            program = TONKEL_STANDALONE_PROGRAM;
            break;
        case Start::aloneWithoutKit:
        {
            const auto alone = scratch.folder.getChildFile ("alone/" TONKEL_STANDALONE_FILE_NAME);
            alone.getParentDirectory().createDirectory();
            ASSERT_TRUE (juce::File (TONKEL_STANDALONE_PROGRAM).copyFileTo (alone));
            ASSERT_TRUE (alone.setExecutePermission (true));
            ASSERT_FALSE (alone.getSiblingFile ("Tonkel").exists());
            program = alone.getFullPathName().toStdString();
            break;
        }
        case Start::installedLink:
            program = installedPrefix().getChildFile (TONKEL_STANDALONE_INSTALLED_LINK).getFullPathName().toStdString();
            ASSERT_TRUE (juce::File (program).isSymbolicLink());
            break;
        case Start::installedByName:
        {
            const auto bin = installedPrefix().getChildFile (TONKEL_STANDALONE_INSTALLED_LINK).getParentDirectory();
            env["PATH"] = bin.getFullPathName().toStdString() + ":" + juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/bin:/bin").toStdString();
            program = TONKEL_STANDALONE_FILE_NAME;
            break;
        }
    }

    auto environment = environmentWith (env);
    if (c.display == Display::unset)
        environment.erase ("DISPLAY");
    else if (c.display == Display::missing)
        environment["DISPLAY"] = ":4719";

    std::vector<std::string> command { program };
    command.insert (command.end(), c.arguments.begin(), c.arguments.end());
    const auto output = scratch.folder.getChildFile ("output.txt");

    if (c.answer)
    {
        const auto errors = scratch.folder.getChildFile ("errors.txt");
        RunningProgram run (command, environment, output, errors);
        ASSERT_TRUE (run.started());
        const auto exitCode = run.waitForExit (20000);
        ASSERT_TRUE (exitCode.has_value()) << "still running";
        EXPECT_EQ (*exitCode, c.answer->exitCode) << "stdout:\n" << output.loadFileAsString() << "stderr:\n" << errors.loadFileAsString();
        if (c.answer->stdoutLine != nullptr)
            EXPECT_TRUE (juce::StringArray::fromLines (output.loadFileAsString()).contains (c.answer->stdoutLine)) << output.loadFileAsString();
        else
            EXPECT_EQ (output.loadFileAsString(), "");
        EXPECT_EQ (withoutDebugBanner (errors.loadFileAsString()), c.answer->stderrText);
        EXPECT_FALSE (home.getChildFile (".config/Tonkel.settings").exists()) << "nothing started, nothing saved";
        return;
    }

    const bool appearsLater = c.audio == Audio::alsaAppearsLater || c.audio == Audio::alsaDefaultAppearsLater;
    const bool alsaThroughJack = c.audio == Audio::jackWithoutServerAlsaPlays || c.audio == Audio::alsaChosenAt512 || appearsLater;
    if (c.audio == Audio::jackWithoutServer || c.audio == Audio::jackWithoutServerAlsaPlays || c.audio == Audio::jackServer)
        writeSettings (home, audioSetup ("JACK", "system"));
    if (c.audio == Audio::alsaChosenAt512)
        writeSettings (home, audioSetup ("ALSA", alsaThroughJackName, 512));
    if (c.audio == Audio::alsaAppearsLater)
        writeSettings (home, audioSetup ("ALSA", alsaThroughJackName, 4096));
    writeAlsaConfiguration (home, alsaThroughJack);

    // No server of the machine's answers where the row has none.
    environment["JACK_DEFAULT_SERVER"] = "tonkel-standalone-no-server";

    const auto recording = scratch.folder.getChildFile ("recording.wav");
    const auto startServer = scratch.folder.getChildFile ("start-the-server");
    if (c.audio == Audio::jackServer || alsaThroughJack)
    {
        if (! juce::File ("/usr/bin/jackd").existsAsFile() || ! juce::File ("/usr/bin/jack_capture").existsAsFile())
            GTEST_SKIP() << "jackd and jack_capture are needed (scripts/install-deps.sh installs them)";
        if (alsaThroughJack && ! juce::File (alsaPlugins).getChildFile ("libasound_module_pcm_jack.so").existsAsFile())
            GTEST_SKIP() << "ALSA's JACK plug-in is needed (libasound2-plugins; scripts/install-deps.sh installs it)";

        command.insert (command.begin(), { "bash", TONKEL_WITH_JACK_SERVER, recording.getFullPathName().toStdString(), "8" });
        if (alsaThroughJack)
            environment["TONKEL_JACK_RECORD"] = (juce::String (alsaJackClient) + ":out_000 " + alsaJackClient + ":out_001").toStdString();
        if (c.audio == Audio::jackWithoutServerAlsaPlays)
            environment["TONKEL_JACK_PORTS"] = "0";
        if (appearsLater)
            environment["TONKEL_JACK_START_AFTER"] = startServer.getFullPathName().toStdString();
    }

    View view;
    view.notice = ! c.rulerShown;
    view.scale = c.scale;
    const int width = view.width() * c.scale;
    const int height = view.height() * c.scale;

    // One start of the program, seen through to the editor's picture.
    struct Seen
    {
        juce::Rectangle<int> window;
        juce::Image shot;
        juce::Point<int> editor;
    };

    auto look = [&] (RunningProgram& run) -> std::optional<Seen>
    {
        std::optional<Seen> seen;
        juce::Image shot;
        waitFor ([&]
        {
            if (run.waitForExit (0))
                return true;
            if (auto area = run.window (windowTitle))
            {
                shot = editortest::screenshotOf (*area);
                if (auto at = findEditor (shot, view, c.scale))
                    seen = Seen { *area, shot, *at };
            }
            return seen.has_value();
        }, 60000);

        if (! seen && shot.isValid())
            keepLastShot (shot);
        EXPECT_TRUE (seen.has_value()) << (c.rulerShown ? "ruler" : "notice") << " not seen in a "
                                       << (shot.isValid() ? juce::String (shot.getWidth()) + " x " + juce::String (shot.getHeight()) + " window"
                                                          : juce::String ("window never found"))
                                       << "; program said:\n" << output.loadFileAsString();
        return seen;
    };

    auto end = [&] (RunningProgram& run)
    {
        if (c.end == End::closeWindow)
            EXPECT_TRUE (run.requestClose (windowTitle));
        else
            run.sendSignal (SIGTERM);

        const auto exitCode = run.waitForExit (30000);
        ASSERT_TRUE (exitCode.has_value()) << "still running";
        EXPECT_EQ (*exitCode, 0) << output.loadFileAsString();
        expectValidSettings (home);
    };

    RunningProgram run (command, environment, output);
    ASSERT_TRUE (run.started());
    auto seen = look (run);
    ASSERT_TRUE (seen.has_value());

    EXPECT_TRUE (deviceNoticeBelow (seen->shot, seen->editor, height, width)) << "the device notice under the editor";
    auto keys = keyboardRows (seen->shot, seen->editor, width, seen->editor.y + height);
    ASSERT_TRUE (keys.has_value()) << "the keyboard below the editor";
    EXPECT_GE (keys->getEnd(), seen->shot.getHeight() - 3 * c.scale) << "the keys at the window's bottom";
    EXPECT_GE (keys->getLength(), 50 * c.scale);

    if (appearsLater)
    {
        // The output is missing; the server starts; the program finds the
        // default device by itself, and the notice loses that line.
        ASSERT_TRUE (waitFor ([&] { return output.loadFileAsString().contains ("No audio output device is open: Tonkel is silent."); }, 10000))
            << output.loadFileAsString();
        const auto rowsBefore = noticeRows (seen->shot, seen->editor, height, width);
        ASSERT_TRUE (startServer.create());
        ASSERT_TRUE (waitFor ([&] { return output.loadFileAsString().contains (juce::String ("Audio output open (ALSA): ") + alsaThroughJackName + "."); }, 20000))
            << output.loadFileAsString();
        EXPECT_TRUE (waitFor ([&]
        {
            const auto area = run.window (windowTitle);
            if (! area)
                return false;
            const auto shot = editortest::screenshotOf (*area);
            const auto rows = noticeRows (shot, seen->editor, height, width);
            if (rows == 0 || rows >= rowsBefore)
                return false;
            seen->shot = shot;
            seen->window = *area;
            return true;
        }, 10000)) << "the notice one line shorter than its " << rowsBefore << " rows";
        keys = keyboardRows (seen->shot, seen->editor, width, seen->editor.y + height);
        ASSERT_TRUE (keys.has_value()) << "the keyboard below the shorter notice";
    }

    switch (c.play)
    {
        case Play::nothing:
            break;

        case Play::keyAndLetter:
        {
            ASSERT_TRUE (waitFor ([&] { return recording.getSiblingFile ("recording.wav.started").exists(); }, 30000))
                << "the recorder never started; program said:\n" << output.loadFileAsString();
            juce::Thread::sleep (1000);
            clickAt (seen->window.getPosition() + whiteKeyCentre (seen->editor, *keys, width, 64, c.scale));
            juce::Thread::sleep (1600);
            runXdotool ({ "key", "g" });
            ASSERT_TRUE (waitFor ([&] { return recording.getSiblingFile ("recording.wav.done").exists(); }, 30000));
            break;
        }

        case Play::ownThenInstalled:
        {
            ASSERT_TRUE (waitFor ([&] { return recording.getSiblingFile ("recording.wav.started").exists(); }, 30000))
                << "the recorder never started; program said:\n"
                << output.loadFileAsString();
            juce::Thread::sleep (1000);
            clickAt (seen->window.getPosition() + whiteKeyCentre (seen->editor, *keys, width, 64, c.scale));
            juce::Thread::sleep (300);
            // The Options button; from the menu's end: the keyboard's switch, then this item.
            clickAt (seen->window.getPosition() + juce::Point<int> (30, 14) * c.scale);
            juce::Thread::sleep (700);
            runXdotool ({ "key", "Up", "Up", "Return" });
            EXPECT_TRUE (waitFor ([&] { return ! ownFolder.getChildFile (TonkelAudioProcessor::sampleFileName (0, 64)).exists(); }, 10000))
                << "the own files still there";
            juce::Thread::sleep (1000);
            clickAt (seen->window.getPosition() + whiteKeyCentre (seen->editor, *keys, width, 67, c.scale));
            ASSERT_TRUE (waitFor ([&] { return recording.getSiblingFile ("recording.wav.done").exists(); }, 30000));
            break;
        }

        case Play::clickKey:
            clickAt (seen->window.getPosition() + whiteKeyCentre (seen->editor, *keys, width, 64, c.scale));
            juce::Thread::sleep (500);
            break;

        case Play::clickIcon:
        {
            // The Star, fourth on the ruler: 14 image pixels a picture, from 24, drawn at twice their size.
            constexpr int star = 3;
            clickAt (seen->window.getPosition() + seen->editor + juce::Point<int> (2 * (24 + 14 * star + 7), 24) * c.scale);
            view.sound = star;
            EXPECT_TRUE (waitFor ([&] { return findEditor (editortest::screenshotOf (seen->window), view, c.scale).has_value(); }, 10000))
                << "the Star chosen";
            break;
        }

        case Play::hoverNoticeCorner:
        {
            runXdotool ({ "mousemove", "--sync", juce::String (seen->window.getX() + seen->editor.x + 420 * c.scale),
                          juce::String (seen->window.getY() + seen->editor.y + 170 * c.scale) });
            view.hovered = true;
            EXPECT_TRUE (waitFor ([&] { return findEditor (editortest::screenshotOf (seen->window), view, c.scale).has_value(); }, 10000))
                << "the OK corner lit";
            break;
        }

        case Play::hideKeyboardRestart:
        {
            // The Options button at the title bar's left; the keyboard's switch is the menu's last item.
            clickAt (seen->window.getPosition() + juce::Point<int> (30, 14) * c.scale);
            juce::Thread::sleep (700);
            runXdotool ({ "key", "Up", "Return" });
            EXPECT_TRUE (waitFor ([&]
            {
                const auto area = run.window (windowTitle);
                return area && ! keyboardRows (editortest::screenshotOf (*area), seen->editor, width, seen->editor.y + height);
            }, 10000)) << "the keys gone";
            break;
        }
    }

    end (run);

    // What the user chose stays chosen: JACK while ALSA stood in for it, and
    // a buffer size the framework itself leaves out as its default.
    const auto saved = savedAudioSetup (home);
    const auto savedText = saved != nullptr ? saved->toString() : juce::String ("nothing saved");
    if (c.audio == Audio::jackWithoutServer || c.audio == Audio::jackWithoutServerAlsaPlays || c.audio == Audio::jackServer)
    {
        EXPECT_TRUE (saved != nullptr && saved->getStringAttribute ("deviceType") == "JACK") << savedText;
    }
    if (c.audio == Audio::alsaChosenAt512)
    {
        EXPECT_TRUE (saved != nullptr && saved->getIntAttribute ("audioDeviceBufferSize") == 512) << savedText;
    }

    const auto said = output.loadFileAsString();
    EXPECT_FALSE (said.contains ("JUCE Assertion failure")) << said; // debug builds
    EXPECT_FALSE (hasLibjackChatter (said)) << said;
    EXPECT_EQ (said.contains ("No audio output device is open"),
               c.audio != Audio::jackServer && c.audio != Audio::jackWithoutServerAlsaPlays && c.audio != Audio::alsaChosenAt512) << said;
    EXPECT_EQ (said.contains ("no JACK server is running (start one, or choose ALSA)"), c.audio == Audio::jackWithoutServer) << said;
    EXPECT_EQ (said.contains (juce::String ("JACK is chosen, but no JACK server is running, so Tonkel plays through ALSA: ") + alsaThroughJackName + "."),
               c.audio == Audio::jackWithoutServerAlsaPlays) << said;
    EXPECT_EQ (said.contains ("Audio output open"), appearsLater) << said;
    EXPECT_TRUE (said.contains ("No MIDI input is open: play with the keys below, or connect a MIDI keyboard.")) << said;

    if (c.play == Play::keyAndLetter)
    {
        const auto heard = readSound (recording);
        ASSERT_EQ (heard.rate, 44100.0);
        const auto first = onsetFrom (heard.samples, 0);
        ASSERT_TRUE (first.has_value()) << "nothing heard";
        EXPECT_GT (*first, (size_t) (heard.rate / 2)) << "silence before the click";
        expectKitNote (heard, *first, 64, "clicked");

        // Each note rings at most a second; the letter follows 1.6 s later.
        const auto second = onsetFrom (heard.samples, *first + (size_t) (1.1 * heard.rate));
        ASSERT_TRUE (second.has_value()) << "the letter's note not heard";
        expectKitNote (heard, *second, 67, "typed");
    }

    if (c.play == Play::ownThenInstalled)
    {
        const auto heard = readSound (recording);
        ASSERT_EQ (heard.rate, 44100.0);
        const auto first = onsetFrom (heard.samples, 0);
        ASSERT_TRUE (first.has_value()) << "nothing heard";
        expectKitNote (heard, *first, 64, "clicked: the own file (the Pocketa's)", 5);
        const auto second = onsetFrom (heard.samples, *first + (size_t) (1.1 * heard.rate));
        ASSERT_TRUE (second.has_value()) << "the letter's note not heard";
        expectKitNote (heard, *second, 67, "clicked after the menu: the installed Tavio");
    }

    if (c.play == Play::hideKeyboardRestart)
    {
        RunningProgram again ({ program }, environment, output);
        ASSERT_TRUE (again.started());
        const auto restarted = look (again);
        ASSERT_TRUE (restarted.has_value());
        EXPECT_FALSE (keyboardRows (restarted->shot, restarted->editor, width, restarted->editor.y + height)) << "the keys stay hidden";
        EXPECT_TRUE (output.loadFileAsString().contains ("No MIDI input is open: show the keyboard (Options menu), or connect a MIDI keyboard."))
            << output.loadFileAsString();
        end (again);
    }
}

INSTANTIATE_TEST_SUITE_P (Starts, Standalone, testing::ValuesIn (cases()),
                          [] (const testing::TestParamInfo<Case>& row) { return std::string (row.param.name); });

// The desktop entry of an install validates, names the installed link and
// icon, and the link leads to the installed program.
TEST (Standalone, DesktopEntryOfAnInstall)
{
    const auto& prefix = installedPrefix();
    const auto entry = prefix.getChildFile (TONKEL_STANDALONE_INSTALLED_ENTRY);
    ASSERT_TRUE (entry.existsAsFile());

    int exitCode = 0;
    const auto complaints = runCommand ({ "desktop-file-validate", entry.getFullPathName() }, exitCode);
    EXPECT_EQ (exitCode, 0) << complaints;
    EXPECT_TRUE (complaints.trim().isEmpty()) << complaints;

    juce::StringPairArray keys;
    for (const auto& line : juce::StringArray::fromLines (entry.loadFileAsString()))
        if (line.contains ("="))
            keys.set (line.upToFirstOccurrenceOf ("=", false, false), line.fromFirstOccurrenceOf ("=", false, false));

    EXPECT_EQ (keys["Name"], "Tonkel");
    EXPECT_EQ (keys["Type"], "Application");
    EXPECT_EQ (keys["Categories"], "AudioVideo;Audio;Music;");

    const auto link = prefix.getChildFile (TONKEL_STANDALONE_INSTALLED_LINK);
    EXPECT_EQ (keys["Exec"].unquoted(), link.getFullPathName());
    EXPECT_TRUE (link.isSymbolicLink());
    EXPECT_EQ (link.getLinkedTarget(), prefix.getChildFile (TONKEL_STANDALONE_INSTALLED_PROGRAM));
    EXPECT_EQ (::access (link.getFullPathName().toRawUTF8(), X_OK), 0);

    // An icon of the hicolor theme, where desktops look for it by size.
    const juce::File icon (keys["Icon"]);
    EXPECT_TRUE (icon.isAChildOf (prefix)) << icon.getFullPathName();
    EXPECT_TRUE (icon.getFullPathName().endsWith ("/icons/hicolor/64x64/apps/tonkel.png")) << icon.getFullPathName();
    const auto image = juce::ImageFileFormat::loadFrom (icon);
    EXPECT_EQ (image.getWidth(), 64);
    EXPECT_EQ (image.getHeight(), 64);
}
