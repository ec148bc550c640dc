#pragma once

#include "math/Vectormath.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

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

// The bounds every hostile input is refused within: processor time (which a busy machine does not
// stretch as it does the wall clock; a 30-second alarm ends an attempt that hangs), wall time (so
// an attempt that stalls without working, on a socket or a sleep, is caught too; the margin over
// the processor time is what a busy 2-core machine under the sanitizers keeps), and resident
// memory above the process's own at the start of the attempt (loose enough for a slow machine under
// the sanitizers).
constexpr double kHostileSeconds = 2.0;
constexpr double kHostileWallSeconds = 15.0;
constexpr uint64_t kHostileMemoryBytes = uint64_t{64} << 20;

// How one attempt on a hostile input went: whether `attempt` refused it (returned true), the
// processor and wall time it took, and the peak resident memory of the process it ran in above that process's at its
// start.
struct BoundedOutcome
{
    bool refused = false;
    double seconds = 0.0;
    double wallSeconds = 0.0;
    uint64_t memoryGrowth = 0;
    std::string output;
};

// Runs the attempt in a forked child (so its peak memory is its own), which a 30-second alarm ends
// should it never return.
BoundedOutcome runBounded(const std::function<bool()>& attempt);

// Expects the outcome refused within kHostileSeconds, kHostileWallSeconds and kHostileMemoryBytes.
void expectRefusedWithinBounds(const BoundedOutcome& outcome);

} // namespace FrameworkTest
