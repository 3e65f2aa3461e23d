// The editor in a real window: clicks on the ruler, the notice's hover and
// dismissal, the view states, host changes of the sound, open/close churn.
#include "EditorHarness.h"

#include <atomic>
#include <thread>

using namespace editortest;

namespace
{
juce::RangedAudioParameter& soundParameter (TonkelAudioProcessor& p)
{
    return *p.parameters.getParameter (tonkel::model::sound.id);
}

void setSound (TonkelAudioProcessor& p, int index)
{
    soundParameter (p).setValueNotifyingHost (tonkel::model::normalisedSound (index));
}

struct Click
{
    int x, y;
    int selects; // -1: ignored
};
} // namespace

// Clicks are tested in ruler-image pixels (view / 2): icon i answers in
// columns 24 + 14i .. 36 + 14i and rows 5..19; the column after each is a gap.
TEST (EditorClicks, RulerGrid)
{
    const Click clicks[] {
        { 48, 10, 0 },  { 50, 10, 0 },  { 464, 39, 14 }, { 465, 20, 14 },
        { 72, 20, 0 },  { 74, 10, -1 }, { 75, 10, -1 },  { 76, 10, 1 },
        { 466, 20, -1 }, { 467, 20, -1 }, { 46, 20, -1 }, { 47, 20, -1 },
        { 100, 8, -1 }, { 100, 9, -1 },  { 100, 10, 1 },  { 100, 39, 1 },
        { 242, 20, -1 }, { 243, 20, -1 }, { 244, 20, 7 }, { 269, 20, 7 }, { 270, 20, -1 },
        { 410, 20, -1 }, { 411, 20, -1 }, { 412, 20, 13 },
        { 10, 20, -1 }, { 30, 20, -1 },  { 0, 0, -1 },
    };

    auto processor = loadedProcessor();
    EditorWindow window (*processor);
    ASSERT_TRUE (window.waitUntilDrawn());
    ASSERT_EQ (window->getHeight(), 40);

    const int sentinel = 9;
    for (const auto& c : clicks)
    {
        SCOPED_TRACE ("click at " + std::to_string (c.x) + "," + std::to_string (c.y));
        setSound (*processor, sentinel);
        ASSERT_EQ (window->soundIndex.load(), sentinel);

        window->mouseDown (mouseAt (*window, c.x, c.y));

        const int expected = c.selects < 0 ? sentinel : c.selects;
        EXPECT_FLOAT_EQ (soundParameter (*processor).getValue(), tonkel::model::normalisedSound (expected));
        EXPECT_EQ (window->soundIndex.load(), expected);
        EXPECT_EQ (processor->playingSound(), expected);
    }
}

