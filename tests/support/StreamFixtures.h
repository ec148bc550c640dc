#pragma once

#include "support/MemoryStream.h"

#include "base/PSmallBlockPool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace TestSupport {

// Streams keep their names in small-block memory: tests that make streams run on an active pool.
class SmallBlockPoolTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(Ruviv::PSmallBlockPool::initialise(10240), Ruviv::PE_RESULT_NO_ERROR); }
    void TearDown() override { Ruviv::PSmallBlockPool::terminate(); }
};

// Bytes 0, 1, 2, ... 250, 0, 1, ...: a pattern in which a shifted or repeated block shows.
inline std::vector<uint8_t> patternBytes(size_t n)
{
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i) {
        bytes[i] = static_cast<uint8_t>(i % 251);
    }
    return bytes;
}

} // namespace TestSupport
