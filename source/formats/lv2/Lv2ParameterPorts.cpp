/*
 * Maps the model's parameters to numbered control ports and carries changed port values into the
 * parameters. The list of ports is built once, and the follower keeps a buffer pointer and a last
 * seen value beside each entry, all three matched by position. Connecting stores only the pointer;
 * the value is read when the ports are followed.
 */
#include "formats/lv2/Lv2ParameterPorts.h"

#include <cmath>

namespace tonkel::lv2
{
namespace
{
// The framework wrapper's ports after its audio ports that the description
// keeps: the control input and output, and latency (its free-wheeling and
// enabled ports are taken out, see cmake/FixLv2Description.cmake).
constexpr uint32_t frameworkControlPorts = 3;
} // namespace

float ParameterPort::normalisedFor (float portValue) const
{
    // A switch snaps to one end of its range, so 0.2 counts as on. Other values are rounded before
    // clamping, so 2.6 becomes 3 if the range reaches that far.
    const auto& range = parameter->getNormalisableRange();
    const auto value = role == model::ParameterRole::toggle
                           ? (portValue > 0.0f ? range.end : range.start)
                           : juce::jlimit (range.start, range.end, std::round (portValue));
    return parameter->convertTo0to1 (value);
}

float ParameterPort::portValueFor (float normalised) const
{
    return parameter->convertFrom0to1 (normalised);
}

std::vector<ParameterPort> parameterPortsOf (juce::AudioProcessor& processor)
{
    // With no inputs and two outputs, the first parameter's port is 0 + 2 + 3 = 5.
    auto index = (uint32_t) (processor.getTotalNumInputChannels() + processor.getTotalNumOutputChannels())
                 + frameworkControlPorts;

    std::vector<ParameterPort> ports;
    // The model's list is the outer loop, so its order sets the numbering, whatever order the
    // processor uses.
    for (const auto* modelParameter : model::parameters)
        for (auto* parameter : processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
                ranged != nullptr && ranged->getParameterID() == modelParameter->id)
                ports.push_back ({ ranged, modelParameter->role, index++ });
    return ports;
}

PortFollower::PortFollower (std::vector<ParameterPort> portsIn)
    : all (std::move (portsIn)), buffers (all.size(), nullptr)
{
    for (const auto& port : all)
        lastSeen.push_back (port.portValueFor (port.parameter->getDefaultValue()));
}

bool PortFollower::connect (uint32_t port, const float* data)
{
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i].index == port)
        {
            buffers[i] = data;
            return true;
        }
    return false;
}

void PortFollower::follow()
{
    for (size_t i = 0; i < all.size(); ++i)
    {
        if (buffers[i] == nullptr)
            continue;

        const auto value = *buffers[i];
        // NaN compares unequal even to itself, so the first test alone would let it through.
        if (value == lastSeen[i] || std::isnan (value))
            continue;

        // The raw value is kept, even if rounding then leaves the parameter as it was.
        lastSeen[i] = value;
        const auto normalised = all[i].normalisedFor (value);
        if (normalised != all[i].parameter->getValue())
            all[i].parameter->setValueNotifyingHost (normalised);
    }
}
} // namespace tonkel::lv2
