/*
 * Shows either a ruler with the chosen sound's icon or a notice that samples are missing, and
 * turns clicks on the ruler into parameter changes. A click does not alter the picture itself: it
 * sets the parameter, parameterChanged stores the new index and asks for frames, and the next
 * timer tick triggers the repaint. Mouse and timer callbacks run on the message thread, OpenGL
 * callbacks on the render thread, and parameter changes may come from others, so they share state
 * through atomics. renderOpenGL relies on what newOpenGLContextCreated makes and
 * openGLContextClosing frees.
 */
#include "editor/PluginEditor.h"

#include "BinaryData.h"
#include "editor/RulerLayout.h"
#include "TonkelIdentity.h"

#include <charconv>
#include <sstream>

using namespace juce::gl;

namespace
{
// Written for "#version 330 core" with a declared output and texture(): the
// form every core and compatibility context accepts, including forward-
// compatible ones that reject the legacy built-ins.
const char* const sceneVertexShader = R"(#version 330 core
in vec2 aPos;
uniform vec2 texscale;
uniform vec4 pos;
uniform int sound;
out vec2 uv;
void main()
{
    gl_Position = vec4 (2.0 * aPos.x * pos.x - 1.0 + pos.z,
                        2.0 * aPos.y * pos.y - 1.0 + pos.w,
                        0.0, 1.0);
    uv = vec2 ((aPos.x + float (sound)) * texscale.x,
               1.0 - (1.0 - aPos.y) * texscale.y);
}
)";

// The layout's numbers are declared ahead of this as GLSL constants.
const char* const sceneFragmentShaderBody = R"(
in vec2 uv;
uniform sampler2D tex;
uniform int errorhover;
uniform float dpi;
uniform vec2 res;
out vec4 fragColour;

// Moves a sample to its texel's centre, except in a narrow band at each texel
// edge where it runs across to the next centre: sharp pixels, soft seams.
float pixelArt (float c)
{
    float n = floor (c);
    float f = mod (c, 1.0);
    if (f > 0.5)
        return n + 1.0 - min ((1.0 - f) * dpi * 2.0, 0.5);
    return n + min (f * dpi * 2.0, 0.5);
}

void main()
{
    vec2 q = uv * res;
    vec2 snapped = vec2 (pixelArt (q.x), pixelArt (q.y));
    vec4 colour = texture (tex, snapped / res);

    // The notice's red text shows black, except the OK corner while hovered.
    if (res.y > noticeMinRes && (float (errorhover) < 0.5 || uv.x < okCorner.x || uv.y > okCorner.y))
        colour.r = colour.g;

    fragColour = colour;
}
)";

// The shortest text that reads back as the same float, with a point so that
// GLSL takes it for one.
juce::String glslFloat (float value)
{
    // to_chars writes no terminator; the zeroed array and the byte held back supply it.
    char text[32] {};
    std::to_chars (text, text + sizeof (text) - 1, value);
    juce::String result (text);
    // 2.0f prints as 2 and becomes 2.0, while 0.25 and 1e-05 stay as they are.
    return result.containsAnyOf (".e") ? result : result + ".0";
}

juce::String sceneFragmentShader()
{
    using namespace RulerLayout;
    return "#version 330 core\n"
           "const float noticeMinRes = " + glslFloat (noticeMinRes) + ";\n"
           "const vec2 okCorner = vec2 (" + glslFloat (okCornerU) + ", " + glslFloat (okCornerV) + ");"
           + sceneFragmentShaderBody;
}

juce::String shaderErrorMessage (const juce::String& lastError)
{
    return lastError + "\n\nPlease mail me this info along with your graphics card and os details at "
         + TonkelIdentity::supportEmail + ". THANKS!";
}

// Called on the render thread. The box is opened from the message thread:
// opening it here would make the render thread wait for the message thread,
// which deadlocks when the message thread is closing this very context.
void showShaderAlert (const juce::String& title, const juce::String& lastError)
{
    // The text is captured by value, as the shader it came from may be gone when the box opens.
    juce::MessageManager::callAsync ([title, message = shaderErrorMessage (lastError)]
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title,
                                                message, "OK!", nullptr, nullptr);
    });
}

