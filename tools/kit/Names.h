// Sounds and notes as people type them: "7" or "cat", "69" or "A4".
#pragma once

#include <optional>
#include <string>

namespace tonkel::kittool
{
/** A sound's number from "0"-"14" or its name in any case; none otherwise. */
std::optional<int> parseSound (const std::string& text);

/** A MIDI note from a number ("69") or a name ("A4", "C#5", "Bb3"; C4 is 60);
    none when it is neither or lies outside 0-127. */
std::optional<int> parseNote (const std::string& text);

/** "A4", "C#5": the name of a MIDI note. */
std::string noteName (int note);

/** Equal temperament with A4 at 440 Hz. */
double noteHz (double note);
double noteOfHz (double hz);
} // namespace tonkel::kittool
