#include "steam/SteamVoice.h"

#include "steam/SteamMatchmaking.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

// Voice activity: a stretch of capture whose loudest sample stays below this level (about -42 dB
// of full scale) is silence, and silence is not handed over once this many samples (a quarter of a
// second, so the tail of a word goes with it) passed since the last loud one.
constexpr int32_t kSilenceLevel = 256;
constexpr uint64_t kSilenceHangoverSamples = Platform::kVoiceSampleRate / 4;

// G.711 mu-law: the magnitude is clipped, biased so that every segment boundary is a power of two,
// and coded as a sign, a 3-bit segment and a 4-bit mantissa, all bits inverted.
constexpr int32_t kMuLawBias = 0x84;
constexpr int32_t kMuLawClip = 32635;

int32_t biasedMagnitude(int16_t sample)
{
    const int32_t magnitude = std::abs(static_cast<int32_t>(sample));
    return std::min(magnitude, kMuLawClip) + kMuLawBias;
}

// The segment of a biased magnitude: the position of its highest bit above bit 7.
int32_t segmentOf(int32_t biased)
{
    int32_t segment = 7;
    for (int32_t mask = 0x4000; (biased & mask) == 0 && segment > 0; mask >>= 1) {
        --segment;
    }
    return segment;
}

// The microphone: SDL's default capture device read through its queue (no callback, so everything
// happens on the main thread), or the tone of PIMLOX_VOICE_SOURCE=sine computed from the wall clock.
class VoiceCapture
{
public:
    ~VoiceCapture() { close(); }

    void start()
    {
        stopping = false;
        if (source != Source::None) {
            return;
        }
        const char* chosen = std::getenv("PIMLOX_VOICE_SOURCE");
        quietSamples = 0;
        // What the last call of the previous recording left untaken is not this recording's voice.
        pending.clear();
        if (chosen != nullptr && std::string_view(chosen) == "sine") {
            source = Source::Tone;
            toneStart = std::chrono::steady_clock::now();
            toneSamples = 0;
            return;
        }
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            return;
        }
        SDL_AudioSpec wanted{};
        wanted.freq = static_cast<int>(Platform::kVoiceSampleRate);
        wanted.format = AUDIO_S16SYS;
        wanted.channels = 1;
        wanted.samples = 512;
        SDL_AudioSpec obtained{};
        // No allowed changes: SDL converts the device's own format to this one.
        device = SDL_OpenAudioDevice(nullptr, 1, &wanted, &obtained, 0);
        if (device == 0) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return;
        }
        SDL_PauseAudioDevice(device, 0);
        source = Source::Device;
    }

    void stop()
    {
        if (source != Source::None) {
            stopping = true;
        }
    }

    EVoiceResult take(uint8_t* destination, uint32_t size, uint32_t* written)
    {
        if (source == Source::None) {
            return k_EVoiceResultNotRecording;
        }
        pull();
        // A stop ends recording once what was captured before it has been handed over.
        if (stopping) {
            close();
        }
        if (pending.empty()) {
            return k_EVoiceResultNoData;
        }
        if (destination == nullptr || size < 2) {
            return k_EVoiceResultBufferTooSmall;
        }
        const size_t count = std::min<size_t>(pending.size(), size - 1);
        const bool loud = std::any_of(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(count),
                                      [](int16_t sample) { return std::abs(int32_t(sample)) >= kSilenceLevel; });
        quietSamples = loud ? 0 : quietSamples + count;
        if (quietSamples > kSilenceHangoverSamples) {
            pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(count));
            return k_EVoiceResultNoData;
        }
        destination[0] = Platform::kVoiceFormatMuLaw;
        for (size_t i = 0; i < count; ++i) {
            destination[i + 1] = Platform::muLawCompress(pending[i]);
        }
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(count));
        *written = static_cast<uint32_t>(count + 1);
        return k_EVoiceResultOK;
    }

