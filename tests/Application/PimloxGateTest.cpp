#include "ScreenshotBmp.h"
#include "StagedProgram.h"

#include "engine/render/gl/GoldenImage.h"
#include "support/ChildProcess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using ApplicationTest::frames;
using ApplicationTest::press;
using ApplicationTest::readBmp;
using ApplicationTest::readText;

// Where a report puts a player: the centre and the gravity of the side he is on.
struct Placement
{
    float x = 0.0f;
    float y = 0.0f;
    int gravity = 0;
};

// The report's place line of a player character (type 0) with its centre and gravity; Pim's comes
// before Lox's.
bool readPlayer(const std::string& report, int index, Placement& placement)
{
    std::istringstream lines(report);
    std::string line;
    int found = 0;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string key;
        std::string id;
        int type = -1;
        fields >> key >> id >> type;
        if (key != "place" || type != 0 || found++ != index) {
            continue;
        }
        std::string word;
        fields >> placement.x >> placement.y >> word >> placement.gravity;
        return word == "gravity" && !fields.fail();
    }
    return false;
}

// The program on a copy of the staged root straight into the first level, the debug tools on, the
// splash screens skipped and the random numbers seeded alike in every run.
class PimloxGates : public ApplicationTest::StagedProgram
{
protected:
    PimloxGates()
    {
        writeConstants(ApplicationTest::shippedConstantsWith({{"bool disable_all_debug_stuff = ", "false"},
                                                              {"bool skip_splash_screens = ", "true"},
                                                              {"bool go_straight_to_game = ", "true"},
                                                              {"bool disable_limbo = ", "true"},
                                                              {"string level_override = ", "\"w1_1.txt\""}}));
    }

    // The message that the constants are not as shipped is answered, and once the level has loaded the
    // frames run as a recorded run's do (hashing none), so what the players do does not hang on how
    // long loading took.
    TestSupport::ChildOutcome runMoves(const std::string& moves, const std::string& picture,
                                       const std::string& report)
    {
        return runScript(frames(14) + press("return") + "AwaitLoading(20)\nFrameHash(1000000, " +
                         folder.file("unhashed.txt") + ")\nRun(30)\n" + moves + "RenderFrame(" + picture +
                         ")\nReport(" + report + ")\nQuit()\n");
    }
};

// Pim starts on the floor of the first level, with the floor's top at row 13. He jumps onto the raised
// warp gate on his left, or runs right through the pit onto his own gate: he drops in, his gravity
// turns at the gate's middle line, and steering aside under the floor he comes to stand upside down on
// its underside in Lox's world. Lox's gate, far on the right past his own, holds him: running onto it
// he stays on top, in his world.
TEST_F(PimloxGates, PimPassesTheWarpGateAndHisOwnButLoxsGateHoldsHim)
{
    const struct
    {
        const char* name;
        std::string moves;
        int gravity;
        const char* golden;
    } cases[] = {
        {"warp gate",
         "KeyDown(left)\nKeyDown(up)\nRun(2)\nKeyUp(up)\nRun(6)\nKeyUp(left)\nRun(14)\n"
         "KeyDown(left)\nRun(20)\nKeyUp(left)\nRun(60)\n",
         -1, "gate_pim_through_the_warp_gate"},
        {"Pim's gate",
         "KeyDown(right)\nRun(30)\nKeyDown(up)\nRun(2)\nKeyUp(up)\nRun(50)\nKeyUp(right)\nRun(60)\n", -1,
         "gate_pim_through_his_gate"},
        {"Lox's gate",
         "KeyDown(right)\nRun(4)\nKeyDown(up)\nRun(14)\nKeyUp(up)\nRun(57)\nKeyUp(right)\nRun(60)\n", 1,
         "gate_pim_held_by_loxs_gate"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(folder.file("user"));
        const std::string picture = folder.file("gate.bmp");
        const std::string report = folder.file("report.txt");
        std::filesystem::remove(report);
        const TestSupport::ChildOutcome outcome = runMoves(c.moves, picture, report);
        ASSERT_EQ(outcome.exitCode, 0) << outcome.errors;
        EXPECT_EQ(outcome.errors.find("ERROR: AddressSanitizer"), std::string::npos) << outcome.errors;
        const std::string state = readText(report);
        Placement pim;
        ASSERT_TRUE(readPlayer(state, 0, pim)) << state;
        EXPECT_EQ(pim.gravity, c.gravity) << state;
        // Under the floor's two rows in the lower world, above them in the upper one.
        if (c.gravity < 0) {
            EXPECT_GT(pim.y, 15.0f) << state;
        } else {
            EXPECT_LT(pim.y, 13.0f) << state;
        }
        GLTest::RgbImage shot;
        ASSERT_TRUE(readBmp(picture, shot)) << picture;
        EXPECT_EQ(GLTest::compareWithGolden(c.golden, shot, 8), "");
    }
}

} // namespace
