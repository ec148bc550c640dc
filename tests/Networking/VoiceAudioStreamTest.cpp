#include "Networking/VoiceAudioStream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kRing = VoiceAudioStream::kRingSamples;

// count samples numbered from first (each sample is its own number, wrapped to 16 bits).
std::vector<int16_t> numbered(uint32_t first, uint32_t count)
{
    std::vector<int16_t> samples(count);
    for (uint32_t i = 0; i < count; ++i) {
        samples[i] = static_cast<int16_t>(first + i + 1);
    }
    return samples;
}

void write(VoiceAudioStream& stream, const std::vector<int16_t>& samples)
{
    stream.write(samples.data(), static_cast<uint32_t>(samples.size() * sizeof(int16_t)));
}

// What one read of count samples hands over, from a buffer the sound system left full of noise.
std::vector<int16_t> read(VoiceAudioStream& stream, uint32_t count)
{
    std::vector<int16_t> out(count, int16_t(0x5A5A));
    EXPECT_TRUE(stream.fill(out.data(), count * sizeof(int16_t)));
    return out;
}

TEST(VoiceAudioStream, ReadsWhatWasWrittenInOrderAndSilenceAfterIt)
{
    VoiceAudioStream stream;
    write(stream, numbered(0, 100));
    std::vector<int16_t> expected = numbered(0, 100);
    expected.resize(512, 0);
    EXPECT_EQ(read(stream, 512), expected);
    EXPECT_EQ(stream.getReadIndex(), 100u);
    EXPECT_EQ(stream.getWriteIndex(), 100u);
    // The slots read were cleared, and the read stopped at the writer.
    EXPECT_EQ(read(stream, 512), std::vector<int16_t>(512, 0));
    EXPECT_EQ(stream.getReadIndex(), 100u);
}

TEST(VoiceAudioStream, AnEmptyReadGivesZerosAndLeavesTheIndices)
{
    for (uint32_t position : {0u, 5000u, kRing - 1}) {
        SCOPED_TRACE(testing::Message() << "at " << position);
        VoiceAudioStream stream;
        write(stream, numbered(0, position));
        read(stream, position);
        ASSERT_EQ(stream.getReadIndex(), position);
        EXPECT_EQ(read(stream, 4096), std::vector<int16_t>(4096, 0));
        EXPECT_EQ(stream.getReadIndex(), position);
        EXPECT_EQ(stream.getWriteIndex(), position);
    }
    // An odd byte count: its last byte is silence too.
    VoiceAudioStream stream;
    write(stream, {7, 8});
    uint8_t bytes[5] = {1, 1, 1, 1, 1};
    EXPECT_TRUE(stream.fill(bytes, 5));
    int16_t first = 0;
    std::memcpy(&first, bytes, 2);
    EXPECT_EQ(first, 7);
    EXPECT_EQ(bytes[4], 0);
}

struct WrapCase
{
    // Where both indices stand before the write.
    uint32_t start;
    uint32_t written;
    // The reads that take the samples back, in turn.
    std::vector<uint32_t> reads;
};

TEST(VoiceAudioStream, SamplesThatRunPastTheRingEndComeBackInOrder)
{
    const WrapCase kCases[] = {
        {kRing - 100, 300, {300}},
        {kRing - 100, 300, {100, 200}},
        {kRing - 100, 300, {99, 2, 199}},
        {kRing - 1, kRing - 1, {kRing - 1}},
        {kRing / 2 + 3, kRing - 1, {kRing / 2, kRing / 2 - 1}},
    };
    for (const WrapCase& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.written << " written at " << c.start);
        VoiceAudioStream stream;
        write(stream, numbered(0, c.start));
        read(stream, c.start);
        write(stream, numbered(1000, c.written));
        EXPECT_EQ(stream.getWriteIndex(), (c.start + c.written) % kRing);
        std::vector<int16_t> back;
        for (uint32_t count : c.reads) {
            const std::vector<int16_t> piece = read(stream, count);
            back.insert(back.end(), piece.begin(), piece.end());
        }
        EXPECT_EQ(back, numbered(1000, c.written));
        EXPECT_EQ(stream.getReadIndex(), stream.getWriteIndex());
        EXPECT_EQ(read(stream, 8), std::vector<int16_t>(8, 0));
    }
}

struct OverrunCase
{
    uint32_t written;
    uint32_t readIndex;
    // The number of the first sample read afterwards (0: silence).
    int16_t firstRead;
};

TEST(VoiceAudioStream, AWriterThatLapsTheReaderDropsTheOlderHalf)
{
    // Samples are numbered from 1, so sample k sits in slot k - 1.
    constexpr OverrunCase kCases[] = {
        {8192, 0, 1},
        {kRing - 1, 0, 1},
        {kRing, 8192, 8193},
        {kRing + 8191, 8192, 8193},
        {kRing + 8192, 0, static_cast<int16_t>(16385)},
        {kRing + 3 * 8192, 0, static_cast<int16_t>(32769)},
    };
    for (const OverrunCase& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.written << " written");
        VoiceAudioStream stream;
        write(stream, numbered(0, c.written));
        EXPECT_EQ(stream.getReadIndex(), c.readIndex);
        EXPECT_EQ(stream.getWriteIndex(), c.written % kRing);
        EXPECT_EQ(read(stream, 1)[0], c.firstRead);
    }
    // Written in small pieces, each further 8,192 samples unread move the reader by 8,192.
    VoiceAudioStream stream;
    for (uint32_t piece = 0; piece < (kRing + 2 * 8192) / 256; ++piece) {
        write(stream, numbered(piece * 256, 256));
    }
    EXPECT_EQ(stream.getReadIndex(), 8192u);
}

TEST(VoiceAudioStream, VoiceAfterTwoSecondsOfSilenceIsHeardWithinATenthOfASecond)
{
    VoiceAudioStream stream;
    write(stream, numbered(0, 3000));
    // The mixer reads 512 samples at a time for two seconds while nothing arrives.
    for (int i = 0; i < 2 * 11025 / 512 + 1; ++i) {
        read(stream, 512);
    }
    std::vector<int16_t> tone(1102);
    for (size_t i = 0; i < tone.size(); ++i) {
        tone[i] =
            static_cast<int16_t>(std::lround(8000.0 * std::sin(2.0 * M_PI * 440.0 * double(i) / 11025.0)));
    }
    write(stream, tone);
    EXPECT_EQ(read(stream, 1102), tone);
}

TEST(VoiceAudioStream, ResetEmptiesTheRing)
{
    VoiceAudioStream stream;
    write(stream, numbered(0, 300));
    read(stream, 100);
    stream.reset();
    EXPECT_EQ(stream.getReadIndex(), 0u);
    EXPECT_EQ(stream.getWriteIndex(), 0u);
    EXPECT_EQ(read(stream, 300), std::vector<int16_t>(300, 0));
    // The samples are gone, not only the indices.
    write(stream, numbered(0, kRing - 1));
    EXPECT_EQ(read(stream, kRing - 1), numbered(0, kRing - 1));
}

} // namespace
