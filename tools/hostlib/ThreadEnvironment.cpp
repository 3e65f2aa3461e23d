#include "ThreadEnvironment.h"

namespace
{
// The calling thread's values, while a ScopedThreadEnvironment lives on it.
thread_local const std::vector<std::pair<std::string, std::string>>* threadValues = nullptr;
} // namespace

extern "C"
{
// The C library's getenv, under the name the linker's --wrap gives it.
char* __real_getenv (const char* name); // NOLINT(bugprone-reserved-identifier): the name the linker's --wrap gives

char* __wrap_getenv (const char* name) // NOLINT(bugprone-reserved-identifier): the name the linker's --wrap calls
{
    if (threadValues != nullptr && name != nullptr)
        for (const auto& [variable, value] : *threadValues)
            if (variable == name)
                return const_cast<char*> (value.c_str());

    return __real_getenv (name);
}
}

namespace tonkel::host
{
ScopedThreadEnvironment::ScopedThreadEnvironment (Variables variables) : previous (threadValues)
{
    for (const auto& [name, value] : variables)
        values.emplace_back (name, value.toStdString());

    threadValues = &values;
}

ScopedThreadEnvironment::~ScopedThreadEnvironment()
{
    threadValues = previous;
}
} // namespace tonkel::host
