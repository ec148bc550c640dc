#pragma once

#include "math/Vectormath.h"

#include <gtest/gtest.h>

namespace FrameworkTest {

// The engine initialised with the framework's utilities, terminated after the test.
class FrameworkFixture : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
};

// Every element of the two matrices within tolerance of each other.
void expectMatrixNear(const Vectormath::Aos::Matrix4& actual, const Vectormath::Aos::Matrix4& expected,
                      float tolerance);

} // namespace FrameworkTest
