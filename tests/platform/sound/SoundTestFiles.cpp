#include "platform/sound/SoundTestFiles.h"

#include "sfxsynth/Synth.h"

#include <cstdlib>
#include <fstream>

namespace SoundTest {

std::vector<uint8_t> makeWav(const std::vector<int16_t>& samples, int rate, int channels)
{
    return SfxSynth::encodeWav(samples, rate, channels);
}

void writeFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

void writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    writeFile(path, std::string(bytes.begin(), bytes.end()));
}

std::vector<int16_t> pattern(size_t count, int seed)
{
    std::vector<int16_t> samples(count);
    for (size_t i = 0; i < count; ++i)
        samples[i] = static_cast<int16_t>(static_cast<int>((i * (37 + 11 * seed) + 97 * seed) % 16001) - 8000);
    return samples;
}

void useDummyAudio()
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
}

} // namespace SoundTest
