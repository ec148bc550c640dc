#pragma once

#include "Application/AudioStream.h"

#include <array>
#include <atomic>
#include <cstdint>

// The playback buffer of the peer's voice: a ring of samples the main thread writes as voice arrives
// and the sound mixer reads as it plays. Reading an empty ring gives silence and leaves the ring as it
// is, so voice written after a pause plays at once. A writer that laps the reader drops the older half
// of the ring. Any thread, internally locked: the lock is held only to copy samples and is taken in
// turn, so the mixer never waits longer than for one write.
class VoiceAudioStream final : public AudioStream
{
public:
    static constexpr uint32_t kRingSamples = 16384;

    VoiceAudioStream() { reset(); }

    // Both indices 0 and every sample 0.
    void reset();
    // Appends byteCount / 2 signed 16-bit samples (native order).
    void write(const void* samples, uint32_t byteCount);
    // Hands over the unread samples in order, up to length / 2, each slot cleared as it is read, and
    // silence for the rest of the request. Always true.
    bool fill(void* buffer, uint32_t length) override;

    uint32_t getReadIndex() const;
    uint32_t getWriteIndex() const;

private:
    // A spin lock served in the order it was asked for: a waiter spins, then yields, and is never
    // overtaken by a writer that comes back for the lock at once.
    class TicketLock
    {
    public:
        void lock();
        void unlock() { serving.store(serving.load(std::memory_order_relaxed) + 1, std::memory_order_release); }

    private:
        std::atomic<uint32_t> next{0};
        std::atomic<uint32_t> serving{0};
    };

    mutable TicketLock mutex;
    std::array<int16_t, kRingSamples> ring{};
    uint32_t readIndex = 0;
    uint32_t writeIndex = 0;
};
