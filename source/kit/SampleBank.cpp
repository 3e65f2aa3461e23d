#include "kit/SampleBank.h"

#include <sys/stat.h>


bool SampleBank::keyOf (const juce::File& file, Key& key)
{
    // The full path as the loader found the file: instances of one module
    // look in the same folder, so one stat call is all a key costs.
    const auto path = file.getFullPathName().toStdString();

    struct stat info {};
    if (::stat (path.c_str(), &info) != 0 || ! S_ISREG (info.st_mode))
        return false;

    key.path = path;
    key.size = (std::int64_t) info.st_size;
    key.modifiedNs = (std::int64_t) info.st_mtim.tv_sec * 1000000000 + (std::int64_t) info.st_mtim.tv_nsec;
    return true;
}

std::shared_ptr<SampleBank> SampleBank::shared()
{
    // Only a weak reference lives here, so the bank and all it holds go with
    // the last instance. Both statics are made on first use; the module's
    // static destruction runs after its last instance is gone.
    static std::mutex creation;
    static std::weak_ptr<SampleBank> current;

    const std::lock_guard<std::mutex> lock (creation);
    auto bank = current.lock();
    if (bank == nullptr)
    {
        bank = std::make_shared<SampleBank>();
        current = bank;
    }
    return bank;
}

std::shared_ptr<const SampleData> SampleBank::fetch (const Key& key,
                                                     const std::function<std::shared_ptr<const SampleData>()>& decode,
                                                     const std::function<bool()>& stopped)
{
    {
        std::unique_lock<std::mutex> lock (mutex);
        for (;;)
        {
            auto found = entries.find (key);
            if (found == entries.end())
                break;

            if (auto data = found->second.data.lock())
                return data;

            if (! found->second.decoding)
                break;

            // Someone else is decoding this very file: its result is ours
            // too. Checked under the lock, and wakeWaiters notifies under it,
            // so a stop request cannot slip between test and wait.
            if (stopped())
                return {};
            changed.wait (lock);
        }

        // Drop the keys whose data has gone, then claim this one.
        for (auto it = entries.begin(); it != entries.end();)
        {
            if (! it->second.decoding && it->second.data.expired())
                it = entries.erase (it);
            else
                ++it;
        }
        entries[key] = Entry { {}, true };
    }

    // The claim is given up however the decode ends, so waiters never hang
    // on a decoder that threw.
    struct Claim
    {
        SampleBank& bank;
        const Key& key;
        std::shared_ptr<const SampleData> data;
        bool publish = false;
        ~Claim() { bank.finish (key, data, publish); }
    } claim { *this, key, {}, false };

    claim.data = decode();

    // A file rewritten while it was read may hold a mix of both versions:
    // this instance keeps what it read, nobody else gets it.
    Key after;
    claim.publish = claim.data != nullptr && keyOf (juce::File (juce::String (key.path)), after) && after == key;
    return claim.data;
}

void SampleBank::finish (const Key& key, const std::shared_ptr<const SampleData>& data, bool publish)
{
    const std::lock_guard<std::mutex> lock (mutex);
    if (publish)
        entries[key] = Entry { data, false };
    else
        entries.erase (key);
    changed.notify_all();
}

void SampleBank::wakeWaiters()
{
    const std::lock_guard<std::mutex> lock (mutex);
    changed.notify_all();
}

std::shared_ptr<const SampleData> SampleBank::find (const Key& key)
{
    const std::lock_guard<std::mutex> lock (mutex);
    const auto found = entries.find (key);
    return found != entries.end() ? found->second.data.lock() : nullptr;
}
