// Environment variables as the calling thread sees them for a while, without
// a change to the process's environment: other threads (a plug-in's, the
// framework's) may read it meanwhile, and glibc's setenv is not safe against
// a getenv on another thread.
//
// Every program that links the hosting library links it with --wrap=getenv
// (see CMakeLists.txt), so each getenv call of its own code and of the
// framework's code compiled into it, lilv's among them, asks here first.
// Libraries loaded at run time, such as the plug-ins, read the process's
// environment as ever.
#pragma once

#include <juce_core/juce_core.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace tonkel::host
{
class ScopedThreadEnvironment
{
public:
    using Variables = std::initializer_list<std::pair<const char*, juce::String>>;

    /** For this thread, until destroyed, getenv gives these values. */
    explicit ScopedThreadEnvironment (Variables variables);
    ~ScopedThreadEnvironment();

    ScopedThreadEnvironment (const ScopedThreadEnvironment&) = delete;
    ScopedThreadEnvironment& operator= (const ScopedThreadEnvironment&) = delete;

private:
    std::vector<std::pair<std::string, std::string>> values;
    const std::vector<std::pair<std::string, std::string>>* previous;
};
} // namespace tonkel::host
