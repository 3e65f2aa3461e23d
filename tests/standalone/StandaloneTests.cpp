// The real standalone program on the X display of the test run (xvfb-run):
// started from the build, alone without its kit, and installed by the real
// install rules, through its link and by name; read back from the screen,
// closed as a window manager closes it or ended by SIGTERM.
#include "RunningProgram.h"
#include "EditorView.h"

#include <csignal>
#include <unistd.h>

using namespace standalonetest;
using editortest::View;

namespace
{
constexpr int editorWidth = 468;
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
std::optional<juce::Point<int>> findEditor (const juce::Image& shot, const View& view)
{
    const int height = view.height();
    std::vector<juce::Point<int>> samples;
    for (int i = 0; i < 64; ++i)
        samples.push_back ({ (i * 97) % editorWidth, (i * 31) % height });

    auto near = [] (juce::Colour a, juce::Colour b)
    {
        return std::abs (a.getRed() - b.getRed()) <= 2 && std::abs (a.getGreen() - b.getGreen()) <= 2
            && std::abs (a.getBlue() - b.getBlue()) <= 2;
    };

    for (int dy = 0; dy + height <= shot.getHeight(); ++dy)
        for (int dx = 0; dx + editorWidth <= shot.getWidth(); ++dx)
        {
            bool candidate = true;
            for (auto p : samples)
                if (! (candidate = near (shot.getPixelAt (dx + p.x, dy + p.y), view.at (p.x, p.y))))
                    break;

            if (candidate && editortest::compare (shot.getClippedImage ({ dx, dy, editorWidth, height }), view).mismatches == 0)
                return juce::Point<int> (dx, dy);
        }
    return {};
}

// The device notice: the framework's notification yellow across the window
// below the editor.
bool deviceNoticeBelow (const juce::Image& shot, juce::Point<int> editor, int editorHeight)
{
    const int y = editor.y + editorHeight + 4;
    if (y >= shot.getHeight())
        return false;
    int yellow = 0;
    for (int x = editor.x; x < editor.x + editorWidth; ++x)
        yellow += shot.getPixelAt (x, y) == juce::Colours::lightgoldenrodyellow;
    return yellow > editorWidth / 2;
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

enum class Start { built, aloneWithoutKit, installedLink, installedByName };
enum class End { closeWindow, sigterm };

struct Case
{
    const char* name;
    Start start;
    bool rulerShown; // else the missing-samples notice
    End end;
};
} // namespace

// No sound card and no MIDI device here: every start shows the editor with
// the device notice below it, and every ending leaves exit code 0 and a
// settings file the framework can read back.
TEST (Standalone, StartsShowsTheEditorAndQuitsCleanly)
{
    const Case cases[] {
        { "built, kit beside it, window closed",        Start::built,           true,  End::closeWindow },
        { "copied alone without a kit, SIGTERM",        Start::aloneWithoutKit, false, End::sigterm },
        { "installed, through the bin link, SIGTERM",   Start::installedLink,   true,  End::sigterm },
        { "installed, by name on the PATH, window closed", Start::installedByName, true, End::closeWindow },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Scratch scratch;
        const auto home = scratch.folder.getChildFile ("home");
        home.createDirectory();

        std::map<std::string, std::string> env { { "HOME", home.getFullPathName().toStdString() },
                                                 { "XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toStdString() } };
        std::string program;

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

        const auto output = scratch.folder.getChildFile ("output.txt");
        RunningProgram run ({ program }, environmentWith (env), output);
        ASSERT_TRUE (run.started());

        View view;
        view.notice = ! c.rulerShown;

        // The kit loads while the window shows; the picture settles on the
        // ruler or grows to the notice.
        std::optional<juce::Point<int>> editorAt;
        juce::Image shot;
        const auto end = juce::Time::getMillisecondCounter() + 60000;
        while (! editorAt && juce::Time::getMillisecondCounter() < end && ! run.waitForExit (0))
        {
            if (auto area = run.window (windowTitle))
            {
                shot = editortest::screenshotOf (*area);
                editorAt = findEditor (shot, view);
            }
            if (! editorAt)
                juce::Thread::sleep (200);
        }

        if (! editorAt && shot.isValid())
            keepLastShot (shot);
        ASSERT_TRUE (editorAt.has_value()) << (c.rulerShown ? "ruler" : "notice") << " not seen in a "
                                           << (shot.isValid() ? juce::String (shot.getWidth()) + " x " + juce::String (shot.getHeight()) + " window"
                                                              : juce::String ("window never found"))
                                           << "; program said:\n" << output.loadFileAsString();
        EXPECT_TRUE (deviceNoticeBelow (shot, *editorAt, view.height())) << "the device notice under the editor";
        EXPECT_TRUE (output.loadFileAsString().contains ("No audio output device is open")) << output.loadFileAsString();

        if (c.end == End::closeWindow)
            EXPECT_TRUE (run.requestClose (windowTitle));
        else
            run.sendSignal (SIGTERM);

        const auto exitCode = run.waitForExit (30000);
        ASSERT_TRUE (exitCode.has_value()) << "still running";
        EXPECT_EQ (*exitCode, 0) << output.loadFileAsString();
        expectValidSettings (home);
    }
}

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
