#include "Networking/VoiceAudioStream.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

constexpr uint32_t kHalfRing = VoiceAudioStream::kRingSamples / 2;
// Spins before a waiter yields its time slice, in case the holder was descheduled.
constexpr uint32_t kSpinsBeforeYield = 256;

void spinPause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

} // namespace

void VoiceAudioStream::TicketLock::lock()
{
    const uint32_t ticket = next.fetch_add(1, std::memory_order_relaxed);
    uint32_t spins = 0;
    while (serving.load(std::memory_order_acquire) != ticket) {
        if (++spins < kSpinsBeforeYield) {
            spinPause();
        } else {
            std::this_thread::yield();
        }
    }
}

void VoiceAudioStream::reset()
{
    const std::lock_guard<TicketLock> lock(mutex);
    ring.fill(0);
    readIndex = 0;
    writeIndex = 0;
}

void VoiceAudioStream::write(const void* samples, uint32_t byteCount)
{
    const uint32_t count = byteCount / 2;
    if (count == 0) {
        return;
    }
    // Of a write longer than the ring only its last ring's worth stays: the rest is written over.
    const uint32_t kept = std::min(count, kRingSamples);
    const auto* bytes = static_cast<const uint8_t*>(samples) + 2 * size_t(count - kept);
    const std::lock_guard<TicketLock> lock(mutex);
    // Equal indices mean an empty ring, so a writer that reaches the reader has overrun it: the
    // older half is dropped and the newest samples stay. That happens after the room that was left,
    // and again after every further half ring, each time moving the reader by half the ring. Writing
    // into an empty ring keeps the reader where it is, so nothing stale plays before the new voice.
    const uint32_t room = kRingSamples - (writeIndex + kRingSamples - readIndex) % kRingSamples;
    if (count >= room) {
        const uint32_t laps = 1 + (count - room) / kHalfRing;
        readIndex = (readIndex + (laps % 2) * kHalfRing) % kRingSamples;
    }
    const uint32_t at = (writeIndex + (count - kept)) % kRingSamples;
    const uint32_t first = std::min(kept, kRingSamples - at);
    std::memcpy(&ring[at], bytes, 2 * size_t(first));
    std::memcpy(&ring[0], bytes + 2 * size_t(first), 2 * size_t(kept - first));
    writeIndex = uint32_t((uint64_t(writeIndex) + count) % kRingSamples);
}

bool VoiceAudioStream::fill(void* buffer, uint32_t length)
{
    auto* out = static_cast<uint8_t*>(buffer);
    uint32_t copied = 0;
    {
        const std::lock_guard<TicketLock> lock(mutex);
        const uint32_t unread = (writeIndex + kRingSamples - readIndex) % kRingSamples;
        copied = std::min(length / 2, unread);
        if (copied != 0) {
            // The unread samples run to the ring's end, then on from its start.
            const uint32_t first = std::min(copied, kRingSamples - readIndex);
            std::memcpy(out, &ring[readIndex], 2 * size_t(first));
            std::memset(&ring[readIndex], 0, 2 * size_t(first));
            std::memcpy(out + 2 * size_t(first), &ring[0], 2 * size_t(copied - first));
            std::memset(&ring[0], 0, 2 * size_t(copied - first));
            readIndex = (readIndex + copied) % kRingSamples;
        }
    }
    if (length > 2 * copied) {
        std::memset(out + 2 * copied, 0, length - 2 * copied);
    }
    return true;
}

uint32_t VoiceAudioStream::getReadIndex() const
{
    const std::lock_guard<TicketLock> lock(mutex);
    return readIndex;
}

uint32_t VoiceAudioStream::getWriteIndex() const
{
    const std::lock_guard<TicketLock> lock(mutex);
    return writeIndex;
}
