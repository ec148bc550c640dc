#pragma once

#include <gtest/gtest.h>

namespace FrameworkTest {

// The engine initialised with the framework's utilities, terminated after the test.
class FrameworkFixture : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
};

} // namespace FrameworkTest
