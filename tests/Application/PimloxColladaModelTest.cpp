#include "StagedProgram.h"

#include "support/ChildProcess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

using ApplicationTest::frames;

class PimloxColladaModels : public ApplicationTest::StagedProgram
{
};

// The models of the catalogue load while the splash shows, one a frame: a ".dae" name goes to the
// COLLADA readers the program registers at start-up, so a sound document loads without a word and
// only a broken one is reported as unreadable.
TEST_F(PimloxColladaModels, TheSplashPreloadsACatalogueModelWrittenAsACOLLADADocument)
{
    const std::string models = folder.file("root/content/models/");
    std::filesystem::copy_file(std::string(PIMLOX_TEST_DATA_DIR) + "/collada/cube.dae", models + "cube.dae");
    std::ofstream(models + "broken.dae", std::ios::binary)
        << "<?xml version=\"1.0\"?>\n<COLLADA version=\"1.4.1\"><library_geometries><geometry id=\"g\">";
    std::ofstream(folder.file("root/assets_models.txt"), std::ios::binary | std::ios::app)
        << "cube.dae\nbroken.dae\n";

    const TestSupport::ChildOutcome outcome = runScript(frames(60) + "Quit()\n");
    ASSERT_EQ(outcome.exitCode, 0) << outcome.errors;
    const std::string said = outcome.output + outcome.errors;
    EXPECT_EQ(said.find("no COLLADA loader is registered"), std::string::npos) << said;
    const size_t unreadable = said.find("no COLLADA loader could read ");
    ASSERT_NE(unreadable, std::string::npos) << said;
    EXPECT_NE(said.substr(unreadable, said.find('\n', unreadable) - unreadable).find("broken.dae"),
              std::string::npos)
        << said;
    EXPECT_EQ(said.find("cube.dae"), std::string::npos) << said;
}

} // namespace
