#pragma once

#include <atomic>
#include <cstdint>

// The sound that plays, and the ring-out of the one before it, in one atomic
// word. A change of sound (from the host's thread, the editor or the audio
// thread itself) and the block that renders it agree on all three values: a
// block reads the word once, so it never sees the new sound without the
// ring-out of the old one, or a ring-out of a sound that was never current.
class SoundHandOver
{
public:
    struct State
    {
        int current = 0;
        int previous = 0;
        int ringOutLeft = 0; // samples the previous sound still renders; none at 0 or below
    };

    explicit SoundHandOver (int sound, int ringOutLeft) : word (pack ({ sound, 0, ringOutLeft })) {}

    State read() const { return unpack (word.load()); }
    int get() const { return read().current; }

    // Makes `sound` current, ringing out the one that was current for
    // `ringOutSamples`. False, and nothing changes, when it is current already.
    bool change (int sound, int ringOutSamples)
    {
        auto seen = word.load();
        for (;;)
        {
            const auto state = unpack (seen);
            if (state.current == sound)
                return false;
            if (word.compare_exchange_weak (seen, pack ({ sound, state.current, ringOutSamples })))
                return true;
        }
    }

    // After a block rendered `seen`: the ring-out is `left` shorter, unless a
    // change made meanwhile has replaced it (then the change stands).
    void ringOutRendered (const State& seen, int left)
    {
        auto expected = pack (seen);
        word.compare_exchange_strong (expected, pack ({ seen.current, seen.previous, left }));
    }

private:
    static std::uint64_t pack (const State& s)
    {
        return (std::uint64_t) (std::uint8_t) s.current | (std::uint64_t) (std::uint8_t) s.previous << 8
             | (std::uint64_t) (std::uint32_t) s.ringOutLeft << 32;
    }

    static State unpack (std::uint64_t w)
    {
        return { (int) (w & 0xff), (int) ((w >> 8) & 0xff), (int) (std::int32_t) (std::uint32_t) (w >> 32) };
    }

    std::atomic<std::uint64_t> word;

    static_assert (std::atomic<std::uint64_t>::is_always_lock_free, "the audio thread reads this without a lock");
};
