#pragma once

#include <juce_opengl/juce_opengl.h>

#include <atomic>
#include <memory>
#include <mutex>

// On-screen debug log: keeps the last twenty messages and draws them as text
// over the editor's OpenGL picture with a bitmap font.
//
// Storing (debug) may run on any one thread at a time; drawing (init, drawlog,
// drawstring, release) runs on the editor's OpenGL render thread. The composed
// text is the only thing both sides touch, and textlock guards it.
class CoolLogger
{
public:
    CoolLogger() = default;
    ~CoolLogger() = default;

    void debug (const juce::String& message, bool timestamp);
    // A string literal would otherwise pick the bool overload.
    void debug (const char* message, bool timestamp) { debug (juce::String::fromUTF8 (message), timestamp); }
    void debug (int value, bool timestamp);
    void debug (float value, bool timestamp);
    void debug (double value, bool timestamp);
    void debug (bool value, bool timestamp);

    void init (juce::OpenGLContext* glContext, int viewWidth, int viewHeight);
    void drawlog();
    void drawstring (juce::String text, float x, float y, float alignx, float aligny,
                     std::unique_ptr<juce::OpenGLShaderProgram>* program);
    void release();

    // The composed text, as drawlog would draw it.
    juce::String getLogText();

    static constexpr int numLines = 20;

    juce::String vertexsource;
    juce::String fragmentsource;
    int width = 100;
    // Written by the editor on the message thread, read on the render thread.
    std::atomic<int> height { 100 };
    juce::OpenGLTexture fonttexture;
    std::unique_ptr<juce::OpenGLShaderProgram> shader;
    juce::OpenGLContext* context = nullptr;

private:
    juce::String lines[numLines];
    int nextline = 0;
    std::mutex textlock;
    juce::String logtext;

    JUCE_DECLARE_NON_COPYABLE (CoolLogger)
};
