#include "StagedProgram.h"

#include "support/ChildProcess.h"
#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using ApplicationTest::frames;
using ApplicationTest::press;
using ApplicationTest::readText;

// The program on a copy of the staged root straight into the first level, whose first chunk has lost
// its compiled companion file and whose level-chunk compiler always fails.
class PimloxChunkLoad : public ApplicationTest::StagedProgram
{
protected:
    PimloxChunkLoad() : compiler("PIMLOX_CHUNK_COMPILER", "/bin/false")
    {
        writeConstants(ApplicationTest::shippedConstantsWith({{"bool disable_all_debug_stuff = ", "false"},
                                                              {"bool skip_splash_screens = ", "true"},
                                                              {"bool go_straight_to_game = ", "true"},
                                                              {"bool disable_limbo = ", "true"},
                                                              {"string level_override = ", "\"w1_1.txt\""}}));
        std::filesystem::remove(folder.file("root/content/levels/chunks/w1_1_a.bin"));
    }

    TestSupport::ScopedEnvironment compiler;
};

TEST_F(PimloxChunkLoad, AChunkWhoseCompanionCannotBeMadeEndsTheLoadInTheErrorDialog)
{
    // The message that the constants are not as shipped is answered first; then the load runs its
    // course in frames that each wait for the chunk reads in flight, as a recorded run's do, so the
    // report follows the compiler's run however busy the machine is.
    const std::string report = folder.file("report.txt");
    const std::string after = folder.file("after.txt");
    const TestSupport::ChildOutcome outcome =
        runScript(frames(14) + press("return") + "FrameHash(1000000, " + folder.file("unhashed.txt") +
                  ")\nRun(300)\nReport(" + report + ")\n" + press("return") +
                  frames(60) + "Report(" + after + ")\nQuit()\n");
    ASSERT_EQ(outcome.exitCode, 0) << outcome.errors;
    const std::string log = readText(folder.file("user/pimlox/pimloxlog.txt"));
    EXPECT_NE(log.find("The level-chunk compiler /bin/false ended with the exit status 1 on"),
              std::string::npos)
        << log;
    EXPECT_NE(
        log.find("GameState: the chunk map content/levels/chunks/w1_1_a.tmx: the level-chunk compiler could "
                 "not make its companion file"),
        std::string::npos)
        << log;
    // The error dialog is up, and no player stands in a level without its floor.
    const std::string seen = readText(report);
    EXPECT_NE(seen.find("\ndialog 1\n"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("place "), std::string::npos) << seen;
    // Once the player has taken note, the menus are back.
    const std::string back = readText(after);
    EXPECT_NE(back.find("\nstate 2\n"), std::string::npos) << back;
    EXPECT_NE(back.find("\ndialog 0\n"), std::string::npos) << back;
    EXPECT_EQ(back.find("place "), std::string::npos) << back;
}

} // namespace
