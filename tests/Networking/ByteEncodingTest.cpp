/*
 * Tests of the byte scale and of flag packing. Floats go through quantizeToByte, which spreads
 * min..max over the steps 0 to 254, and come back through dequantizeFromByte; the round trip over
 * the message ranges ties the two together. The flag tests pack bools into one byte and take them
 * apart again, with the first argument in bit 0.
 */
#include "Networking/ByteEncoding.h"

#include "Foundation/Constants.h"
#include "Networking/ServerInhabitantPacket.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(ByteEncoding, QuantisesOnA254StepScale)
{
    struct Case
    {
        float value;
        float min;
        float max;
        uint8_t expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Expected is (value - min) / (max - min) * 254, rounded: 0 over -100..100 gives 0.5 * 254 =
    // 127. Unclamped, 1.95 over 0..1.8 would be about 275 and wrap to 19 in a byte. NaN and a
    // range of no width, where the division has no usable result, both give 0.
    const Case cases[] = {
        {0.0f, -100.0f, 100.0f, 127},
        {100.0f, -100.0f, 100.0f, 254},
        {-100.0f, -100.0f, 100.0f, 0},
        {0.5f, 0.0f, 1.0f, 127},
        // Over half a step rounds up, under half down.
        {0.6f / 254.0f, 0.0f, 1.0f, 1},
        {0.4f / 254.0f, 0.0f, 1.0f, 0},
        {253.6f / 254.0f, 0.0f, 1.0f, 254},
        // Out of range clamps to the ends instead of wrapping.
        {1.95f, 0.0f, 1.8f, 254},
        {-1.0f, 0.0f, 1.8f, 0},
        {250.0f, -100.0f, 100.0f, 254},
        {nan, 0.0f, 1.0f, 0},
        {5.0f, 3.0f, 3.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " over " << c.min << ".." << c.max);
        EXPECT_EQ(quantizeToByte(c.value, c.min, c.max), c.expected);
    }
}

TEST(ByteEncoding, DequantisesTheScaleWith255AsTheTop)
{
    EXPECT_EQ(dequantizeFromByte(127, 0.0f, 1.0f), 0.5f);
    EXPECT_EQ(dequantizeFromByte(0, -100.0f, 100.0f), -100.0f);
    EXPECT_EQ(dequantizeFromByte(254, -100.0f, 100.0f), 100.0f);
    EXPECT_EQ(dequantizeFromByte(255, -100.0f, 100.0f), 100.0f);
    // An inhabitant grown past its largest size reads back as the largest size, not near 0.
    EXPECT_FLOAT_EQ(dequantizeFromByte(quantizeToByte(1.95f, 0.0f, 1.8f), 0.0f, 1.8f), 1.8f);
}

// Every byte the messages' ranges can hold comes back as itself: a rebuilt message writes its own
// bytes again.
TEST(ByteEncoding, EveryByteOfEveryMessageRangeSurvivesARoundTrip)
{
    const std::pair<float, float> ranges[] = {
        {-TUKPHYSICS_FLOW_MAX_SPEED_X, TUKPHYSICS_FLOW_MAX_SPEED_X},
        {-TUKPHYSICS_FLOW_TERMINAL_VELOCITY, TUKPHYSICS_FLOW_TERMINAL_VELOCITY},
        {0.0f, 1.0f},
        {0.0f, TUKPHYSICS_MAX_SPEED_X},
        {0.0f, TUKPHYSICS_FLOW_MAX_SPEED_X},
        {0.0f, INHABITANT_MAX_SIZE},
        {0.0f, ServerInhabitantPacket::timerRange()},
    };
    for (const auto& [min, max] : ranges) {
        SCOPED_TRACE(testing::Message() << min << ".." << max);
        // Stops at 254: byte 255 reads back as the top of the range and would be written again as
        // 254.
        for (int byte = 0; byte <= 254; ++byte) {
            ASSERT_EQ(quantizeToByte(dequantizeFromByte(uint8_t(byte), min, max), min, max), byte);
        }
    }
}

TEST(ByteEncoding, PacksFlagsFromBitZeroUp)
{
    EXPECT_EQ(packBools(true, false, true, false, false, false, false, false), 5);
    EXPECT_EQ(packBools(false, false, false, false, false, false, false, true), 128);
    EXPECT_EQ(packBools(true, true), 3);

    bool bits[8] = {};
    // 200 is 128 + 64 + 8, so bits 7, 6 and 3 are set.
    unpackBools(200, bits[0], bits[1], bits[2], bits[3], bits[4], bits[5], bits[6], bits[7]);
    const bool expected[8] = {false, false, false, true, false, false, true, true};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(bits[i], expected[i]) << "bit " << i;
    }
    // Both flags start opposite to the expected result, so one left unwritten fails. 0xFD has only
    // bit 1 clear; its six upper bits have no target here.
    bool first = false;
    bool second = true;
    unpackBools(0xFD, first, second);
    EXPECT_TRUE(first);
    EXPECT_FALSE(second);
}

} // namespace
