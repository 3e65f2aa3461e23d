#pragma once

#include <string>

namespace hosttest
{
// A program and limit switch, and the saved-state blob they must give.
struct SavedStateRow
{
    int program;
    float limit;
    std::string blob;
};

inline const SavedStateRow savedStateRows[] = {
    { 7, 0.0f, std::string ("3\n7\n0\n\0", 7) },
    { 12, 1.0f, std::string ("3\n12\n1\n\0", 8) },
    { 0, 0.0f, std::string ("3\n0\n0\n\0", 7) },
};
} // namespace hosttest
