// The check the LV2 library makes on a saved state before the framework's LV2
// wrapper restores it.
//
// The wrapper keeps the plug-in's state as one string, "N.base64": the
// state's length N in bytes, a dot, then the bytes in the framework's own
// base64. To restore it, the wrapper reads N with String::getIntValue (which
// takes a sign and wraps on overflow) and sets a memory block to N bytes
// before it decodes anything. A damaged or hand-edited session can thus make
// it allocate gigabytes, or throw std::bad_alloc through the host, which
// takes every other track down with it.
#pragma once

#include <cstddef>

namespace tonkel::lv2
{
// No state of the plug-in comes near this (its state is a few bytes long); a
// larger N is refused even when the text would hold it.
inline constexpr std::size_t maxStateBytes = 1 << 16;

// Whether the wrapper can restore the text safely: N is made of decimal
// digits only, is no larger than what the characters after the dot decode
// to, and no larger than maxStateBytes. The text ends at its first zero byte
// or after size bytes, as the wrapper reads it.
bool isSafeStateString (const char* text, std::size_t size);
} // namespace tonkel::lv2
