/*
 * Stands in for two GLX entry points and passes each call on to the next library's version, found
 * with dlsym. The address lookup hands out wrappers for two GL functions and saves the driver's
 * pointers that those wrappers then call. Counts gathered on the way are atomic or kept under a
 * lock, so a test can read them while another thread draws. The break switches act inside the
 * shader source wrapper, just before the text goes to the driver.
 */
#include "GLProbe.h"

#include <atomic>
#include <cstring>
#include <dlfcn.h>
#include <map>
#include <mutex>

namespace
{
using GLenum = unsigned int;
using GLuint = unsigned int;
using GLint = int;
using GLsizei = int;
using GLchar = char;
using Proc = void (*)();

using UseProgramFn = void (*) (GLuint);
using ShaderSourceFn = void (*) (GLuint, GLsizei, const GLchar* const*, const GLint*);
using GetProcAddressFn = Proc (*) (const unsigned char*);
using SwapBuffersFn = void (*) (void*, unsigned long);

std::atomic<std::int64_t> swapCount { 0 };
std::atomic<std::int64_t> vertexSources { 0 };
std::atomic<std::int64_t> fragmentSources { 0 };
std::atomic<bool> breakVertex { false };
std::atomic<bool> breakFragment { false };

std::mutex useLock;
std::map<GLuint, std::int64_t> useCounts;

UseProgramFn realUseProgram = nullptr;
ShaderSourceFn realShaderSource = nullptr;

// RTLD_NEXT skips this program's own definition; an ordinary lookup could find that one again and
// recurse without end.
template <typename Fn>
Fn nextSymbol (const char* name)
{
    return reinterpret_cast<Fn> (dlsym (RTLD_NEXT, name));
}

GetProcAddressFn realGetProcAddress()
{
    static const auto fn = nextSymbol<GetProcAddressFn> ("glXGetProcAddress");
    return fn;
}

void countingUseProgram (GLuint program)
{
    {
        // The lock covers only the count and is released before the driver is called. A program
        // seen for the first time starts from zero.
        std::lock_guard<std::mutex> guard (useLock);
        ++useCounts[program];
    }
    realUseProgram (program);
}

const char* const brokenSource = "#version 330 core\nthis stage cannot compile;\n";

// The scene's stages are told apart from the log's and the framework's by
// uniforms that only they declare.
void filteringShaderSource (GLuint shader, GLsizei count, const GLchar* const* strings, const GLint* lengths)
{
    // Only a single null-terminated string is searched. With explicit lengths the text need not
    // end in a null, and strstr could read past it.
    if (count == 1 && strings != nullptr && strings[0] != nullptr && lengths == nullptr)
    {
        const char* source = strings[0];
        const bool isVertex = std::strstr (source, "uniform vec2 texscale") != nullptr;
        const bool isFragment = std::strstr (source, "uniform int errorhover") != nullptr;

        // Counted before the break switches are looked at, so a replaced source counts as well.
        if (isVertex)   ++vertexSources;
        if (isFragment) ++fragmentSources;

        if ((isVertex && breakVertex) || (isFragment && breakFragment))
        {
            realShaderSource (shader, 1, &brokenSource, nullptr);
            return;
        }
    }

    realShaderSource (shader, count, strings, lengths);
}
} // namespace

extern "C" Proc glXGetProcAddress (const unsigned char* name)
{
    auto proc = realGetProcAddress() (name);
    const auto* text = reinterpret_cast<const char*> (name);

    // A null result falls through to the caller unchanged, so a function the driver lacks still
    // looks absent.
    if (proc != nullptr && std::strcmp (text, "glUseProgram") == 0)
    {
        realUseProgram = reinterpret_cast<UseProgramFn> (proc);
        return reinterpret_cast<Proc> (&countingUseProgram);
    }

    if (proc != nullptr && std::strcmp (text, "glShaderSource") == 0)
    {
        realShaderSource = reinterpret_cast<ShaderSourceFn> (proc);
        return reinterpret_cast<Proc> (&filteringShaderSource);
    }

    return proc;
}

extern "C" void glXSwapBuffers (void* display, unsigned long drawable)
{
    static const auto real = nextSymbol<SwapBuffersFn> ("glXSwapBuffers");
    real (display, drawable);
    ++swapCount;
}

namespace glprobe
{
std::int64_t swaps() { return swapCount.load(); }

std::int64_t uses (unsigned int programId)
{
    std::lock_guard<std::mutex> guard (useLock);
    const auto found = useCounts.find (programId);
    return found == useCounts.end() ? 0 : found->second;
}

// Clears the per-program counts only; swaps and source counts keep running, so compare those with
// an earlier reading.
void resetUses()
{
    std::lock_guard<std::mutex> guard (useLock);
    useCounts.clear();
}

std::int64_t sceneVertexSources() { return vertexSources.load(); }
std::int64_t sceneFragmentSources() { return fragmentSources.load(); }

void breakSceneShaders (bool vertex, bool fragment)
{
    // Affects sources handed over from now on; shaders already given to the driver stay as they
    // are.
    breakVertex = vertex;
    breakFragment = fragment;
}
} // namespace glprobe
