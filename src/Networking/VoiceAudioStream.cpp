#include "Networking/VoiceAudioStream.h"

#include <cstring>

void VoiceAudioStream::reset()
{
    const std::lock_guard<std::mutex> lock(mutex);
    ring.fill(0);
    readIndex = 0;
    writeIndex = 0;
}

void VoiceAudioStream::write(const void* samples, uint32_t byteCount)
{
    const auto* bytes = static_cast<const uint8_t*>(samples);
    const std::lock_guard<std::mutex> lock(mutex);
    for (uint32_t i = 0; i < byteCount / 2; ++i) {
        std::memcpy(&ring[writeIndex], bytes + 2 * i, sizeof(int16_t));
        writeIndex = (writeIndex + 1) % kRingSamples;
        // Equal indices mean an empty ring, so a writer that reaches the reader has overrun it: the
        // older half is dropped and the newest samples stay. Writing into an empty ring keeps the
        // reader where it is, so nothing stale plays before the new voice.
        if (writeIndex == readIndex) {
            readIndex = (readIndex + kRingSamples / 2) % kRingSamples;
        }
    }
}

bool VoiceAudioStream::fill(void* buffer, uint32_t length)
{
    auto* out = static_cast<uint8_t*>(buffer);
    uint32_t copied = 0;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        const uint32_t wanted = length / 2;
        while (copied < wanted && readIndex != writeIndex) {
            std::memcpy(out + 2 * copied, &ring[readIndex], sizeof(int16_t));
            ring[readIndex] = 0;
            readIndex = (readIndex + 1) % kRingSamples;
            ++copied;
        }
    }
    if (length > 2 * copied) {
        std::memset(out + 2 * copied, 0, length - 2 * copied);
    }
    return true;
}

uint32_t VoiceAudioStream::getReadIndex() const
{
    const std::lock_guard<std::mutex> lock(mutex);
    return readIndex;
}

uint32_t VoiceAudioStream::getWriteIndex() const
{
    const std::lock_guard<std::mutex> lock(mutex);
    return writeIndex;
}
