#include "sfxsynth/SfxSynth.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

// One input as the sound description sfxsynth reads: a description it takes gives a manifest and
// samples of WAV form; one it refuses says why and gives nothing.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SfxSynth::Output output;
    std::string error;
    if (!SfxSynth::synthesise(std::string_view(reinterpret_cast<const char*>(data), size), output, error)) {
        if (error.empty()) {
            std::abort();
        }
        return 0;
    }
    if (output.manifest.empty()) {
        std::abort();
    }
    for (const SfxSynth::OutputFile& sample : output.samples) {
        if (sample.name.empty() || sample.bytes.size() < 44 || std::string_view(reinterpret_cast<const char*>(
                                                                     sample.bytes.data()), 4) != "RIFF") {
            std::abort();
        }
    }
    return 0;
}
