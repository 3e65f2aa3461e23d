// A VST3 stream over bytes in memory. The VST3 entry point hands the wrapper
// a state it has read through one; a host hands the plug-in states in one.
// Hosts differ in whether their streams tell their size, and the wrapper
// reads each kind its own way, so a stream may leave that interface out.
#pragma once

#include <pluginterfaces/base/ibstream.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace tonkel
{

class Vst3MemoryStream final : public Steinberg::IBStream, public Steinberg::ISizeableStream
{
public:
    enum class Kind { sized, unsized };

    explicit Vst3MemoryStream (std::string content = {}, Kind k = Kind::sized) : bytes (std::move (content)), kind (k) {}

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID wanted, void** obj) override
    {
        using namespace Steinberg;
        *obj = nullptr;
        if (FUnknownPrivate::iidEqual (wanted, IBStream::iid) || FUnknownPrivate::iidEqual (wanted, FUnknown::iid))
            *obj = static_cast<IBStream*> (this);
        else if (kind == Kind::sized && FUnknownPrivate::iidEqual (wanted, ISizeableStream::iid))
            *obj = static_cast<ISizeableStream*> (this);
        return *obj != nullptr ? kResultOk : kNoInterface;
    }

    // It lives on the stack of the call it is handed to.
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    Steinberg::tresult PLUGIN_API read (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesRead) override
    {
        const auto count = std::min ((size_t) std::max (numBytes, 0), bytes.size() - std::min (position, bytes.size()));
        if (count > 0)
            std::memcpy (buffer, bytes.data() + position, count);
        position += count;
        if (numBytesRead != nullptr)
            *numBytesRead = (Steinberg::int32) count;
        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API write (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesWritten) override
    {
        if (numBytes < 0)
            return Steinberg::kInvalidArgument;
        if (bytes.size() < position + (size_t) numBytes)
            bytes.resize (position + (size_t) numBytes);
        std::memcpy (bytes.data() + position, buffer, (size_t) numBytes);
        position += (size_t) numBytes;
        if (numBytesWritten != nullptr)
            *numBytesWritten = numBytes;
        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API seek (Steinberg::int64 pos, Steinberg::int32 mode, Steinberg::int64* result) override
    {
        const auto base = mode == kIBSeekCur ? (Steinberg::int64) position : mode == kIBSeekEnd ? (Steinberg::int64) bytes.size() : 0;
        if (base + pos < 0)
            return Steinberg::kResultFalse;
        position = (size_t) (base + pos);
        if (result != nullptr)
            *result = (Steinberg::int64) position;
        return Steinberg::kResultTrue;
    }

    Steinberg::tresult PLUGIN_API tell (Steinberg::int64* pos) override
    {
        if (pos == nullptr)
            return Steinberg::kInvalidArgument;
        *pos = (Steinberg::int64) position;
        return Steinberg::kResultTrue;
    }

    Steinberg::tresult PLUGIN_API getStreamSize (Steinberg::int64& size) override
    {
        size = (Steinberg::int64) bytes.size();
        return Steinberg::kResultTrue;
    }

    Steinberg::tresult PLUGIN_API setStreamSize (Steinberg::int64 size) override
    {
        if (size < 0)
            return Steinberg::kInvalidArgument;
        bytes.resize ((size_t) size);
        position = std::min (position, bytes.size());
        return Steinberg::kResultTrue;
    }

    const std::string& content() const { return bytes; }

private:
    std::string bytes;
    Kind kind;
    size_t position = 0;
};

} // namespace tonkel
