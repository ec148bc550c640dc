#include "support/ChildProcess.h"
#include "support/HostileFiles.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace {

const char kDatabase[] =
    "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"yes\" ?>\n<RUVVFILE version=\"2.7.0.0\" >\n"
    "<RUVVDATABASE creator=\"me\" creationMachine=\"box\" creationDate=\"today\" scale=\"1 1 1\" up=\"0 1 "
    "0\" >\n</RUVVDATABASE>\n</RUVVFILE>\n";

TestSupport::ChildOutcome runDump(const std::vector<std::string>& files)
{
    std::vector<std::string> arguments = {RUVVDUMP_PROGRAM};
    arguments.insert(arguments.end(), files.begin(), files.end());
    return TestSupport::runProgram(arguments);
}

long lineCount(const std::string& text)
{
    return static_cast<long>(std::count(text.begin(), text.end(), '\n'));
}

// Every hostile file is reported on one line naming it, with exit status 2 and no abort, and the
// dump costs no more memory than the file takes on disk and a small allowance.
TEST(RuvvDumpProgram, AHostileFileIsReportedWithOneLineAndBoundedMemory)
{
    TestSupport::TempDir folder;
    for (const TestSupport::HostileFile& file : TestSupport::makeHostileFiles(folder)) {
        SCOPED_TRACE(file.what);
        const uint64_t before = TestSupport::residentBytes();
        const TestSupport::ChildOutcome outcome = runDump({folder.file(file.name)});
        EXPECT_EQ(outcome.exitCode, 2) << outcome.errors;
        EXPECT_EQ(lineCount(outcome.errors), 1) << outcome.errors;
        EXPECT_NE(outcome.errors.find(folder.file(file.name)), std::string::npos) << outcome.errors;
        EXPECT_LT(outcome.peakResidentBytes,
                  before + file.diskBytes + TestSupport::kHostileLoadMemoryAllowance);
    }
}

// A file that fails does not stop the others: each good file is listed in full, in order.
TEST(RuvvDumpProgram, GoesOnWithTheNextFileAfterOneThatFails)
{
    TestSupport::TempDir folder;
    std::ofstream(folder.file("good.ruvv")) << kDatabase;
    const TestSupport::ChildOutcome outcome =
        runDump({folder.file("good.ruvv"), folder.path().string(), folder.file("missing.ruvv"),
                 folder.file("good.ruvv")});
    EXPECT_EQ(outcome.exitCode, 2);
    EXPECT_EQ(lineCount(outcome.errors), 2) << outcome.errors;
    EXPECT_NE(outcome.errors.find("a folder"), std::string::npos) << outcome.errors;
    EXPECT_NE(outcome.errors.find("missing.ruvv cannot be read"), std::string::npos) << outcome.errors;
    const std::string listing = "RUVVDATABASE creator=\"me\"";
    const size_t first = outcome.output.find(listing);
    ASSERT_NE(first, std::string::npos) << outcome.output;
    EXPECT_NE(outcome.output.find(listing, first + 1), std::string::npos) << outcome.output;
}

// An endless device is given up after its first bytes show no database form.
TEST(RuvvDumpProgram, AnEndlessStreamOfNoFormEndsAtItsFirstBytes)
{
    const TestSupport::ChildOutcome outcome = runDump({"/dev/zero"});
    EXPECT_EQ(outcome.exitCode, 2);
    EXPECT_NE(outcome.output.find("neither a binary"), std::string::npos) << outcome.output;
}

} // namespace
