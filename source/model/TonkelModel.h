// The instrument's public facts: what hosts, the editor, the tools and the
// tests all name. Plain constants, so that code without the framework (and
// the build's LV2 description step, which reads the parameter lines below as
// text: keep each on one line in this form) can use them.
#pragma once

#include <string>

namespace tonkel::model
{
// What a parameter is to a host that describes it: the one whose values the
// programs select, or an off/on switch.
enum class ParameterRole
{
    program,
    toggle
};

struct Parameter
{
    const char* id;   // the identifier hosts store
    const char* name; // the name hosts show
    ParameterRole role;
};

// The parameters, in the order hosts list them.
inline constexpr Parameter sound { "sound", "Sound", ParameterRole::program };
inline constexpr Parameter limit { "limit", "Limit Voices", ParameterRole::toggle };
inline constexpr const Parameter* parameters[] = { &sound, &limit };

// The sounds, one program each, in program order.
inline constexpr int numSounds = 15;
inline constexpr int lastSound = numSounds - 1;
inline constexpr const char* soundNames[numSounds] = {
    "Tavio", "Mushroom", "Kelpa", "Star", "Flower",
    "Pocketa", "Dog", "Cat", "Pig", "Swan",
    "Face", "Plane", "Boat", "Car", "Heart"
};

// The sound parameter's normalised value for a sound.
constexpr float normalisedSound (int index) { return (float) index / (float) lastSound; }

// The notes that play: each sound has one recording per note.
inline constexpr int lowestNote = 59;
inline constexpr int highestNote = 79;

// The file of one sound's recording of one note, in a kit folder: "II_NN.wav",
// such as "03_64.wav".
inline std::string sampleFileName (int soundIndex, int noteNumber)
{
    const auto twoDigits = [] (int v)
    {
        const auto digits = std::to_string (v);
        return digits.size() < 2 ? "0" + digits : digits;
    };
    return twoDigits (soundIndex) + "_" + twoDigits (noteNumber) + ".wav";
}
} // namespace tonkel::model
