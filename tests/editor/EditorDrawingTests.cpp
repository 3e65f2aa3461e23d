// What the editor puts on the screen, read back from the X server, and how
// many frames it draws for it.
#include "EditorHarness.h"
#include "EditorView.h"

#include "TonkelIdentity.h"

#include <cmath>
#include <functional>
#include <optional>
#include <sys/resource.h>
#include <thread>

using namespace editortest;

namespace
{
// Screenshots for the documentation are kept when TONKEL_SCREENSHOT_DIR is set.
void keepScreenshot (const juce::Image& shot, const char* name)
{
    const auto dir = juce::SystemStats::getEnvironmentVariable ("TONKEL_SCREENSHOT_DIR", {});
    if (dir.isEmpty())
        return;
    const auto file = juce::File (dir).getChildFile (name);
    // FileOutputStream appends to an existing file, so an old screenshot has to go first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (shot, out);
}

// Gives the whole text when it holds no line feed, as with a log of one entry.
std::string lastLineOf (const juce::String& text)
{
    return text.fromLastOccurrenceOf ("\n", false, false).toStdString();
}

// Counts strongly red pixels: red above 200 and green below 40, with blue ignored. White and grey
// fail on green, black on red. The right and bottom edges of the area are exclusive.
int redPixels (const juce::Image& shot, juce::Rectangle<int> area)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = shot.getPixelAt (x, y);
            n += c.getRed() > 200 && c.getGreen() < 40;
        }
    return n;
}
} // namespace

TEST (EditorDrawing, RulerWithTheCurrentSoundsIcon)
{
    // The first, a middle and the last of the fifteen sounds.
    for (const int sound : { 0, 7, 14 })
    {
        SCOPED_TRACE ("sound " + std::to_string (sound));
        auto processor = loadedProcessor();
        // Set before the editor exists, so its opening frames must already show this sound.
        processor->parameters.getParameter (tonkel::model::sound.id)->setValueNotifyingHost (tonkel::model::normalisedSound (sound));

        EditorWindow window (*processor);
        ASSERT_TRUE (window.waitUntilDrawn());
        // Checked ahead of the pixels, so that a wrong index is not mistaken for a drawing error.
        ASSERT_EQ (window->soundIndex.load(), sound);

        const auto shot = screenshot (*window);
        View view;
        view.sound = sound;
        EXPECT_SHOWS (shot, view);

        if (sound == 7)
            keepScreenshot (shot, "screenshot-ruler.png");
    }
}

// At a host's scale factor (as hosts on high-density screens set it) the
// editor is drawn twice as large inside the host's window, and its pixel art
// stays sharp: every image pixel becomes 2 x 2 screen pixels.
TEST (EditorDrawing, RulerSharpAtAHostsScaleFactor)
{
    auto processor = loadedProcessor();
    // Declared before the window, so the editor is deleted first, while its parent component still
    // exists.
    juce::Component host;
    EditorWindow window (*processor);
    // EditorWindow has put the editor on the desktop as a window of its own; here it has to become
    // a child of the host component instead.
    window->removeFromDesktop();
    window->setScaleFactor (2.0f);
    window->setTopLeftPosition (0, 0);
    host.addAndMakeVisible (*window);
    // The bounds in the parent include the scale factor, so the host becomes 2 * 468 = 936 pixels
    // wide, while the editor's own coordinates stay unscaled.
    host.setBounds (window->getBoundsInParent().withPosition (40, 40));
    ASSERT_EQ (host.getWidth(), 2 * 468);
    host.addToDesktop (0);
    host.setVisible (true);
    // Moving the editor to another window gives it a new context, which does not request drawing
    // by itself. Setting the counter by hand does, and waitUntilDrawn then waits for it to fall
    // below zero.
    window->redrawFrames = 2;
    ASSERT_TRUE (window.waitUntilDrawn());

    View view;
    view.scale = 2;
    EXPECT_SHOWS (screenshotOf (host.getScreenBounds()), view);
}

