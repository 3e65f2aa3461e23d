/*
 * Turns the text a person types into a sound or MIDI note number, and note numbers into names and
 * frequencies. Both parsers try the text as a plain number first and as a name only when that
 * gives nothing, and answer none instead of throwing. The functions keep no state.
 */
#include "Names.h"

#include "model/TonkelModel.h"

#include <cctype>
#include <cmath>

namespace tonkel::kittool
{
namespace
{
std::string lower (std::string s)
{
    for (auto& c : s)
        c = (char) std::tolower ((unsigned char) c);
    return s;
}

// Three digits at most, so v stays below 1000 and cannot overflow. A sign or a space gives none;
// leading zeros pass, so "007" is 7.
std::optional<int> wholeNumber (const std::string& text, int low, int high)
{
    if (text.empty() || text.size() > 3)
        return std::nullopt;

    int v = 0;
    for (const auto c : text)
    {
        if (! std::isdigit ((unsigned char) c))
            return std::nullopt;
        v = v * 10 + (c - '0');
    }

    if (v < low || v > high)
        return std::nullopt;
    return v;
}
} // namespace

std::optional<int> parseSound (const std::string& text)
{
    if (const auto n = wholeNumber (text, 0, model::lastSound))
        return n;

    for (int i = 0; i < model::numSounds; ++i)
        if (lower (text) == lower (model::soundNames[i]))
            return i;

    return std::nullopt;
}

std::optional<int> parseNote (const std::string& text)
{
    if (const auto n = wholeNumber (text, 0, 127))
        return n;

    static const int semitones[] = { 9, 11, 0, 2, 4, 5, 7 }; // A B C D E F G
    const auto s = lower (text);

    if (s.size() < 2 || s[0] < 'a' || s[0] > 'g')
        return std::nullopt;

    auto pitch = semitones[s[0] - 'a'];
    std::size_t at = 1;

    // A "b" is a flat only when something follows it: in "bb3" the second one is, in "ab" it is
    // not.
    if (s[at] == '#')
        ++pitch, ++at;
    else if (s[at] == 'b' && at + 1 < s.size())
        --pitch, ++at;

    auto rest = s.substr (at);
    auto sign = 1;
    if (! rest.empty() && rest[0] == '-')
        sign = -1, rest = rest.substr (1);

    const auto octave = wholeNumber (rest, 0, 9);
    if (! octave || rest.size() != 1)
        return std::nullopt;

    // "Bb3" is 12 * (3 + 1) + 10 = 58, and "C-1" is 0.
    const auto note = 12 * (sign * *octave + 1) + pitch;
    if (note < 0 || note > 127)
        return std::nullopt;
    return note;
}

std::string noteName (int note)
{
    static const char* names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    // Division rounds towards zero, so notes below 0 are shifted first: -1 gives octave -2.
    const auto octave = (note >= 0 ? note / 12 : (note - 11) / 12) - 1;
    return names[((note % 12) + 12) % 12] + std::to_string (octave);
}

double noteHz (double note) { return 440.0 * std::exp2 ((note - 69.0) / 12.0); }

double noteOfHz (double hz) { return 69.0 + 12.0 * std::log2 (hz / 440.0); }
} // namespace tonkel::kittool
