#include "FrameworkTestSupport.h"

#include "core/PRuviv.h"
#include "framework/PFrameworkUtilities.h"
#include "support/ChildProcess.h"

#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>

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
    // A forked child starts with fewer resident pages than this process holds (the kernel maps
    // shared and file pages into it only as they are touched), so its growth is measured from its
    // own start, which it leaves in a page shared with this process.
    void* page = mmap(nullptr, sizeof(uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED) {
        ADD_FAILURE() << "no shared page for the child's start";
        return {};
    }
    auto* childStart = static_cast<uint64_t*>(page);
    *childStart = UINT64_MAX;
    const auto start = std::chrono::steady_clock::now();
    const TestSupport::ChildOutcome child = TestSupport::runInChild([&] {
        *childStart = TestSupport::residentBytes();
        alarm(30);
        return attempt() ? 0 : 1;
    });
    BoundedOutcome outcome;
    outcome.seconds = child.processorSeconds;
    outcome.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    outcome.refused = child.exitCode == 0;
    outcome.memoryGrowth = child.peakResidentBytes > *childStart ? child.peakResidentBytes - *childStart : 0;
    outcome.output = child.output + child.errors;
    munmap(page, sizeof(uint64_t));
    return outcome;
}

void expectRefusedWithinBounds(const BoundedOutcome& outcome)
{
    EXPECT_TRUE(outcome.refused) << outcome.output;
    EXPECT_LT(outcome.seconds, kHostileSeconds);
    EXPECT_LT(outcome.wallSeconds, kHostileWallSeconds);
    EXPECT_LT(outcome.memoryGrowth, kHostileMemoryBytes);
}

} // namespace FrameworkTest