// Red text shows black, the grey ground stays; the OK corner is red only while hovered.
TEST (EditorDrawing, NoticeAndItsHoveredCorner)
{
    auto processor = loadedProcessor();
    // The entry is timestamped, so its text is known only after logging; the expected line is
    // therefore taken from the log below.
    processor->logger.debug (juce::String ("Could not restore the saved state"), true);
    processor->samplesMissing = true;

    EditorWindow window (*processor);
    ASSERT_TRUE (window.waitUntilDrawn());
    ASSERT_EQ (window->getHeight(), 180);

    View view;
    view.notice = true;
    view.linesFromBottom = { lastLineOf (processor->logger.getLogText()) };
    // A line holds 57 cells. A longer entry would wrap, and the single expected line would no
    // longer match.
    ASSERT_LE (view.linesFromBottom[0].size(), 57u) << "one display line";

    const auto plain = screenshot (*window);
    EXPECT_SHOWS (plain, view);
    EXPECT_EQ (redPixels (plain, { 0, 0, 468, 180 }), 0);
    keepScreenshot (plain, "screenshot-notice.png");

    // (400, 170) lies inside the corner, which spans x 374 to 467 and y 153 to 179.
    window->mouseMove (mouseAt (*window, 400, 170));
    ASSERT_TRUE (window->closeHovered.load());
    ASSERT_TRUE (window.waitUntilDrawn());

    const auto hovered = screenshot (*window);
    view.hovered = true;
    EXPECT_SHOWS (hovered, view);
    EXPECT_GT (redPixels (hovered, { 374, 153, 94, 27 }), 100) << "the OK label";
    // The two rectangles, everything left of the corner and the part above it, cover the rest of
    // the 468 x 180 editor without overlap.
    EXPECT_EQ (redPixels (hovered, { 0, 0, 374, 180 }) + redPixels (hovered, { 374, 0, 94, 153 }), 0);

    // Leaving the editor must clear the hover, and with it all red.
    window->mouseExit (mouseAt (*window, 0, 0));
    ASSERT_TRUE (window.waitUntilDrawn());
    EXPECT_EQ (redPixels (screenshot (*window), { 0, 0, 468, 180 }), 0);
}

// Every change is drawn in exactly three frames; frames requested afterwards draw nothing.
TEST (EditorDrawing, ThreeFramesPerChange)
{
    auto processor = loadedProcessor();
    // Gives the editor its notice, which the hover and dismissal steps below need.
    processor->samplesMissing = true;
    EditorWindow window (*processor);

    // Waits for the counter to run out and then for ten more presented frames. A frame drawn too
    // late or once too often would fall into that span and show up in the counts.
    auto settle = [&]
    {
        ASSERT_TRUE (pumpUntil ([&] { return window->redrawFrames.load() < 0; }));
        const auto presented = glprobe::swaps();
        ASSERT_TRUE (pumpUntil ([&] { return glprobe::swaps() >= presented + 10; }));
    };

    // EditorWindow resets the program counts on opening, so these totals belong to the opening
    // alone.
    settle();
    EXPECT_EQ (window.drawnFrames(), 3) << "opening";
    EXPECT_EQ (window.logDraws(), 3);

    struct Change { const char* name; std::function<void()> make; };
    // The rows share one editor and run in order, each from the state the previous one left: the
    // exit ends the first hover, and the dismissal follows the second. The host change comes from
    // a thread of its own, joined at once, so it is made off the message thread but is complete
    // before settle() runs.
    const Change changes[] {
        { "hover on",         [&] { window->mouseMove (mouseAt (*window, 400, 170)); } },
        { "mouse exit",       [&] { window->mouseExit (mouseAt (*window, 0, 0)); } },
        { "host change",      [&] { std::thread ([&] { processor->parameters.getParameter (tonkel::model::sound.id)->setValueNotifyingHost (0.5f); }).join(); } },
        { "hover on again",   [&] { window->mouseMove (mouseAt (*window, 400, 170)); } },
        { "dismissal",        [&] { window->mouseDown (mouseAt (*window, 0, 0)); } },
        { "click on an icon", [&] { window->mouseDown (mouseAt (*window, 76, 20)); } },
    };

    for (const auto& change : changes)
    {
        SCOPED_TRACE (change.name);
        // Lets earlier frames finish before the counts are read, so that the differences below
        // belong to this change only.
        settle();
        const auto before = window.drawnFrames();
        const auto logBefore = window.logDraws();

        change.make();
        settle();

        EXPECT_EQ (window.drawnFrames() - before, 3);
        EXPECT_EQ (window.logDraws() - logBefore, 3);
        EXPECT_EQ (window->redrawFrames.load(), -1);
    }
}

