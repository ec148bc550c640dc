#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace SoundTest {

// A RIFF WAVE file of 16-bit PCM (channels interleaved).
std::vector<uint8_t> makeWav(const std::vector<int16_t>& samples, int rate, int channels);
void writeFile(const std::filesystem::path& path, const std::string& bytes);
void writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
// count samples of a soft deterministic pattern, distinct per seed, within +-8000.
std::vector<int16_t> pattern(size_t count, int seed);
// Points SDL at the dummy audio driver for the whole test program.
void useDummyAudio();

} // namespace SoundTest