// Hover is judged on moves; a click dismisses only while hovered, wherever it lands.
TEST (EditorClicks, NoticeHoverAndDismiss)
{
    enum Action { move, down, exitWindow };
    struct Step
    {
        Action action;
        int x, y;
        bool hoveredAfter;
        bool redraws;
        bool noticeAfter;
    };

    const Step steps[] {
        { down, 400, 170, false, false, true },  // no hover yet: nothing happens
        { move, 383, 170, false, false, true },
        { move, 400, 161, false, false, true },
        { move, 384, 162, true,  true,  true },
        { move, 467, 179, true,  false, true },  // still on: no redraw
        { move, 383, 170, false, true,  true },
        { move, 383, 170, false, false, true },
        { move, 500, 200, true,  true,  true },
        { move, 400, 161, false, true,  true },
        { move, 384, 162, true,  true,  true },
        { exitWindow, 0, 0, false, true, true },
        { down, 400, 170, false, false, true },  // the exit cleared the hover
        { move, 384, 162, true,  true,  true },
        { down, 5, 5, false, true, false },      // dismissed, click position irrelevant
    };

    auto processor = loadedProcessor();
    processor->samplesMissing = true;
    EditorWindow window (*processor);
    ASSERT_TRUE (window.waitUntilDrawn());
    ASSERT_EQ (window->getHeight(), 180);

    int index = 0;
    for (const auto& s : steps)
    {
        SCOPED_TRACE ("step " + std::to_string (index++));
        window->redrawFrames = -1;
        const auto event = mouseAt (*window, s.x, s.y);

        switch (s.action)
        {
            case move:       window->mouseMove (event); break;
            case down:       window->mouseDown (event); break;
            case exitWindow: window->mouseExit (event); break;
        }

        EXPECT_EQ (window->closeHovered.load() && window->noticeShown.load(), s.hoveredAfter);
        EXPECT_EQ (window->redrawFrames.load(), s.redraws ? 2 : -1);
        EXPECT_EQ (window->noticeShown.load(), s.noticeAfter);
        EXPECT_EQ (processor->samplesMissing.get(), s.noticeAfter);
        EXPECT_EQ (window->getHeight(), s.noticeAfter ? 180 : 40);
        EXPECT_EQ (window->getWidth(), 468);
        if (! s.noticeAfter)
        {
            EXPECT_EQ (processor->logger.height.load(), 40);
        }
    }

    // The notice does not come back in this editor, whatever the loader says.
    processor->samplesMissing = true;
    pumpMessages (300);
    EXPECT_FALSE (window->noticeShown.load());
    EXPECT_EQ (window->getHeight(), 40);

    // The ruler view takes clicks again.
    window->mouseDown (mouseAt (*window, 76, 20));
    EXPECT_EQ (window->soundIndex.load(), 1);
}

TEST (EditorClicks, MouseExitRedrawsRulerToo)
{
    auto processor = loadedProcessor();
    EditorWindow window (*processor);
    ASSERT_TRUE (window.waitUntilDrawn());

    window->mouseMove (mouseAt (*window, 400, 30));
    EXPECT_EQ (window->redrawFrames.load(), -1) << "the ruler has no hover";
    window->mouseExit (mouseAt (*window, 400, 30));
    EXPECT_EQ (window->redrawFrames.load(), 2);
}