// The log's display lines stand on the bottom edge, newest last, one cell per byte.
TEST (EditorDrawing, LogOverlay)
{
    // 10 digits, 26 small letters and the 21 capitals from A to U fill exactly one display line.
    const std::string bytes57 = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTU";
    ASSERT_EQ (bytes57.size(), 57u);

    struct Entry { std::string text; bool timestamp; };
    struct Case
    {
        const char* name;
        std::vector<Entry> entries;
        std::vector<std::string> linesFromBottom; // empty: the stored last line
    };

    // Wrapping happens as soon as the 57th cell is filled. A last line of exactly 57 bytes
    // therefore leaves an empty line at the bottom, while a line feed right after a full line adds
    // no blank one. In the last case 9 characters take 14 cells, since the smiley alone is three
    // bytes. Its literal is split before the "e" because the hex escape would otherwise take that
    // letter in as a digit.
    const Case cases[] {
        { "one timestamped entry", { { "State version 9 is not known", true } }, {} },
        { "60 bytes wrap 57 + 3", { { bytes57 + "xyz", false } }, { "xyz", bytes57 } },
        { "newest two lines show", { { "first line", false }, { "second", false }, { "third", false } },
          { "third", "second", "first line" } },
        { "a full line then a line feed", { { bytes57 + "\nnext", false } }, { "next", bytes57 } },
        { "a last line of 57 bytes", { { "older", false }, { bytes57, false } }, { "", bytes57, "older" } },
        { "beyond ASCII, byte by byte", { { "Gr\xc3\xbc\xc3\x9f" "e \xe2\x98\xba \xc2\xb1", false } },
          { "Gr\xc3\xbc\xc3\x9f" "e \xe2\x98\xba \xc2\xb1" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto processor = loadedProcessor();
        // All entries are logged before the editor opens, so it has to draw text that was there
        // before its context.
        for (const auto& e : c.entries)
            processor->logger.debug (juce::String::fromUTF8 (e.text.c_str()), e.timestamp);

        EditorWindow window (*processor);
        ASSERT_TRUE (window.waitUntilDrawn());

        View view;
        view.linesFromBottom = c.linesFromBottom;
        // The time of a stamped entry cannot be written into the table, so the stored line is the
        // expected one, and its form is checked here instead.
        if (view.linesFromBottom.empty())
        {
            view.linesFromBottom = { lastLineOf (processor->logger.getLogText()) };
            const auto& line = view.linesFromBottom[0];
            // The stamp ends at the first space. Rebuilding the line from the stamp, one space and
            // the entry's text shows that nothing else was added.
            const auto time = line.substr (0, line.find (' '));
            EXPECT_EQ (line, time + " " + c.entries[0].text);
            EXPECT_TRUE (juce::String (time).matchesWildcard ("*:??:??", false)) << time;
        }

        EXPECT_SHOWS (screenshot (*window), view);
    }
}

// Closing the editor releases its GL objects; a new one draws everything again
// and the log keeps its entries. A context recreated under the same editor
// waits for the next change.
TEST (EditorDrawing, ContextClosedAndCreatedAgain)
{
    auto processor = loadedProcessor();
    processor->logger.debug (juce::String ("kept across editors"), false);
    const auto logText = processor->logger.getLogText();

    View view;
    view.linesFromBottom = { "kept across editors" };

    // The window closes at the end of each round while the processor and its logger live on, so
    // the second editor must build its GL objects anew for the same log.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE ("editor " + std::to_string (round + 1));
        EditorWindow window (*processor);
        ASSERT_TRUE (window.waitUntilDrawn());
        EXPECT_SHOWS (screenshot (*window), view);
        EXPECT_EQ (processor->logger.getLogText(), logText);
    }

    EditorWindow window (*processor);
    ASSERT_TRUE (window.waitUntilDrawn());
    // Taken before the context goes; a higher count later proves that the new context has compiled
    // the scene's shaders again.
    const auto compiled = glprobe::sceneVertexSources();

    window->removeFromDesktop();
    glprobe::resetUses(); // the new context may hand out the same program names
    window->addToDesktop (0);
    window->setVisible (true);
    ASSERT_TRUE (pumpUntil ([&] { return glprobe::sceneVertexSources() > compiled; }));
    // Ten presented frames give the new context the chance to draw; none of them may.
    const auto presented = glprobe::swaps();
    ASSERT_TRUE (pumpUntil ([&] { return glprobe::swaps() >= presented + 10; }));
    EXPECT_EQ (window.drawnFrames(), 0) << "a new context does not touch the redraw counter";

    // Nothing is hovered, yet a mouse exit still counts as a change and starts the three frames.
    window->mouseExit (mouseAt (*window, 0, 0));
    ASSERT_TRUE (window.waitUntilDrawn());
    EXPECT_EQ (window.drawnFrames(), 3);
    EXPECT_SHOWS (screenshot (*window), view);
}

// A stage the driver will not compile raises its alert; creation goes on.
TEST (EditorDrawing, ShaderFailureAlerts)
{
    struct Case { bool vertex, fragment; juce::StringArray titles; };
    // Titles are in alphabetical order, because the ones found are sorted before they are
    // compared.
    const Case cases[] {
        { true,  false, { "Vertex shader error" } },
        { false, true,  { "Fragment shader error" } },
        { true,  true,  { "Fragment shader error", "Vertex shader error" } },
    };

    const auto tail = juce::String ("\n\nPlease mail me this info along with your graphics card and os details at ")
                    + TonkelIdentity::supportEmail + ". THANKS!";
    ASSERT_TRUE (juce::String (TonkelIdentity::supportEmail).contains ("@"));

    // Collects the alert windows now on the desktop. The result is a separate list, so a loop over
    // it is not disturbed when alerts close.
    auto alerts = []
    {
        juce::Array<juce::AlertWindow*> found;
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            if (auto* a = dynamic_cast<juce::AlertWindow*> (juce::Desktop::getInstance().getComponent (i)))
                found.add (a);
        return found;
    };

    auto processor = loadedProcessor();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.titles.joinIntoString (" + "));
        // The probe's counters run on across cases, so only the differences from here mean
        // anything.
        const auto vertexBefore = glprobe::sceneVertexSources();
        const auto fragmentBefore = glprobe::sceneFragmentSources();

        // Has to be set before the window opens, as the shaders are compiled when its context is
        // created.
        glprobe::breakSceneShaders (c.vertex, c.fragment);
        {
            EditorWindow window (*processor);
            ASSERT_TRUE (pumpUntil ([&] { return alerts().size() == c.titles.size(); }));
            ASSERT_TRUE (pumpUntil ([&] { return window->redrawFrames.load() < 0; })) << "frames still drawn";
            // Switched back only after the alerts are up and the frames have run out, so that no
            // stage of this editor compiles unbroken by accident.
            glprobe::breakSceneShaders (false, false);

            // Each stage is handed over exactly once, even if the other one fails: there is no
            // retry and no early exit.
            EXPECT_EQ (glprobe::sceneVertexSources() - vertexBefore, 1);
            EXPECT_EQ (glprobe::sceneFragmentSources() - fragmentBefore, 1);
            EXPECT_EQ (processor->logger.context, &window->openGLContext) << "the log was set up";
            EXPECT_NE (window->vertexBuffer, 0u);

            juce::StringArray titles;
            for (auto* alert : alerts())
            {
                titles.add (alert->getName());
                // The description is expected to hold the title, a full stop and a space, then the
                // message. If that prefix is missing, the result is empty and the check of the
                // tail fails.
                const auto message = alert->getDescription().fromFirstOccurrenceOf (alert->getName() + ". ", false, false);
                EXPECT_TRUE (message.endsWith (tail)) << message;
                EXPECT_TRUE (message.dropLastCharacters (tail.length()).containsIgnoreCase ("error"))
                    << "the compiler's log leads: " << message;

                juce::StringArray buttons;
                for (auto* child : alert->getChildren())
                    if (auto* button = dynamic_cast<juce::TextButton*> (child))
                        buttons.add (button->getButtonText());
                EXPECT_EQ (buttons, juce::StringArray ("OK!"));
            }
            titles.sort (false);
            EXPECT_EQ (titles, c.titles);

            // Closes the alerts as a button would, then waits until none is left, because the next
            // case counts alerts from zero.
            for (auto* alert : alerts())
                alert->exitModalState (0);
            ASSERT_TRUE (pumpUntil ([&] { return alerts().isEmpty(); }));
        }
        pumpMessages (50);
    }
}

