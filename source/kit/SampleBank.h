#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>

// One sample file decoded the way the framework's sampler sound decodes it
// (SampleFileReader): at most one second, at most two channels, four frames
// of padding for the interpolation. Never changed once published.
struct SampleData
{
    juce::AudioBuffer<float> buffer;
    double sourceSampleRate = 0.0;
    int length = 0;
};

// The decoded files of every instance of the plug-in in this process, shared.
// A file is known by its full path, size and modification time, so a file
// changed on disk is decoded afresh. The bank keeps only weak references: the
// data goes with the last sound playing it, and the bank itself with the last
// instance holding it.
class SampleBank
{
public:
    struct Key
    {
        std::string path;
        std::int64_t size = 0;
        std::int64_t modifiedNs = 0;

        bool operator< (const Key& other) const
        {
            return std::tie (path, size, modifiedNs) < std::tie (other.path, other.size, other.modifiedNs);
        }
        bool operator== (const Key& other) const
        {
            return std::tie (path, size, modifiedNs) == std::tie (other.path, other.size, other.modifiedNs);
        }
    };

    // False unless a regular file is there (where a link leads): a directory,
    // a pipe or a device is not a sample, nor is what cannot be looked at.
    static bool keyOf (const juce::File& file, Key& key);

    // The bank of this process, made when the first instance asks for it.
    static std::shared_ptr<SampleBank> shared();

    SampleBank() = default;

    // The decoded data for `key`. When no good copy is known, `decode` runs on
    // this thread, outside the bank's lock, and a good result is published to
    // everyone. When another thread is decoding the same key, this one waits
    // for its result, or returns null as soon as `stopped` holds (after a call
    // to wakeWaiters). A failed decode is never kept: the next caller runs its
    // own.
    std::shared_ptr<const SampleData> fetch (const Key& key,
                                             const std::function<std::shared_ptr<const SampleData>()>& decode,
                                             const std::function<bool()>& stopped);

    // Makes every waiting fetch look at its stop test again.
    void wakeWaiters();

    // What the bank holds for `key` right now (for tests and measurements).
    std::shared_ptr<const SampleData> find (const Key& key);

private:
    struct Entry
    {
        std::weak_ptr<const SampleData> data;
        bool decoding = false;
    };

    void finish (const Key& key, const std::shared_ptr<const SampleData>& data, bool publish);

    std::mutex mutex;
    std::condition_variable changed;
    std::map<Key, Entry> entries;

    JUCE_DECLARE_NON_COPYABLE (SampleBank)
};
