#include "sound/SampleFile.h"

#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace Platform {

namespace {

uint32_t littleEndian32(const uint8_t* bytes)
{
    return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
}

// Whether the bytes are a RIFF WAVE file every chunk of which lies within them. SDL sizes its buffers
// by the sizes the chunks declare, so a header claiming gigabytes of samples would cost gigabytes.
bool chunksWithinFile(const uint8_t* bytes, size_t size, std::string& error)
{
    if (size < 12 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0) {
        error = "no RIFF WAVE file";
        return false;
    }
    for (size_t at = 12; size - at >= 8;) {
        const uint32_t length = littleEndian32(bytes + at + 4);
        if (length > size - at - 8) {
            error = "its \"" + std::string(reinterpret_cast<const char*>(bytes + at), 4) + "\" chunk claims " +
                    std::to_string(length) + " bytes, more than the file holds";
            return false;
        }
        at += 8 + size_t{length} + (length & 1u);
        if (at > size) {
            break;
        }
    }
    return true;
}

} // namespace

bool decodeWavSample(const void* bytes, size_t size, const std::string& name, int rate, int maxInputChannels,
                     std::shared_ptr<const MixSample>& sample, std::string& error)
{
    if (size > kMaxSampleFileBytes) {
        error = "larger than 64 MiB";
        return false;
    }
    if (!chunksWithinFile(static_cast<const uint8_t*>(bytes), size, error)) {
        return false;
    }
    SDL_RWops* file = SDL_RWFromConstMem(bytes, static_cast<int>(size));
    SDL_AudioSpec wav;
    Uint8* buffer = nullptr;
    Uint32 length = 0;
    if (file == nullptr || SDL_LoadWAV_RW(file, 1, &wav, &buffer, &length) == nullptr) {
        error = *SDL_GetError() != '\0' ? SDL_GetError() : "no WAV file";
        return false;
    }
    bool decoded = false;
    SDL_AudioCVT convert;
    // Mono stays mono (the mixer plays it on both sides); anything wider becomes stereo.
    const int channels = wav.channels == 1 ? 1 : 2;
    if (wav.channels > maxInputChannels ||
        SDL_BuildAudioCVT(&convert, wav.format, wav.channels, wav.freq, AUDIO_F32SYS, channels, rate) < 0) {
        error = "has a format the output cannot take";
    } else if (uint64_t{length} * static_cast<uint64_t>(std::max(convert.len_mult, 1)) > kMaxDecodedSampleBytes) {
        error = "would take more than " + std::to_string(kMaxDecodedSampleBytes >> 20) + " MiB once converted";
    } else {
        // One byte more than the samples take, so an empty sample still has a buffer to convert.
        std::vector<Uint8> work(static_cast<size_t>(length) * std::max(convert.len_mult, 1) + 1);
        if (length > 0) {
            std::memcpy(work.data(), buffer, length);
        }
        convert.buf = work.data();
        convert.len = static_cast<int>(length);
        if (SDL_ConvertAudio(&convert) < 0) {
            error = *SDL_GetError() != '\0' ? SDL_GetError() : "cannot be converted";
        } else {
            auto converted = std::make_shared<MixSample>();
            converted->name = name;
            converted->channels = channels;
            const size_t floats = static_cast<size_t>(convert.len_cvt) / sizeof(float);
            converted->frames.resize(floats - floats % static_cast<size_t>(channels));
            if (!converted->frames.empty()) {
                std::memcpy(converted->frames.data(), work.data(), converted->frames.size() * sizeof(float));
            }
            sample = std::move(converted);
            decoded = true;
        }
    }
    SDL_FreeWAV(buffer);
    return decoded;
}

} // namespace Platform
