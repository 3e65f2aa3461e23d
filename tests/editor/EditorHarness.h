#pragma once

#include <gtest/gtest.h>

#include "editor/PluginEditor.h"
#include "ProcessorHarness.h"
#include "GLProbe.h"
#include "EditorView.h"

#include <memory>

namespace editortest
{
using tonkeltest::pumpMessages;
using tonkeltest::pumpUntil;

// A processor whose loader has read the kit beside the test program.
inline std::unique_ptr<TonkelAudioProcessor> loadedProcessor()
{
    auto processor = std::make_unique<TonkelAudioProcessor>();
    EXPECT_TRUE (tonkeltest::waitForSamples (*processor));
    EXPECT_FALSE (processor->samplesMissing.get());
    return processor;
}

inline TonkelAudioProcessorEditor& asEditor (juce::AudioProcessorEditor* editor)
{
    auto* tonkel = dynamic_cast<TonkelAudioProcessorEditor*> (editor);
    if (tonkel == nullptr)
        throw std::runtime_error ("createEditor did not make a TonkelAudioProcessorEditor");
    return *tonkel;
}

// The editor as a host shows it: made by the processor, in a top-level window
// of its own at a known place on the screen.
struct EditorWindow
{
    explicit EditorWindow (TonkelAudioProcessor& p, juce::Point<int> at = { 40, 40 })
        : processor (p), editor ((glprobe::resetUses(), &asEditor (p.createEditor())))
    {
        editor->setTopLeftPosition (at);
        editor->addToDesktop (0);
        editor->setVisible (true);
    }

    ~EditorWindow() { close(); }

    void close()
    {
        if (editor != nullptr)
        {
            delete editor;
            editor = nullptr;
        }
    }

    TonkelAudioProcessorEditor* operator->() const { return editor; }
    TonkelAudioProcessorEditor& operator*() const { return *editor; }

    unsigned int sceneProgram() const { return editor->sceneShader != nullptr ? editor->sceneShader->getProgramID() : 0u; }
    unsigned int logProgram() const { return processor.logger.shader != nullptr ? processor.logger.shader->getProgramID() : 0u; }

    // Frames drawn by this editor's current context: the scene's program is
    // made current once per drawn frame, the log's once per drawlog. (Program
    // names repeat between contexts, hence the reset on opening.)
    std::int64_t drawnFrames() const { const auto id = sceneProgram(); return id == 0 ? 0 : glprobe::uses (id); }
    std::int64_t logDraws() const { const auto id = logProgram(); return id == 0 ? 0 : glprobe::uses (id); }

    // Waits until the pending change has been drawn and the last drawn frame
    // is on the screen (two more frames presented after the counter ran out).
    bool waitUntilDrawn (int timeoutMs = 15000) const
    {
        if (! pumpUntil ([this] { return editor->redrawFrames.load() < 0; }, timeoutMs))
            return false;
        const auto presented = glprobe::swaps();
        return pumpUntil ([presented] { return glprobe::swaps() >= presented + 2; }, timeoutMs);
    }

    TonkelAudioProcessor& processor;
    TonkelAudioProcessorEditor* editor;
};

inline juce::MouseEvent mouseAt (juce::Component& component, int x, int y)
{
    const juce::Point<float> position ((float) x, (float) y);
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, juce::ModifierKeys(),
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                             &component, &component, now, position, now, 1, false);
}

// What is on the screen where the component is, as the X server has it.
inline juce::Image screenshot (juce::Component& component)
{
    return screenshotOf (component.getScreenBounds());
}
} // namespace editortest