private:
    enum class Source { None, Device, Tone };

    void pull()
    {
        if (source == Source::Device) {
            const Uint32 queued = SDL_GetQueuedAudioSize(device);
            std::vector<int16_t> samples(queued / sizeof(int16_t));
            const Uint32 read =
                SDL_DequeueAudio(device, samples.data(), static_cast<Uint32>(samples.size() * 2));
            samples.resize(read / sizeof(int16_t));
            pending.insert(pending.end(), samples.begin(), samples.end());
        } else if (source == Source::Tone) {
            const double elapsed =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - toneStart).count();
            const uint64_t due = static_cast<uint64_t>(elapsed * Platform::kVoiceSampleRate);
            // After a long pause only the last second is produced.
            toneSamples = std::max(
                toneSamples, due > Platform::kVoicePendingSamples ? due - Platform::kVoicePendingSamples : 0);
            constexpr double kStep = 2.0 * M_PI * Platform::kVoiceToneFrequency / Platform::kVoiceSampleRate;
            for (; toneSamples < due; ++toneSamples) {
                const double phase = kStep * static_cast<double>(toneSamples % Platform::kVoiceSampleRate);
                pending.push_back(
                    static_cast<int16_t>(std::lround(Platform::kVoiceTonePeak * std::sin(phase))));
            }
        }
        if (pending.size() > Platform::kVoicePendingSamples) {
            pending.erase(pending.begin(), pending.end() - Platform::kVoicePendingSamples);
        }
    }

    void close()
    {
        if (source == Source::Device) {
            SDL_CloseAudioDevice(device);
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            device = 0;
        }
        source = Source::None;
        stopping = false;
    }

    Source source = Source::None;
    bool stopping = false;
    SDL_AudioDeviceID device = 0;
    std::chrono::steady_clock::time_point toneStart;
    uint64_t toneSamples = 0;
    // Samples since the last loud one (voice activity).
    uint64_t quietSamples = 0;
    // Captured, not yet handed over; oldest first.
    std::vector<int16_t> pending;
};

VoiceCapture& voiceCapture()
{
    static VoiceCapture capture;
    return capture;
}

} // namespace

namespace Platform {

uint8_t muLawCompress(int16_t sample)
{
    const int32_t biased = biasedMagnitude(sample);
    const int32_t segment = segmentOf(biased);
    const int32_t mantissa = (biased >> (segment + 3)) & 0x0F;
    const int32_t sign = sample < 0 ? 0x80 : 0;
    return static_cast<uint8_t>(~(sign | (segment << 4) | mantissa));
}

int16_t muLawExpand(uint8_t code)
{
    const int32_t bits = static_cast<uint8_t>(~code);
    const int32_t segment = (bits >> 4) & 0x07;
    const int32_t mantissa = bits & 0x0F;
    // The middle of the coded interval.
    const int32_t magnitude = (((mantissa << 3) + kMuLawBias) << segment) - kMuLawBias;
    return static_cast<int16_t>((bits & 0x80) != 0 ? -magnitude : magnitude);
}

int32_t muLawStep(int16_t sample)
{
    return 1 << (segmentOf(biasedMagnitude(sample)) + 3);
}

} // namespace Platform

void ISteamUser::StartVoiceRecording()
{
    voiceCapture().start();
}

void ISteamUser::StopVoiceRecording()
{
    voiceCapture().stop();
}

EVoiceResult ISteamUser::GetVoice(bool wantCompressed, void* destination, uint32_t destinationSize,
                                  uint32_t* bytesWritten, bool, void*, uint32_t,
                                  uint32_t* uncompressedBytesWritten, uint32_t)
{
    uint32_t written = 0;
    const EVoiceResult result =
        wantCompressed ? voiceCapture().take(static_cast<uint8_t*>(destination), destinationSize, &written)
                       : k_EVoiceResultNoData;
    if (bytesWritten != nullptr) {
        *bytesWritten = written;
    }
    if (uncompressedBytesWritten != nullptr) {
        *uncompressedBytesWritten = 0;
    }
    return result;
}

EVoiceResult ISteamUser::DecompressVoice(const void* compressed, uint32_t compressedSize, void* destination,
                                         uint32_t destinationSize, uint32_t* bytesWritten,
                                         uint32_t sampleRate)
{
    if (bytesWritten != nullptr) {
        *bytesWritten = 0;
    }
    const auto* bytes = static_cast<const uint8_t*>(compressed);
    if (bytes == nullptr || compressedSize == 0 || bytes[0] != Platform::kVoiceFormatMuLaw) {
        return k_EVoiceResultDataCorrupted;
    }
    if (sampleRate != Platform::kVoiceSampleRate) {
        return k_EVoiceResultUnsupportedCodec;
    }
    const uint64_t needed = uint64_t(compressedSize - 1) * sizeof(int16_t);
    if (destination == nullptr || needed > destinationSize) {
        return k_EVoiceResultBufferTooSmall;
    }
    auto* out = static_cast<uint8_t*>(destination);
    for (uint32_t i = 1; i < compressedSize; ++i) {
        const int16_t sample = Platform::muLawExpand(bytes[i]);
        std::memcpy(out + (i - 1) * sizeof(int16_t), &sample, sizeof(sample));
    }
    if (bytesWritten != nullptr) {
        *bytesWritten = static_cast<uint32_t>(needed);
    }
    return k_EVoiceResultOK;
}

void ISteamFriends::SetInGameVoiceSpeaking(CSteamID, bool) {}
