/*
 * Keeps a ring of recent messages and draws them as text in an OpenGL view, one textured quad per
 * byte. Each debug call stores a line and rebuilds the whole text, which drawlog takes under
 * textlock and hands to drawstring. init must run with the context active before anything is
 * drawn, and release while it still is. drawstring has no vertices of its own: it draws from the
 * array buffer its caller has left bound, here the editor's.
 */
#include "editor/CoolLogger.h"

#include "BinaryData.h"

#include <cmath>
#include <queue>
#include <sstream>

using namespace juce::gl;

namespace
{
// The font image is a grid of 16 by 16 cells, picked by the letter's code. For 65 the column is 65
// mod 16 = 1 and the row is floor (66 * -0.0625) = -5, so v runs from -5/16 to -4/16, which
// repeating folds to 11/16 to 12/16.
const char* const logVertexShader = R"(#version 330 core
in vec2 aPos;
uniform vec4 size;
uniform vec2 pos;
uniform float letter;
out vec2 texcoord;
void main()
{
    gl_Position = vec4 ((2.0 * aPos.x - 1.0 + size.x) * size.z + pos.x,
                        (2.0 * aPos.y - 1.0 + size.y) * size.w + pos.y,
                        0.0, 1.0);
    texcoord = vec2 ((aPos.x + mod (letter, 16.0)) * 0.0625,
                     (aPos.y + floor ((letter + 1.0) * -0.0625)) * 0.0625);
}
)";

// Alpha runs from 0.5 where the font is black to 1.0 where it is white, which shows only with
// blending on.
const char* const logFragmentShader = R"(#version 330 core
in vec2 texcoord;
uniform sampler2D tex;
out vec4 fragColour;
void main()
{
    float r = texture (tex, texcoord).r;
    fragColour = vec4 (r, r, r, 1.0 - (1.0 - r) * 0.5);
}
)";
} // namespace

//==============================================================================
void CoolLogger::debug (const juce::String& message, bool timestamp)
{
    const auto entry = timestamp
        ? juce::Time::getCurrentTime().toString (false, true, true, true) + " " + message
        : message;

    lines[nextline] = entry;
    // Wraps from 19 to 0. The slot now pointed at holds the oldest line, so composing from it puts
    // the newest last.
    nextline = (int) std::fmod ((double) nextline + 1.0, (double) numLines);

    // Compose outside the lock, so a frame drawing the old text never waits long.
    std::ostringstream composed;
    for (int i = 0; i < numLines; ++i)
    {
        composed << lines[(nextline + i) % numLines].toStdString();
        if (i < numLines - 1)
            composed << '\n';
    }

    const auto text = composed.str();
    auto newText = juce::String::fromUTF8 (text.data(), (int) text.size());

    std::lock_guard<std::mutex> guard (textlock);
    logtext = std::move (newText);
}

void CoolLogger::debug (int value, bool timestamp)    { debug (juce::String (value), timestamp); }
void CoolLogger::debug (float value, bool timestamp)  { debug (juce::String (value), timestamp); }
void CoolLogger::debug (double value, bool timestamp) { debug (juce::String (value), timestamp); }
void CoolLogger::debug (bool value, bool timestamp)   { debug (juce::String (value ? "true" : "false"), timestamp); }

juce::String CoolLogger::getLogText()
{
    std::lock_guard<std::mutex> guard (textlock);
    return logtext;
}

//==============================================================================
void CoolLogger::init (juce::OpenGLContext* glContext, int viewWidth, int viewHeight)
{
    context = glContext;
    width = viewWidth;
    height = viewHeight;

    vertexsource = logVertexShader;
    fragmentsource = logFragmentShader;

    shader = std::make_unique<juce::OpenGLShaderProgram> (*context);
    shader->addVertexShader (vertexsource);
    shader->addFragmentShader (fragmentsource);
    shader->link();

    const auto font = juce::ImageCache::getFromMemory (BinaryData::dbg_txt_png, BinaryData::dbg_txt_pngSize);
    fonttexture.loadImage (font);

    fonttexture.bind();
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // Glyph rows are addressed with negative texture coordinates: repeat folds them back.
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
}

void CoolLogger::drawlog()
{
    // Held through the drawing, so that a frame never sees a half-stored
    // text. A debug call that finishes composing meanwhile waits for that one
    // frame; it logs only a refused saved state.
    std::lock_guard<std::mutex> guard (textlock);
    const auto text = logtext;
    drawstring (text, 0.01f, 0.01f, 0.0f, 1.0f, nullptr);
}