// Which view an editor starts in and where its polling of the loader leads.
TEST (EditorViews, StatesFollowTheLoaderFlags)
{
    enum Start { missing, clean, loading };
    struct Case
    {
        const char* name;
        Start start;
        bool reportMissingLater;   // the loader reports a missing file after opening
        int heightAtOpen;
        bool settledAtOpen;
        int finalHeight;
    };

    const Case cases[] {
        { "opened with samples missing",         missing, false, 180, true,  180 },
        { "opened after a clean load",           clean,   true,  40,  true,  40 },
        { "opened while loading, then missing",  loading, true,  40,  false, 180 },
        { "opened while loading, then clean",    loading, false, 40,  false, 40 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto processor = loadedProcessor();

        // The flags are the loader's report; the kit beside the tests is complete,
        // so the other reports are staged here.
        processor->samplesMissing = c.start == missing;
        processor->loaderDone = c.start != loading;

        EditorWindow window (*processor);
        EXPECT_EQ (window->getWidth(), 468);
        EXPECT_EQ (window->getHeight(), c.heightAtOpen);
        EXPECT_EQ (window->loadSettled, c.settledAtOpen);
        EXPECT_EQ (window->noticeShown.load(), c.start == missing);

        pumpMessages (200);
        EXPECT_EQ (window->getHeight(), c.heightAtOpen) << "nothing changed yet";

        if (c.start == missing)
            processor->samplesMissing = false; // a polling editor would drop the notice

        if (c.reportMissingLater)
            processor->samplesMissing = true;

        processor->loaderDone = true;

        if (c.finalHeight != c.heightAtOpen)
        {
            ASSERT_TRUE (pumpUntil ([&] { return window->getHeight() == c.finalHeight; }, 3000));
            EXPECT_EQ (processor->logger.height.load(), c.finalHeight);
        }

        ASSERT_TRUE (pumpUntil ([&] { return window->loadSettled; }, 3000));
        pumpMessages (200);
        EXPECT_EQ (window->getHeight(), c.finalHeight);
        EXPECT_EQ (window->noticeShown.load(), c.finalHeight == 180);

        // Settled: later reports change nothing.
        processor->samplesMissing = c.finalHeight != 180;
        pumpMessages (200);
        EXPECT_EQ (window->getHeight(), c.finalHeight);
    }
}

// A host change of the sound shows its icon at once and names the undo
// transaction on the message thread, whichever thread made the change.
TEST (EditorHostChanges, SoundSevenNamesTheTransaction)
{
    const juce::String expectedName ("Changed sound to sound7");

    for (const bool fromOtherThread : { false, true })
    {
        SCOPED_TRACE (fromOtherThread ? "from another thread" : "from the message thread");
        auto processor = loadedProcessor();
        EditorWindow window (*processor);
        ASSERT_TRUE (window.waitUntilDrawn());

        // A change already recorded, so the name has a transaction to land on.
        setSound (*processor, 3);
        ASSERT_TRUE (pumpUntil ([&] { return processor->undoManager.canUndo(); }, 3000));
        ASSERT_FALSE (processor->undoManager.getUndoDescriptions().contains (expectedName));
        window->redrawFrames = -1;

        if (fromOtherThread)
        {
            std::thread host ([&] { setSound (*processor, 7); });
            host.join();

            EXPECT_EQ (window->soundIndex.load(), 7);
            EXPECT_EQ (window->redrawFrames.load(), 2);
            EXPECT_FALSE (processor->undoManager.getUndoDescriptions().contains (expectedName))
                << "named off the message thread";

            EXPECT_TRUE (pumpUntil ([&] { return processor->undoManager.getUndoDescriptions().contains (expectedName); }, 1000));
        }
        else
        {
            setSound (*processor, 7);

            EXPECT_EQ (window->soundIndex.load(), 7);
            EXPECT_EQ (window->redrawFrames.load(), 2);
            EXPECT_EQ (processor->undoManager.getCurrentTransactionName(), expectedName);
        }

        pumpMessages (200);
        EXPECT_TRUE (processor->undoManager.getUndoDescriptions().contains (expectedName));
        EXPECT_EQ (processor->playingSound(), 7);
    }
}

// A late off-thread change must not reach an editor that is already gone.
TEST (EditorHostChanges, OffThreadChangeAfterEditorClosed)
{
    auto processor = loadedProcessor();
    {
        EditorWindow window (*processor);
        ASSERT_TRUE (window.waitUntilDrawn());
        std::thread host ([&] { setSound (*processor, 5); });
        host.join();
    }
    pumpMessages (200);
    EXPECT_EQ (processor->playingSound(), 5);
}

// Fifty editors opened and closed on one processor while the audio thread
// renders and automates the sound.
TEST (EditorLifetime, OpenCloseWhileProcessing)
{
    auto processor = loadedProcessor();
    processor->prepareToPlay (44100.0, 256);

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        int block = 0;
        while (running)
        {
            midi.clear();
            if (block % 8 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 59 + block % 21, (juce::uint8) 100), 17);
            if (block % 50 == 0)
                setSound (*processor, (block / 50) % 15);
            processor->processBlock (buffer, midi);
            ++blocks;
            ++block;
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });

    int drawnEditors = 0;
    for (int i = 0; i < 50; ++i)
    {
        EditorWindow window (*processor, { 40 + (i % 5) * 20, 40 });
        if (pumpUntil ([&] { return window.drawnFrames() > 0; }, 5000))
            ++drawnEditors;
        window->mouseExit (mouseAt (*window, 0, 0));
        pumpMessages (i % 3 == 0 ? 0 : 20);
    }

    running = false;
    audio.join();

    EXPECT_EQ (drawnEditors, 50);
    EXPECT_GT (blocks.load(), 50);
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), 0);
}
