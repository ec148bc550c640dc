#include "Foundation/DatabaseHolds.h"
#include "Foundation/NodeClones.h"

#include "core/PDatabase.h"
#include "core/PDatabaseRegistry.h"
#include "core/PRuviv.h"
#include "framework/PFrameworkUtilities.h"
#include "render/PRenderInstance.h"
#include "render/PVisibleRenderNode.h"
#include "scene/PNode.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

class RuvvBuild : public testing::Test
{
protected:
    void SetUp() override
    {
        Ruviv::registerFrameworkUtilities();
        ASSERT_EQ(Ruviv::initialise(), Ruviv::PE_RESULT_NO_ERROR);
        ASSERT_EQ(Ruviv::PDatabase::createDatabase("target", nullptr, targetId), Ruviv::PE_RESULT_NO_ERROR);
        Ruviv::PDatabaseRegistry::getDatabase(targetId)->setLoaded();
    }

    void TearDown() override { Ruviv::terminate(); }

    // The children of the file's "RootNode" cloned into the target database, each drawing something;
    // -1 when the file gives no root node.
    int countDrawnChildren(const std::string& file)
    {
        Ruviv::PDatabase* target = lockDatabase(targetId, kDatabaseExclusive);
        Ruviv::PNode* root = loadRootNodeClone(file, target);
        int count = root != nullptr ? 0 : -1;
        for (Ruviv::PNode* child = root != nullptr ? root->getFirstChild() : nullptr; child != nullptr;
             child = child->getNextSibling()) {
            EXPECT_TRUE(child->isVisibleRenderNode());
            EXPECT_NE(static_cast<Ruviv::PVisibleRenderNode*>(child)->getFirstRenderInstance(), nullptr);
            ++count;
        }
        unlockDatabase(targetId);
        return count;
    }

    uint32_t targetId = 0;
};

void writeFile(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

TEST_F(RuvvBuild, WritesEveryGoodModelWithItsRootNodeAndReportsTheBadOnes)
{
    TestSupport::TempDir folder;
    writeFile(folder.path() / "palette.xml", "<palette name='p' width='4' height='4' fill='808080'/>");
    writeFile(folder.path() / "good.xml", "<model name='good'><sphere radius='1' cell='1 1' at='0 1 0'/><box "
                                          "half='1 1 1' cell='0 0' at='0 0 0'/>"
                                          "<cylinder radius='0.5' half='1' cell='3 3' at='1 0 0'/></model>");
    writeFile(folder.path() / "outside.xml",
              "<model name='outside'><box half='1 1 1' cell='4 0' at='0 0 0'/></model>");
    writeFile(folder.path() / "shape.xml", "<model name='shape'><cone cell='0 0' at='0 0 0'/></model>");
    writeFile(folder.path() / "unsafe.xml", "<model name='../up'/>");
    const TestSupport::ChildOutcome outcome = TestSupport::runProgram(
        {RUVVBUILD_PROGRAM, folder.path().string(), folder.file("palette.xml"), folder.file("outside.xml"),
         folder.file("good.xml"), folder.file("shape.xml"), folder.file("unsafe.xml")});
    EXPECT_EQ(outcome.exitCode, 1) << outcome.errors;
    for (const char* bad : {"outside.xml", "shape.xml", "unsafe.xml"}) {
        EXPECT_NE(outcome.errors.find(bad), std::string::npos) << bad;
    }
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "outside.ruvv"));
    EXPECT_EQ(countDrawnChildren("file:" + folder.file("good.ruvv")), 3);

    EXPECT_EQ(TestSupport::runProgram({RUVVBUILD_PROGRAM, "--help"}).exitCode, 0);
    EXPECT_EQ(TestSupport::runProgram({RUVVBUILD_PROGRAM, folder.path().string()}).exitCode, 2);
    EXPECT_EQ(TestSupport::runProgram({RUVVBUILD_PROGRAM, folder.path().string(), folder.file("missing.xml"),
                                       folder.file("good.xml")})
                  .exitCode,
              1);
}

TEST_F(RuvvBuild, TheStagedDemoModelHasItsRootNodeAndFiveParts)
{
    EXPECT_EQ(countDrawnChildren("file:" PIMLOX_STAGED_ROOT "/content/models/demo.ruvv"), 5);
}

} // namespace
