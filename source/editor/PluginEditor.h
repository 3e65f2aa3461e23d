#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_opengl/juce_opengl.h>

#include "engine/PluginProcessor.h"

#include <atomic>

// The plug-in window: a 468 x 40 ruler of sound icons, or a 468 x 180 notice
// while sample files are missing, drawn entirely with OpenGL.
class TonkelAudioProcessorEditor : public juce::AudioProcessorEditor,
                                   public juce::OpenGLRenderer,
                                   public juce::AudioProcessorValueTreeState::Listener,
                                   private juce::Timer
{
public:
    TonkelAudioProcessorEditor (TonkelAudioProcessor& processor, unsigned char initialSound);
    ~TonkelAudioProcessorEditor() override;

    void mouseMove (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics&) override;

    void newOpenGLContextCreated() override;
    void renderOpenGL() override;
    void openGLContextClosing() override;

    void parameterChanged (const juce::String& parameterID, float newValue) override;

    TonkelAudioProcessor& audioProcessor;
    juce::OpenGLContext openGLContext;
    juce::uint32 vertexBuffer = 0;
    const float quadVertices[8] = { 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f };

    // Shared with the render thread; relaxed is enough, each field stands alone.
    std::atomic<unsigned char> soundIndex { 0 };
    std::atomic<int> redrawFrames { 2 };

    juce::OpenGLTexture errorTexture;
    juce::OpenGLTexture iconTexture;
    juce::OpenGLTexture rulerTexture;
    std::unique_ptr<juce::OpenGLShaderProgram> sceneShader;

    bool loadSettled = false;
    std::atomic<bool> noticeShown { false };
    std::atomic<bool> closeHovered { false };
    float displayScale = 1.0f;

    // The text a sound change gives its undo transaction.
    static juce::String undoNameFor (float soundValue);

private:
    void timerCallback() override;
    void nameUndoTransaction (float soundValue);

    // A sound change reported off the message thread leaves its value here for
    // the next timer tick to name; the undo manager is touched on the message
    // thread only, and the reporting thread never allocates or blocks.
    static constexpr float noPendingName = -1.0f;
    std::atomic<float> pendingUndoName { noPendingName };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TonkelAudioProcessorEditor)
};