// Acts on the texture bound at the moment, so bind comes first. Linear filtering is what blends
// the seams; at a texel's centre it returns that texel alone.
void setTextureParameters (GLint wrap)
{
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
}
} // namespace

//==============================================================================
TonkelAudioProcessorEditor::TonkelAudioProcessorEditor (TonkelAudioProcessor& p, unsigned char initialSound)
    : AudioProcessorEditor (&p), audioProcessor (p)
{
    audioProcessor.parameters.addParameterListener (tonkel::model::sound.id, this);

    soundIndex = initialSound;

    noticeShown = audioProcessor.samplesMissing.get();
    loadSettled = noticeShown ? true : audioProcessor.loaderDone.get();

    setSize (RulerLayout::viewWidth, noticeShown ? RulerLayout::noticeHeight : RulerLayout::rulerHeight);
    setResizable (false, false);
    setOpaque (true);

    // 96 dots per inch count as scale 1, so 144 give 1.5. On other systems displayScale keeps its
    // initial value.
    if ((juce::SystemStats::getOperatingSystemType() & juce::SystemStats::Windows) != 0)
        if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
            displayScale = (float) (display->dpi / 96.0);

    // The renderer must be set before attaching, and attaching comes after the state above because
    // rendering can start from then on.
    openGLContext.setRenderer (this);
    openGLContext.attachTo (*this);

    startTimerHz (30);
}

TonkelAudioProcessorEditor::~TonkelAudioProcessorEditor()
{
    // The listener goes first, so that no parameter change reaches a half-destroyed editor.
    // Detaching runs openGLContextClosing, which needs the shader and textures still alive, so it
    // cannot be left to the members' destructors.
    audioProcessor.parameters.removeParameterListener (tonkel::model::sound.id, this);
    stopTimer();
    openGLContext.detach();
}

void TonkelAudioProcessorEditor::paint (juce::Graphics&) {}

//==============================================================================
void TonkelAudioProcessorEditor::timerCallback()
{
    if (! loadSettled)
    {
        noticeShown = audioProcessor.samplesMissing.get();

        if (noticeShown)
        {
            loadSettled = true;
            setSize (RulerLayout::viewWidth, RulerLayout::noticeHeight);
            audioProcessor.logger.height = RulerLayout::noticeHeight;
            redrawFrames = 2;
        }
        else
        {
            loadSettled = audioProcessor.loaderDone.get();
        }
    }

    // Taking the value and putting the marker back is one step, so a change arriving meanwhile is
    // not lost. The marker must be negative, since 0 is accepted as a sound.
    const auto pending = pendingUndoName.exchange (noPendingName);
    if (pending >= 0.0f)
        nameUndoTransaction (pending);

    openGLContext.triggerRepaint();
}

void TonkelAudioProcessorEditor::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (parameterID != tonkel::model::sound.id)
        return;

    soundIndex.store ((unsigned char) (int) newValue, std::memory_order_relaxed);
    redrawFrames.store (2, std::memory_order_relaxed);

    // Transactions are named on the message thread only, so a change from another thread leaves
    // its value for the timer. Of several changes within one tick the last remains, and the floor
    // of 0 keeps a value from passing for the marker.
    if (juce::MessageManager::existsAndIsCurrentThread())
        nameUndoTransaction (newValue);
    else
        pendingUndoName = juce::jmax (0.0f, newValue);
}

juce::String TonkelAudioProcessorEditor::undoNameFor (float soundValue)
{
    // General notation, six significant digits: whole values print without a point.
    std::ostringstream text;
    text << soundValue;
    return "Changed sound to sound" + juce::String (text.str());
}

void TonkelAudioProcessorEditor::nameUndoTransaction (float soundValue)
{
    // Name first, then begin: in the other order the name would go to the next transaction.
    audioProcessor.undoManager.setCurrentTransactionName (undoNameFor (soundValue));
    audioProcessor.undoManager.beginNewTransaction();
}

