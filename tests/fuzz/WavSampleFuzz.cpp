#include "sound/SampleFile.h"

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

// SDL's WAV reader leaks its chunk data when it refuses a damaged file.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:SDL_LoadWAV_RW\n";
}

// One input as a sound sample file, decoded for an output of 44100 frames a second taking up to
// eight channels: a sample that decodes has one or two channels and whole frames; a refused one says
// why and leaves the sample as it was.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::shared_ptr<const Platform::MixSample> sample;
    std::string error;
    if (!Platform::decodeWavSample(data, size, "fuzz.wav", 44100, 8, sample, error)) {
        if (error.empty() || sample != nullptr) {
            std::abort();
        }
        return 0;
    }
    if (sample == nullptr || (sample->channels != 1 && sample->channels != 2) ||
        sample->frames.size() % static_cast<size_t>(sample->channels) != 0) {
        std::abort();
    }
    return 0;
}
