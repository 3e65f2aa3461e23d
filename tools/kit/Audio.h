// Sound in memory: one vector of samples per channel.
#pragma once

#include <cstddef>
#include <vector>

namespace tonkel::kittool
{
struct Audio
{
    double rate = 0.0;
    std::vector<std::vector<float>> channels;

    std::size_t frames() const { return channels.empty() ? 0 : channels.front().size(); }
    double seconds() const { return rate > 0.0 ? (double) frames() / rate : 0.0; }
};
} // namespace tonkel::kittool
