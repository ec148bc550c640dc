#include "platform/sound/SoundTestFiles.h"

#include <cstdlib>
#include <fstream>

namespace SoundTest {

std::vector<uint8_t> makeWav(const std::vector<int16_t>& samples, int rate, int channels)
{
    std::vector<uint8_t> bytes;
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    auto put16 = [&](uint16_t v) {
        bytes.push_back(static_cast<uint8_t>(v));
        bytes.push_back(static_cast<uint8_t>(v >> 8));
    };
    auto tag = [&](const char* text) { bytes.insert(bytes.end(), text, text + 4); };
    const uint32_t data = static_cast<uint32_t>(samples.size() * 2);
    tag("RIFF");
    put32(36 + data);
    tag("WAVE");
    tag("fmt ");
    put32(16);
    put16(1);
    put16(static_cast<uint16_t>(channels));
    put32(static_cast<uint32_t>(rate));
    put32(static_cast<uint32_t>(rate * channels * 2));
    put16(static_cast<uint16_t>(channels * 2));
    put16(16);
    tag("data");
    put32(data);
    for (int16_t s : samples)
        put16(static_cast<uint16_t>(s));
    return bytes;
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