void CoolLogger::drawstring (juce::String text, float x, float y, float alignx, float aligny, // NOLINT(performance-unnecessary-value-param): the drawing interface takes the text by value; one copy a frame
                             std::unique_ptr<juce::OpenGLShaderProgram>* program)
{
    auto* prog = program != nullptr ? program->get() : shader.get();
    if (prog == nullptr)
        return;

    prog->use();
    glActiveTexture (GL_TEXTURE0);
    fonttexture.bind();
    prog->setUniform ("tex", 0);

    const auto attribute = glGetAttribLocation (prog->getProgramID(), "aPos");
    if (attribute < 0)
        return;

    const auto aPos = (GLuint) attribute;
    glEnableVertexAttribArray (aPos);
    glVertexAttribPointer (aPos, 2, GL_FLOAT, GL_FALSE, 0, nullptr);

    const auto bytes = text.toStdString();
    const auto numBytes = bytes.size();
    const auto viewWidth = (float) width;
    const auto viewHeight = (float) height.load (std::memory_order_relaxed);

    // A line breaks after a byte once the next cell would pass the right edge,
    // unless a line feed follows anyway (that one ends the line instead).
    auto breaksAfter = [&] (size_t index, float column)
    {
        const bool lineFeedFollows = index + 1 < numBytes && bytes[index + 1] == '\n';
        // At a width of 100 the line breaks after its 11th cell, as 8 * (11 + 2) = 104.
        return 8.0f * (column + 2.0f) > viewWidth && ! lineFeedFollows;
    };

    auto lineOffset = [alignx] (float column)
    {
        // Counted in half cells: alignx 0 gives -1, which starts the line at x; 1 gives 2 * column
        // - 1, which ends it there; 0.5 gives column - 1, which centres it.
        return (float) (2.0 * ((double) alignx - 0.5) + (double) (2.0f * (column - 1.0f) * alignx));
    };

    float col = 0.0f;
    // The first pass raises row by aligny at each break, so it ends at the top line's height. With
    // aligny 1 and 20 lines it goes from 0.5 to 19.5, and the second pass steps back down to 0.5,
    // so the text stands on y.
    float row = aligny - 0.5f;
    std::queue<float> offsets;

    // First pass: measure every display line.
    for (size_t i = 0; i < numBytes; ++i)
    {
        if (bytes[i] == '\n')
        {
            offsets.push (lineOffset (col));
            row += aligny;
            col = 0.0f;
            continue;
        }

        col += 1.0f;

        if (breaksAfter (i, col))
        {
            offsets.push (lineOffset (col));
            row += aligny;
            col = 0.0f;
        }
    }
    offsets.push (lineOffset (col));

    // Hands out the offsets in the order they were measured. Both passes must therefore break
    // lines at the same bytes, or later lines would take a wrong offset.
    auto nextOffset = [&offsets]
    {
        if (offsets.empty())
            return 0;
        const auto value = (int) offsets.front();
        offsets.pop();
        return value;
    };

    // Second pass: draw one cell per byte.
    col = 0.0f;
    int off = nextOffset();
    // A quad spans two of these units each way, so a cell covers 8 by 16 pixels whatever the
    // view's size.
    const float sx = 8.0f / viewWidth;
    const float sy = 16.0f / viewHeight;

    for (size_t i = 0; i < numBytes; ++i)
    {
        if (bytes[i] == '\n')
        {
            row -= 1.0f;
            col = 0.0f;
            off = nextOffset();
            continue;
        }

        prog->setUniform ("size", 2.0f * col - (float) off, 2.0f * row, sx, sy);
        prog->setUniform ("pos", 2.0f * x - 1.0f, 2.0f * y - 1.0f);
        // Bytes from 128 up turn negative and still reach their cell: 195 becomes -61, whose
        // column is 3 and whose row is floor (3.75) = 3, where 195 itself would land after
        // folding.
        prog->setUniform ("letter", (float) (signed char) bytes[i]);
        glDrawArrays (GL_TRIANGLE_STRIP, 0, 4);

        col += 1.0f;

        if (breaksAfter (i, col))
        {
            row -= 1.0f;
            col = 0.0f;
            off = nextOffset();
        }
    }

    glDisableVertexAttribArray (aPos);
}

void CoolLogger::release()
{
    if (shader != nullptr)
        shader->release();

    fonttexture.release();
}
