// The text of an errno value, safe on any thread (std::strerror shares one
// buffer between threads).
#pragma once

#include <cstring>
#include <string>

namespace tonkel::util
{
inline std::string errorText (int error)
{
    char buffer[256] {};
    // The GNU strerror_r: returns the text, in the buffer or a static string.
    return ::strerror_r (error, buffer, sizeof (buffer));
}
} // namespace tonkel::util
