#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

// Observes the editor's OpenGL traffic from the outside, at the driver
// boundary: the framework fetches every GL entry point above version 1.1
// through glXGetProcAddress and presents frames with glXSwapBuffers, and this
// test program supplies both, forwarding to the real libGL. Nothing in the
// plug-in's own code knows about it.
namespace glprobe
{
// Frames presented (glXSwapBuffers), whether or not anything was drawn.
std::int64_t swaps();

// How many times the given program was made current (glUseProgram): the
// scene's program once per drawn frame, the log's once per drawlog.
std::int64_t uses (unsigned int programId);
void resetUses();

// Shader sources that went to the compiler (glShaderSource), per stage of the
// editor's scene program.
std::int64_t sceneVertexSources();
std::int64_t sceneFragmentSources();

// While set, the scene program's vertex and/or fragment source is replaced by
// text that does not compile, as a broken driver would reject it.
void breakSceneShaders (bool vertex, bool fragment);
} // namespace glprobe
