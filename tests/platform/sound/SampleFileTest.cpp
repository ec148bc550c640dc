#include "sound/SampleFile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

void put32(std::vector<uint8_t>& bytes, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8) {
        bytes.push_back(uint8_t(value >> shift));
    }
}

void put16(std::vector<uint8_t>& bytes, uint16_t value)
{
    bytes.push_back(uint8_t(value));
    bytes.push_back(uint8_t(value >> 8));
}

// A PCM WAV file of `frames` frames of one channel at `rate`, `bits` a sample, whose data chunk
// declares `declared` bytes (its true size when 0).
std::vector<uint8_t> wavFile(uint32_t rate, uint16_t bits, uint32_t frames, uint32_t declared = 0)
{
    const uint32_t data = frames * (bits / 8u);
    std::vector<uint8_t> bytes = {'R', 'I', 'F', 'F'};
    put32(bytes, 36 + data);
    bytes.insert(bytes.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(bytes, 16);
    put16(bytes, 1);
    put16(bytes, 1);
    put32(bytes, rate);
    put32(bytes, rate * (bits / 8u));
    put16(bytes, uint16_t(bits / 8u));
    put16(bytes, bits);
    bytes.insert(bytes.end(), {'d', 'a', 't', 'a'});
    put32(bytes, declared != 0 ? declared : data);
    for (uint32_t i = 0; i < data; ++i) {
        bytes.push_back(uint8_t(i * 7));
    }
    return bytes;
}

} // namespace

// Sample files decode for a 44100-frame output; a file whose header claims more than it holds (a
// 3.4 GB data chunk in 108 bytes, which SDL would size its buffer by), one that is no WAV file and
// one whose conversion would take more than the limit are refused with the reason, the sample left
// as it was.
TEST(SampleFile, DecodesWhatTheFileHoldsAndRefusesClaimsPastIt)
{
    std::vector<uint8_t> cut = wavFile(22050, 16, 100);
    cut.resize(30);
    const struct
    {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* error;
        size_t frames;
    } kCases[] = {
        {"100 frames at 22050 Hz", wavFile(22050, 16, 100), "", 200},
        {"no frames", wavFile(22050, 16, 0), "", 0},
        {"a data chunk claiming 3.4 GB", wavFile(11025, 8, 64, 0xD0000040u), "\"data\" chunk claims 3489660992 bytes", 0},
        {"no RIFF header", std::vector<uint8_t>(64, 'x'), "no RIFF WAVE file", 0},
        {"cut inside its format chunk", cut, "chunk claims", 0},
        {"one frame a second for 17 minutes", wavFile(1, 8, 1000), "MiB once converted", 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        std::shared_ptr<const Platform::MixSample> sample;
        std::string error;
        const bool decoded =
            Platform::decodeWavSample(c.bytes.data(), c.bytes.size(), "test.wav", 44100, 8, sample, error);
        EXPECT_EQ(decoded, c.error[0] == '\0') << error;
        if (!decoded) {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
            EXPECT_EQ(sample, nullptr);
            continue;
        }
        ASSERT_NE(sample, nullptr);
        EXPECT_EQ(sample->channels, 1);
        EXPECT_NEAR(double(sample->getFrameCount()), double(c.frames), 2.0);
    }
}
