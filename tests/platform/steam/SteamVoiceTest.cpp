#include "steam/SteamMatchmaking.h"
#include "steam/SteamVoice.h"

#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using TestSupport::ScopedEnvironment;

struct MuLawCase
{
    int16_t sample;
    int16_t expanded;
};

TEST(SteamVoiceCodec, MuLawKeepsSilenceAndTheExtremesWithinOneStep)
{
    constexpr MuLawCase kCases[] = {
        {0, 0},           {1, 0},           {-1, 0},    {32767, 32124},
        {-32767, -32124}, {-32768, -32124}, {132, 132}, {-8000, -7932},
    };
    for (const MuLawCase& c : kCases) {
        SCOPED_TRACE(testing::Message() << "sample " << c.sample);
        EXPECT_EQ(Platform::muLawExpand(Platform::muLawCompress(c.sample)), c.expanded);
        EXPECT_LE(std::abs(c.expanded - c.sample), Platform::muLawStep(c.sample));
    }
}

TEST(SteamVoiceCodec, EverySampleAndASineComeBackWithinTheirSegmentsStep)
{
    for (int32_t value = -32768; value <= 32767; ++value) {
        const auto sample = static_cast<int16_t>(value);
        const int32_t back = Platform::muLawExpand(Platform::muLawCompress(sample));
        ASSERT_LE(std::abs(back - value), Platform::muLawStep(sample)) << "sample " << value;
        // The code is symmetric: only the sign differs between a sample and its negation.
        if (value > 0) {
            ASSERT_EQ(Platform::muLawExpand(Platform::muLawCompress(static_cast<int16_t>(-value))), -back);
        }
    }
    // A loud sine: the step grows with the amplitude, so the error stays a small share of it.
    for (int i = 0; i < 1000; ++i) {
        const auto sample = static_cast<int16_t>(std::lround(30000.0 * std::sin(i * 0.0627)));
        const int32_t back = Platform::muLawExpand(Platform::muLawCompress(sample));
        ASSERT_LE(std::abs(back - sample), std::max<int32_t>(8, std::abs(sample) / 16)) << "index " << i;
    }
}

struct DecompressCase
{
    const char* what;
    std::vector<uint8_t> packet;
    uint32_t rate;
    EVoiceResult result;
    uint32_t written;
};

std::vector<uint8_t> packetOf(size_t size, uint8_t format = Platform::kVoiceFormatMuLaw)
{
    std::vector<uint8_t> packet(size, 0xFF);
    if (!packet.empty()) {
        packet[0] = format;
    }
    return packet;
}

TEST(SteamVoice, DecompressVoiceWritesOnlyWhatFitsFromAWellFormedPacket)
{
    constexpr uint32_t kOutput = 22528;
    const DecompressCase kCases[] = {
        {"empty", {}, 11025, k_EVoiceResultDataCorrupted, 0},
        {"wrong format byte", packetOf(100, 0x00), 11025, k_EVoiceResultDataCorrupted, 0},
        {"format byte only", packetOf(1), 11025, k_EVoiceResultOK, 0},
        {"fills the buffer exactly", packetOf(kOutput / 2 + 1), 11025, k_EVoiceResultOK, kOutput},
        {"one sample too many", packetOf(kOutput / 2 + 2), 11025, k_EVoiceResultBufferTooSmall, 0},
        {"12,000 bytes", packetOf(12000), 11025, k_EVoiceResultBufferTooSmall, 0},
        {"another rate", packetOf(100), 44100, k_EVoiceResultUnsupportedCodec, 0},
    };
    for (const DecompressCase& c : kCases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> output(kOutput, 0xA5);
        uint32_t written = 12345;
        EXPECT_EQ(SteamUser()->DecompressVoice(c.packet.data(), static_cast<uint32_t>(c.packet.size()),
                                               output.data(), kOutput, &written, c.rate),
                  c.result);
        EXPECT_EQ(written, c.written);
        // Code 0xFF is silence; every byte beyond what was written is untouched.
        for (uint32_t i = 0; i < kOutput; ++i) {
            ASSERT_EQ(output[i], i < c.written ? 0 : 0xA5) << "byte " << i;
        }
    }
}