// Nothing changes, nothing is drawn: every requested frame ends at the
// counter test. Prints the process's CPU time over ten idle seconds.
TEST (EditorDrawing, IdleEditorDrawsNothing)
{
    auto processor = loadedProcessor();
    EditorWindow window (*processor);
    ASSERT_TRUE (window.waitUntilDrawn());

    const auto drawn = window.drawnFrames();
    const auto logged = window.logDraws();
    const auto presented = glprobe::swaps();

    // Adds user and system time of the whole process, so the render thread's work counts as well
    // as this thread's.
    auto cpuSeconds = []
    {
        rusage usage {};
        getrusage (RUSAGE_SELF, &usage);
        return (double) (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
             + (double) (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    };

    const auto cpuBefore = cpuSeconds();
    const auto end = juce::Time::getMillisecondCounter() + 10000;
    // Passing false waits for a message instead of polling, so the loop itself adds little to the
    // measured time. The end is tested only between messages, so the run can last slightly over
    // ten seconds.
    while (juce::Time::getMillisecondCounter() < end)
        juce::dispatchNextMessageOnSystemQueue (false);
    const auto cpu = cpuSeconds() - cpuBefore;

    std::cout << "[ idle     ] editor open 10 s, nothing changing: " << cpu << " s CPU ("
              << (glprobe::swaps() - presented) << " frames requested and presented)" << std::endl;
    RecordProperty ("idle_cpu_seconds_per_10s", juce::String (cpu, 3).toStdString());

    // Without presented frames the unchanged counts below would prove nothing, as drawing would
    // never have had an occasion.
    EXPECT_GT (glprobe::swaps() - presented, 0) << "frames were requested";
    EXPECT_EQ (window.drawnFrames(), drawn);
    EXPECT_EQ (window.logDraws(), logged);
    EXPECT_EQ (window->redrawFrames.load(), -1);
}