//==============================================================================
void TonkelAudioProcessorEditor::mouseMove (const juce::MouseEvent& event)
{
    if (! noticeShown)
        return;

    const bool hovered = event.x >= RulerLayout::closeAreaX && event.y >= RulerLayout::closeAreaY;
    // exchange returns the old state, so only crossing the corner's edge costs a redraw.
    if (closeHovered.exchange (hovered) != hovered)
        redrawFrames = 2;
}

void TonkelAudioProcessorEditor::mouseExit (const juce::MouseEvent&)
{
    closeHovered = false;
    redrawFrames = 2;
}

void TonkelAudioProcessorEditor::mouseDown (const juce::MouseEvent& event)
{
    if (noticeShown)
    {
        if (closeHovered)
        {
            noticeShown = false;
            // Cleared in the processor as well, or an editor opened later would start with the
            // notice again.
            audioProcessor.samplesMissing = false;
            setSize (RulerLayout::viewWidth, RulerLayout::rulerHeight);
            audioProcessor.logger.height = RulerLayout::rulerHeight;
            redrawFrames = 2;
        }
        return;
    }

    // Hit test in ruler-image pixels.
    const int index = RulerLayout::slotAt (event.x / RulerLayout::zoom, event.y / RulerLayout::zoom);
    if (index < 0)
        return;

    // The setter takes a value from 0 to 1, hence the conversion. The new index and the redraw
    // follow through parameterChanged.
    audioProcessor.parameters.getParameter (tonkel::model::sound.id)->setValueNotifyingHost (tonkel::model::normalisedSound (index));
}

//==============================================================================
void TonkelAudioProcessorEditor::newOpenGLContextCreated()
{
    sceneShader = std::make_unique<juce::OpenGLShaderProgram> (openGLContext);

    if (! sceneShader->addVertexShader (sceneVertexShader))
        showShaderAlert ("Vertex shader error", sceneShader->getLastError());

    if (! sceneShader->addFragmentShader (sceneFragmentShader()))
        showShaderAlert ("Fragment shader error", sceneShader->getLastError());

    sceneShader->link();

    errorTexture.loadImage (juce::ImageCache::getFromMemory (BinaryData::error_png, BinaryData::error_pngSize));
    errorTexture.bind();
    setTextureParameters (GL_CLAMP);

    rulerTexture.loadImage (juce::ImageCache::getFromMemory (BinaryData::ruler_png, BinaryData::ruler_pngSize));
    rulerTexture.bind();
    setTextureParameters (GL_CLAMP);

    iconTexture.loadImage (juce::ImageCache::getFromMemory (BinaryData::largeicon_png, BinaryData::largeicon_pngSize));
    iconTexture.bind();
    // The icons lie side by side, and with repeating a coordinate past the strip's end wraps to
    // its start.
    setTextureParameters (GL_REPEAT);

    glGenBuffers (1, &vertexBuffer);

    audioProcessor.logger.init (&openGLContext, getWidth(), getHeight());
}