// GetVoice into a buffer of size bytes until it answers something other than no data, or 2 s pass.
EVoiceResult awaitVoice(std::vector<uint8_t>& buffer, uint32_t size, uint32_t& written)
{
    buffer.assign(size, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    EVoiceResult result = k_EVoiceResultNoData;
    do {
        written = 0;
        result = SteamUser()->GetVoice(true, buffer.data(), size, &written);
    } while (result == k_EVoiceResultNoData && std::chrono::steady_clock::now() < deadline);
    return result;
}

// Stops recording when a test ends, however it ends.
struct RecordingStopper
{
    ~RecordingStopper()
    {
        SteamUser()->StopVoiceRecording();
        uint32_t written = 0;
        SteamUser()->GetVoice(true, nullptr, 0, &written);
    }
};

// Whether the packet decodes to the sine source's tone from its first sample, each sample within
// its mu-law step.
testing::AssertionResult decodesToTheToneFromItsStart(const std::vector<uint8_t>& packet)
{
    std::vector<int16_t> samples(packet.size() - 1);
    uint32_t decoded = 0;
    const EVoiceResult result = SteamUser()->DecompressVoice(
        packet.data(), static_cast<uint32_t>(packet.size()), samples.data(),
        static_cast<uint32_t>(samples.size() * 2), &decoded, Platform::kVoiceSampleRate);
    if (result != k_EVoiceResultOK) {
        return testing::AssertionFailure() << "decompressing gave " << result;
    }
    for (size_t i = 0; i < samples.size(); ++i) {
        const auto expected = static_cast<int16_t>(
            std::lround(Platform::kVoiceTonePeak *
                        std::sin(2.0 * M_PI * Platform::kVoiceToneFrequency * double(i) / 11025.0)));
        if (std::abs(samples[i] - expected) > Platform::muLawStep(expected)) {
            return testing::AssertionFailure() << "sample " << i << " is " << samples[i] << ", the tone " << expected;
        }
    }
    return testing::AssertionSuccess();
}

TEST(SteamVoice, TheSineSourceRecordsA440HzToneUntilTheCallAfterTheStop)
{
    ScopedEnvironment tone("PIMLOX_VOICE_SOURCE", "sine");
    const RecordingStopper stopper;
    std::vector<uint8_t> buffer;
    uint32_t written = 99;
    EXPECT_EQ(SteamUser()->GetVoice(true, buffer.data(), 0, &written), k_EVoiceResultNotRecording);
    EXPECT_EQ(written, 0u);

    SteamUser()->StartVoiceRecording();
    // A buffer of five bytes takes at most four samples; the rest waits for the next call.
    std::vector<uint8_t> packet = {Platform::kVoiceFormatMuLaw};
    while (packet.size() < 200) {
        ASSERT_EQ(awaitVoice(buffer, 5, written), k_EVoiceResultOK);
        ASSERT_GE(written, 2u);
        ASSERT_LE(written, 5u);
        ASSERT_EQ(buffer[0], Platform::kVoiceFormatMuLaw);
        packet.insert(packet.end(), buffer.begin() + 1, buffer.begin() + written);
    }
    ASSERT_TRUE(decodesToTheToneFromItsStart(packet));

    SteamUser()->StopVoiceRecording();
    buffer.assign(8192, 0);
    const EVoiceResult last = SteamUser()->GetVoice(true, buffer.data(), 8192, &written);
    EXPECT_TRUE(last == k_EVoiceResultOK || last == k_EVoiceResultNoData) << last;
    EXPECT_EQ(SteamUser()->GetVoice(true, buffer.data(), 8192, &written), k_EVoiceResultNotRecording);
    EXPECT_EQ(written, 0u);
}

// The call after a stop hands over only what fits its buffer; the rest is dropped, and a recording
// started later hands over its own tone from its start, never the last recording's tail.
TEST(SteamVoice, ANewRecordingStartsWithNothingOfTheLastOne)
{
    ScopedEnvironment tone("PIMLOX_VOICE_SOURCE", "sine");
    const RecordingStopper stopper;
    std::vector<uint8_t> buffer;
    uint32_t written = 0;
    SteamUser()->StartVoiceRecording();
    ASSERT_EQ(awaitVoice(buffer, 5, written), k_EVoiceResultOK);
    // A twentieth of a second of tone waits, of which the call after the stop takes four samples.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    SteamUser()->StopVoiceRecording();
    ASSERT_EQ(awaitVoice(buffer, 5, written), k_EVoiceResultOK);
    EXPECT_EQ(SteamUser()->GetVoice(true, buffer.data(), 5, &written), k_EVoiceResultNotRecording);

    SteamUser()->StartVoiceRecording();
    std::vector<uint8_t> packet = {Platform::kVoiceFormatMuLaw};
    while (packet.size() < 20) {
        ASSERT_EQ(awaitVoice(buffer, 5, written), k_EVoiceResultOK);
        packet.insert(packet.end(), buffer.begin() + 1, buffer.begin() + written);
    }
    EXPECT_TRUE(decodesToTheToneFromItsStart(packet));
}

TEST(SteamVoice, WithoutACaptureDeviceRecordingNeverStarts)
{
    ScopedEnvironment microphone("PIMLOX_VOICE_SOURCE", nullptr);
    const RecordingStopper stopper;
    std::vector<uint8_t> buffer(64);
    uint32_t written = 0;
    {
        ScopedEnvironment driver("SDL_AUDIODRIVER", "no-such-driver");
        SteamUser()->StartVoiceRecording();
        EXPECT_EQ(SteamUser()->GetVoice(true, buffer.data(), 64, &written), k_EVoiceResultNotRecording);
    }
    // SDL's dummy driver has a capture device that hears silence: recording starts.
    ScopedEnvironment driver("SDL_AUDIODRIVER", "dummy");
    SteamUser()->StartVoiceRecording();
    EXPECT_EQ(awaitVoice(buffer, 64, written), k_EVoiceResultOK);
    EXPECT_EQ(buffer[0], Platform::kVoiceFormatMuLaw);
    SteamUser()->StopVoiceRecording();
    SteamUser()->GetVoice(true, buffer.data(), 64, &written);
    EXPECT_EQ(SteamUser()->GetVoice(true, buffer.data(), 64, &written), k_EVoiceResultNotRecording);
}

// A microphone that hears only silence (SDL's dummy capture device): what the first quarter of a
// second brings is handed over, so a word's tail is not cut, and after that nothing at all, however
// long recording goes on, while a tone is handed over all along.
TEST(SteamVoice, SilenceIsNotHandedOverAfterAQuarterOfASecond)
{
    ScopedEnvironment microphone("PIMLOX_VOICE_SOURCE", nullptr);
    ScopedEnvironment driver("SDL_AUDIODRIVER", "dummy");
    const RecordingStopper stopper;
    SteamUser()->StartVoiceRecording();
    std::vector<uint8_t> buffer(64);
    uint32_t handedOver = 0;
    int answers = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (std::chrono::steady_clock::now() < end) {
        uint32_t written = 0;
        const EVoiceResult result = SteamUser()->GetVoice(true, buffer.data(), 64, &written);
        ASSERT_TRUE(result == k_EVoiceResultOK || result == k_EVoiceResultNoData) << result;
        if (result == k_EVoiceResultOK) {
            ASSERT_GE(written, 2u);
            handedOver += written - 1;
            ++answers;
        }
        usleep(5000);
    }
    EXPECT_GT(answers, 0);
    // A quarter of a second of samples, and at most one call's worth beyond it.
    EXPECT_LE(handedOver, Platform::kVoiceSampleRate / 4 + 63);
}

} // namespace
