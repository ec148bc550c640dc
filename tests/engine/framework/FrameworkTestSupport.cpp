#include "FrameworkTestSupport.h"

#include "core/PRuviv.h"
#include "framework/PFrameworkUtilities.h"
#include "support/ChildProcess.h"

#include <unistd.h>

#include <chrono>

namespace FrameworkTest {

void FrameworkFixture::SetUp()
{
    Ruviv::registerFrameworkUtilities();
    ASSERT_EQ(Ruviv::initialise(), Ruviv::PE_RESULT_NO_ERROR);
}

void FrameworkFixture::TearDown()
{
    Ruviv::terminate();
}

void expectMatrixNear(const Vectormath::Aos::Matrix4& actual, const Vectormath::Aos::Matrix4& expected,
                      float tolerance)
{
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            EXPECT_NEAR(actual.getCol(column)[row], expected.getCol(column)[row], tolerance)
                << "column " << column << " row " << row;
        }
    }
}

BoundedOutcome runBounded(const std::function<bool()>& attempt)
{
    const uint64_t before = TestSupport::residentBytes();
    const auto start = std::chrono::steady_clock::now();
    const TestSupport::ChildOutcome child = TestSupport::runInChild([&] {
        alarm(30);
        return attempt() ? 0 : 1;
    });
    BoundedOutcome outcome;
    outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    outcome.refused = child.exitCode == 0;
    outcome.memoryGrowth = child.peakResidentBytes > before ? child.peakResidentBytes - before : 0;
    outcome.output = child.output + child.errors;
    return outcome;
}

void expectRefusedWithinBounds(const BoundedOutcome& outcome)
{
    EXPECT_TRUE(outcome.refused) << outcome.output;
    EXPECT_LT(outcome.seconds, kHostileSeconds);
    EXPECT_LT(outcome.memoryGrowth, kHostileMemoryBytes);
}

} // namespace FrameworkTest
