#include "StagedProgram.h"

#include "support/ChildProcess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>

namespace {

using ApplicationTest::frames;
using ApplicationTest::press;
using ApplicationTest::readText;

// The lines of the log that name what a load could not find or make.
std::string faultLines(const std::string& log)
{
    std::istringstream in(log);
    std::string line;
    std::string faults;
    while (std::getline(in, line)) {
        if (line.find("missing") != std::string::npos || line.find("cannot create") != std::string::npos) {
            faults += line + "\n";
        }
    }
    return faults;
}

// A level to load, by its level file (none: the hub, reached from the menus), and the chunk whose
// integration shows the load ended.
struct LevelLoadCase
{
    const char* level;
    const char* chunk;
};

void PrintTo(const LevelLoadCase& c, std::ostream* out)
{
    *out << c.chunk;
}

class PimloxLevelLoad : public ApplicationTest::StagedProgram, public testing::WithParamInterface<LevelLoadCase>
{
};

// Every shipped level loads straight into play, and the hub from the menus with every level open, with
// all their content there: no decoration set, model or texture is missing and every mesh is made. Each
// level is a program run of its own, so each has the whole time limit of one test.
TEST_P(PimloxLevelLoad, EveryShippedLevelLoadsWithNothingMissing)
{
    const LevelLoadCase& c = GetParam();
    ApplicationTest::Settings settings = {{"bool disable_all_debug_stuff = ", "false"},
                                          {"bool skip_splash_screens = ", "true"}};
    // The message that the constants are not as shipped is answered first.
    std::string script = frames(14) + press("return");
    if (c.level != nullptr) {
        settings.insert(settings.end(), {{"bool go_straight_to_game = ", "true"},
                                         {"bool disable_limbo = ", "true"},
                                         {"string level_override = ", std::string("\"") + c.level + "\""}});
    } else {
        // Play, then one player.
        settings.push_back({"bool all_accounts_unlock_everything = ", "true"});
        script += frames(30) + press("return") + frames(5) + press("return");
    }
    writeConstants(ApplicationTest::shippedConstantsWith(settings));
    const TestSupport::ChildOutcome outcome = runScript(script + "AwaitLoading(60)\n" + frames(30) + "Quit()\n");
    ASSERT_EQ(outcome.exitCode, 0) << outcome.errors;
    EXPECT_EQ(outcome.errors.find("ERROR: AddressSanitizer"), std::string::npos) << outcome.errors;
    const std::string log = readText(folder.file("user/pimlox/pimloxlog.txt"));
    EXPECT_NE(log.find(std::string("level: chunk \"") + c.chunk + "\" integrated"), std::string::npos) << log;
    EXPECT_EQ(faultLines(log), "") << log;
}

INSTANTIATE_TEST_SUITE_P(ShippedLevels, PimloxLevelLoad,
                         testing::Values(LevelLoadCase{"w1_1.txt", "chunks/w1_1_b"},
                                         LevelLoadCase{"w1_2.txt", "chunks/w1_2_a"},
                                         LevelLoadCase{"s_1.txt", "chunks/s1_a"},
                                         // The hub, before the furthest level.
                                         LevelLoadCase{nullptr, "chunks/w0_limbo"}),
                         [](const testing::TestParamInfo<LevelLoadCase>& info) {
                             const std::string chunk = info.param.chunk;
                             return chunk.substr(chunk.find('/') + 1);
                         });

} // namespace
