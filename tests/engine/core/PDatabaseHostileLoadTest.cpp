#include "support/ChildProcess.h"
#include "support/EngineTestClasses.h"
#include "support/HostileFiles.h"
#include "support/PrintCapture.h"
#include "support/TempDir.h"

#include "core/PBinaryObject.h"
#include "core/PDatabase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

using Ruviv::PDatabase;

class PDatabaseHostileLoadTest : public EngineTest::EngineFixture
{
protected:
    // Loads the file in a child process; the child's output is what the engine printed, its exit
    // code 0 when the load was refused.
    static TestSupport::ChildOutcome loadInChild(const std::string& name, const std::string& directory)
    {
        return TestSupport::runInChild([&] {
            TestSupport::PrintCapture capture;
            const uint32_t id = PDatabase::loadDatabase(name.c_str(), directory.c_str(), nullptr);
            std::fputs(capture.text().c_str(), stdout);
            return id == 0 ? 0 : 1;
        });
    }
};

// Each file is refused with one line naming it, and the load costs no more memory than the file
// takes on disk and a small allowance: nothing is read whole or sized by what a header claims.
TEST_F(PDatabaseHostileLoadTest, AHostileFileIsRefusedWithOneLineAndBoundedMemory)
{
    TestSupport::TempDir folder;
    const std::string directory = "file:" + folder.path().string();
    for (const TestSupport::HostileFile& file : TestSupport::makeHostileFiles(folder)) {
        SCOPED_TRACE(file.what);
        const uint64_t before = TestSupport::residentBytes();
        const TestSupport::ChildOutcome outcome = loadInChild(file.name, directory);
        EXPECT_EQ(outcome.exitCode, 0) << outcome.output << outcome.errors;
        EXPECT_EQ(std::count(outcome.output.begin(), outcome.output.end(), '\n'), 1) << outcome.output;
        EXPECT_NE(outcome.output.find(file.name), std::string::npos) << outcome.output;
        EXPECT_LT(outcome.peakResidentBytes,
                  before + file.diskBytes + TestSupport::kHostileLoadMemoryAllowance);
    }
}

// A stream that never ends is read only up to the largest binary object, then refused.
TEST_F(PDatabaseHostileLoadTest, AnEndlessStreamIsRefusedAtTheLargestBinaryObject)
{
    const uint64_t before = TestSupport::residentBytes();
    const TestSupport::ChildOutcome outcome = loadInChild("zero", "file:/dev");
    EXPECT_EQ(outcome.exitCode, 0) << outcome.output << outcome.errors;
    EXPECT_NE(outcome.output.find("larger than the"), std::string::npos) << outcome.output;
    EXPECT_LT(outcome.peakResidentBytes, before + 2 * Ruviv::PBinaryObject::kMaximumLoadedSize +
                                             TestSupport::kHostileLoadMemoryAllowance);
}

} // namespace
