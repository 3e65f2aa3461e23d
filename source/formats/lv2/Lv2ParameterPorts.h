// The plug-in's parameters as LV2 control input ports: the form that every
// LV2 host shows (with the sounds' names and an off/on switch), saves with
// its sessions and automates.
//
// The host owns a port's value. A change it makes reaches the parameter at
// the start of the next run, as host automation does in the other formats. A
// port the host leaves unchanged never touches the parameter, so a change the
// plug-in makes itself (a click in its window, a restored state) is not
// undone at the next run, and the two never chase each other.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "model/TonkelModel.h"

#include <vector>

namespace tonkel::lv2
{
// One parameter and the port that carries it. The port's symbol is the
// parameter's identifier and its name the parameter's name (model.h); its
// range and default are the parameter's own.
struct ParameterPort
{
    juce::RangedAudioParameter* parameter = nullptr;
    model::ParameterRole role = model::ParameterRole::program;
    uint32_t index = 0;

    // The parameter's normalised value for a port value: the nearest sound
    // within the range for the program parameter, and for a switch on above
    // zero (lv2:toggled).
    float normalisedFor (float portValue) const;

    // The port value that a normalised value of the parameter stands for.
    float portValueFor (float normalised) const;
};

// The model's parameters as ports, in the model's order, numbered after the
// framework wrapper's own ports.
std::vector<ParameterPort> parameterPortsOf (juce::AudioProcessor& processor);

// Hands the host's changes of the ports' values to the parameters.
class PortFollower
{
public:
    explicit PortFollower (std::vector<ParameterPort> portsIn);

    const std::vector<ParameterPort>& ports() const { return all; }

    // Takes the port's buffer if the port is one of these.
    bool connect (uint32_t port, const float* data);

    // For each connected port whose value differs from the one last seen,
    // sets its parameter, where that changes the parameter, through the
    // framework's notifying setter. The values last seen start at the ports'
    // defaults, so a host that restores a state and leaves the ports at their
    // defaults (a session saved before the ports existed) keeps the state's
    // values. A value that is not a number is not taken. Allocates nothing
    // and takes no lock of its own: it runs on the audio thread.
    void follow();

private:
    std::vector<ParameterPort> all;
    std::vector<const float*> buffers;
    std::vector<float> lastSeen;
};
} // namespace tonkel::lv2