void TonkelAudioProcessorEditor::renderOpenGL()
{
    // The count includes 0, so a store of 2 draws three frames: at 2, 1 and 0.
    if (redrawFrames.load (std::memory_order_relaxed) < 0)
        return;

    // The context is the framework's default, a compatibility-profile one,
    // in which these fixed-function switches (and the legacy GL_CLAMP of the
    // textures) are valid; only the shaders keep to the core subset.
    glDisable (GL_BLEND);
    glEnable (GL_TEXTURE_2D);
    glDisable (GL_LIGHTING);
    glDisable (GL_DEPTH_TEST);
    glDisable (GL_LINE_SMOOTH);

    glBindBuffer (GL_ARRAY_BUFFER, vertexBuffer);
    glBufferData (GL_ARRAY_BUFFER, sizeof (quadVertices), quadVertices, GL_DYNAMIC_DRAW);

    const auto attribute = glGetAttribLocation (sceneShader->getProgramID(), "aPos");
    // -1 means the attribute was not found; cast unchanged it would be a huge index, so 0 stands
    // in.
    const auto aPos = (GLuint) juce::jmax (0, attribute);
    glEnableVertexAttribArray (aPos);
    glVertexAttribPointer (aPos, 2, GL_FLOAT, GL_FALSE, 0, nullptr);

    const bool notice = noticeShown.load (std::memory_order_relaxed);

    sceneShader->use();
    // Uniforms outlast the frame, and the icon's draw leaves its index here, which would shift the
    // ruler sideways.
    sceneShader->setUniform ("sound", 0);
    // Physical pixels per view pixel: on a high-density screen, or at a host's
    // scale factor, the view is drawn larger, and the shader's soft seams must
    // stay that many pixels narrow for the pixel art to stay sharp. The
    // viewport the framework set for this frame covers both; its rendering
    // scale leaves a host's scale factor out on Linux.
    GLint viewport[4] {};
    glGetIntegerv (GL_VIEWPORT, viewport);
    const auto pixelsPerPoint = juce::jmax ((double) displayScale, (double) viewport[2] / (double) RulerLayout::viewWidth, 1.0);
    sceneShader->setUniform ("dpi", (float) pixelsPerPoint);
    // Besides giving the texel grid, the height tells the fragment shader which picture it draws:
    // only above noticeMinRes does it treat red as the notice's text.
    sceneShader->setUniform ("res", (float) RulerLayout::imageWidth,
                             (float) (notice ? RulerLayout::noticeImageHeight : RulerLayout::rulerImageHeight));
    sceneShader->setUniform ("pos", 1.0f, 1.0f, 0.0f, 0.0f);

    glActiveTexture (GL_TEXTURE0);

    // texscale is the drawn part's share of the texture. For the icon strip that is one icon's
    // width, so sound 3 takes the span from 3 to 4 widths. The vertex shader measures v from the
    // top, so height left over below the drawn part stays out of view.
    auto bindTexture = [this] (juce::OpenGLTexture& texture, int drawnWidth, int drawnHeight)
    {
        texture.bind();
        sceneShader->setUniform ("tex", 0);
        sceneShader->setUniform ("texscale", (float) drawnWidth / (float) texture.getWidth(),
                                             (float) drawnHeight / (float) texture.getHeight());
    };

    if (noticeShown.load (std::memory_order_relaxed))
    {
        bindTexture (errorTexture, RulerLayout::imageWidth, RulerLayout::noticeImageHeight);
        sceneShader->setUniform ("errorhover", closeHovered.load (std::memory_order_relaxed) ? 1 : 0);
    }
    else
    {
        bindTexture (rulerTexture, RulerLayout::imageWidth, RulerLayout::rulerImageHeight);
        sceneShader->setUniform ("errorhover", 0);
        glDrawArrays (GL_TRIANGLE_STRIP, 0, 4);

        glActiveTexture (GL_TEXTURE0);
        bindTexture (iconTexture, RulerLayout::iconWidth, RulerLayout::iconHeight);
        sceneShader->setUniform ("sound", (int) soundIndex.load (std::memory_order_relaxed));
        const auto& icon = RulerLayout::iconQuad;
        // Width and height are shares of the view, left and bottom are distances in clip units,
        // where the view spans 2: width 0.25 with left 1 would cover 0.0 to 0.5.
        sceneShader->setUniform ("pos", icon.width, icon.height, icon.left, icon.bottom);
        sceneShader->setUniform ("res", (float) RulerLayout::iconStripWidth, (float) RulerLayout::iconHeight);
    }

    glDrawArrays (GL_TRIANGLE_STRIP, 0, 4);

    glDisableVertexAttribArray (aPos);

    // Subtracting keeps a request that arrives during the frame: a 2 stored meanwhile becomes 1,
    // and two more frames follow.
    redrawFrames.fetch_sub (1, std::memory_order_relaxed);

    // Drawn last, over the picture, and from vertexBuffer, which is still bound.
    audioProcessor.logger.drawlog();
}

// The context is still active here, the last moment its objects can be freed. Should a new context
// follow, newOpenGLContextCreated builds them again.
void TonkelAudioProcessorEditor::openGLContextClosing()
{
    if (sceneShader != nullptr)
        sceneShader->release();

    errorTexture.release();
    rulerTexture.release();
    iconTexture.release();

    audioProcessor.logger.release();

    glDeleteBuffers (1, &vertexBuffer);
}
