#include "formats/lv2/Lv2StateString.h"

#include <algorithm>

namespace tonkel::lv2
{
bool isSafeStateString (const char* text, std::size_t size)
{
    if (text == nullptr)
        return false;

    const auto* const end = std::find (text, text + size, '\0');
    const auto* const dot = std::find (text, end, '.');
    if (dot == text || dot == end)
        return false;

    std::size_t declared = 0;
    for (const auto* c = text; c != dot; ++c)
    {
        if (*c < '0' || *c > '9')
            return false;
        declared = declared * 10 + (std::size_t) (*c - '0');
        if (declared > maxStateBytes)
            return false;
    }

    // The framework's decoder takes six bits from each character from '+'
    // to 'z' and skips every other one.
    const auto decodable = (std::size_t) std::count_if (dot + 1, end, [] (char c) { return c >= '+' && c <= 'z'; });
    return declared <= decodable * 6 / 8;
}
} // namespace tonkel::lv2
