#pragma once

#include "sound/Mixer.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace Platform {

// A sample file's bytes larger than this are not read.
constexpr size_t kMaxSampleFileBytes = size_t{64} << 20;
// Nor is a sample whose conversion for the output would take more than this (six minutes of
// stereo at 44100 frames a second; the longest shipped sample plays a minute).
constexpr uint64_t kMaxDecodedSampleBytes = uint64_t{128} << 20;

// Decodes a WAV file's bytes (read by SDL) into a sample at `rate` frames a second: mono stays mono,
// anything wider becomes stereo; a file of more than maxInputChannels channels is refused. False,
// with the reason in error (the sample unchanged), for bytes that are no WAV file SDL reads or a
// format the output cannot take, a file whose chunks claim more bytes than it holds, and one whose
// conversion would pass kMaxDecodedSampleBytes.
bool decodeWavSample(const void* bytes, size_t size, const std::string& name, int rate, int maxInputChannels,
                     std::shared_ptr<const MixSample>& sample, std::string& error);

} // namespace Platform
