/*
 * Runs the model builder as a child process on small XML descriptions and loads the files it
 * writes back through the engine. The fixture starts the engine for each test and keeps one empty
 * target database, into which a written file's root node is cloned so that its children and bones
 * can be examined. Exit codes and the error text show which inputs were refused, and the folder
 * shows that those left no output. Two tests look at the staged game content instead and build
 * nothing. Work on the target database happens between locking and unlocking it.
 */
#include "Presentation/FindBoneWithName.h"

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
#include <iterator>
#include <string>

namespace {

// Gives each test a running engine and an empty database to clone into. A fatal failure in SetUp
// skips the test's body, so tests can rely on targetId.
class RuvvBuild : public testing::Test
{
protected:
    void SetUp() override
    {
        // The engine has to be running before a database can be created, and createDatabase fills
        // in the targetId that the lookup below uses.
        Ruviv::registerFrameworkUtilities();
        ASSERT_EQ(Ruviv::initialise(), Ruviv::PE_RESULT_NO_ERROR);
        ASSERT_EQ(Ruviv::PDatabase::createDatabase("target", nullptr, targetId), Ruviv::PE_RESULT_NO_ERROR);
        // Marked by hand, because this database is filled with clones and not read from a file.
        Ruviv::PDatabaseRegistry::getDatabase(targetId)->setLoaded();
    }

    // Ends the engine started in SetUp, so the next test begins with a fresh one.
    void TearDown() override { Ruviv::terminate(); }

    // The children of the file's "RootNode" cloned into the target database, each drawing something;
    // -1 when the file gives no root node.
    int countDrawnChildren(const std::string& file)
    {
        // The exclusive lock covers both the cloning, which adds nodes to the target, and the walk
        // over them. The checks inside are non-fatal, so the function goes on to the unlock when
        // one fails.
        Ruviv::PDatabase* target = lockDatabase(targetId, kDatabaseExclusive);
        Ruviv::PNode* root = loadRootNodeClone(file, target);
        // Zero and -1 tell a root without children from a file without a root; the loop is skipped
        // for a null root.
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

// The stream is a temporary that closes at the end of the statement, so the text is on disk before
// the child process starts.
void writeFile(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

TEST_F(RuvvBuild, WritesEveryGoodModelWithItsRootNodeAndReportsTheBadOnes)
{
    TestSupport::TempDir folder;
    // Four columns and four rows, so a cell's numbers run from 0 to 3. The cell '4 0' in
    // outside.xml is the first one past the edge.
    writeFile(folder.path() / "palette.xml", "<palette name='p' width='4' height='4' fill='808080'/>");
    // Five shapes of different kinds, which the count of five drawn children below relies on. The
    // sphere appears twice, once with a single radius and once with three radii.
    writeFile(folder.path() / "good.xml", "<model name='good'><sphere radius='1' cell='1 1' at='0 1 0'/><box "
                                          "half='1 1 1' cell='0 0' at='0 0 0'/>"
                                          "<cylinder radius='0.5' half='1' cell='3 3' uv='0.5 0.8' at='1 0 0'/>"
                                          "<sphere radii='0.3 1 0.2' cell='2 2' at='0 2 0'/>"
                                          "<outline points='0 0, 1 0, 0.5 2' depth='0.4' bevel='0.1' turn='-90' cell='1 2' "
                                          "at='0 3 0'/></model>");
    writeFile(folder.path() / "outside.xml",
              "<model name='outside'><box half='1 1 1' cell='4 0' at='0 0 0'/></model>");
    writeFile(folder.path() / "shape.xml", "<model name='shape'><cone cell='0 0' at='0 0 0'/></model>");
    // This name is a path that leads out of the output folder.
    writeFile(folder.path() / "unsafe.xml", "<model name='../up'/>");
    // The middle radius is zero, so the sphere would have no height.
    writeFile(folder.path() / "flat.xml", "<model name='flat'><sphere radii='1 0 1' cell='0 0' at='0 0 0'/></model>");
    // A bow tie whose points are listed without commas. The message expected below is about
    // crossing, so the list itself has been read.
    writeFile(folder.path() / "crossed.xml", "<model name='crossed'><outline points='0 0 1 1 1 0 0 1' depth='1' "
                                             "cell='0 0' at='0 0 0'/></model>");
    // The last entry of the list is not a number.
    writeFile(folder.path() / "listed.xml", "<model name='listed'><outline points='0 0 1 0 x' depth='1' "
                                            "cell='0 0' at='0 0 0'/></model>");
    // Here uv has one number, where the cylinder in good.xml gives two.
    writeFile(folder.path() / "tone.xml", "<model name='tone'><capsule radius='1' half='1' cell='0 0' uv='0.5' "
                                          "at='0 0 0'/></model>");
    // Numbers no description needs: an infinite cell (converted to a palette column before) and a
    // position past the limit.
    writeFile(folder.path() / "infinite.xml", "<model name='infinite'><box half='1 1 1' cell='inf 0' at='0 0 0'/></model>");
    writeFile(folder.path() / "far.xml", "<model name='far'><box half='1 1 1' cell='0 0' at='1e30 0 0'/></model>");
    // The first input, outside.xml, is a bad one and good.xml comes after it, so finding good.ruvv
    // shows that the builder carries on after a refusal.
    const TestSupport::ChildOutcome outcome = TestSupport::runProgram(
        {RUVVBUILD_PROGRAM, folder.path().string(), folder.file("palette.xml"), folder.file("outside.xml"),
         folder.file("good.xml"), folder.file("shape.xml"), folder.file("unsafe.xml"), folder.file("flat.xml"),
         folder.file("tone.xml"), folder.file("crossed.xml"), folder.file("listed.xml"), folder.file("infinite.xml"),
         folder.file("far.xml")});
    // One bad input is enough for exit code 1, even though the good model is written.
    EXPECT_EQ(outcome.exitCode, 1) << outcome.errors;
    // Undefined behaviour sanitizers print "runtime error" when they find something, so in a build
    // with them this catches, for example, a bad conversion from float to integer.
    EXPECT_EQ(outcome.errors.find("runtime error"), std::string::npos) << outcome.errors;
    EXPECT_NE(outcome.errors.find("infinite.xml: <box> needs cell as 2 numbers of at most 1000000"), std::string::npos)
        << outcome.errors;
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "far.ruvv"));
    for (const char* bad : {"outside.xml", "shape.xml", "unsafe.xml", "flat.xml", "tone.xml", "crossed.xml",
                            "listed.xml", "infinite.xml", "far.xml"}) {
        EXPECT_NE(outcome.errors.find(bad), std::string::npos) << bad;
    }
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "outside.ruvv"));
    EXPECT_NE(outcome.errors.find("crossed.xml: <outline>: an outline must not cross"), std::string::npos)
        << outcome.errors;
    // Cloning needs a root node in the file: without one the count is -1, not 5.
    EXPECT_EQ(countDrawnChildren("file:" + folder.file("good.ruvv")), 5);
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "flat.ruvv"));
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "tone.ruvv"));
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "crossed.ruvv"));

    EXPECT_EQ(TestSupport::runProgram({RUVVBUILD_PROGRAM, "--help"}).exitCode, 0);
    // A folder with nothing else is a wrong command line and gives 2, while a listed file that
    // does not exist gives 1, like any other failed input.
    EXPECT_EQ(TestSupport::runProgram({RUVVBUILD_PROGRAM, folder.path().string()}).exitCode, 2);
    EXPECT_EQ(TestSupport::runProgram({RUVVBUILD_PROGRAM, folder.path().string(), folder.file("missing.xml"),
                                       folder.file("good.xml")})
                  .exitCode,
              1);
}

// Covers bones and separate animation files: a joint carries its shapes and child joints, and an
// animation file gives both a .ruvv file and an XML description.
TEST_F(RuvvBuild, BonesCarryTheirPartsAndAnimationsBecomeATimelineWithItsDescription)
{
    TestSupport::TempDir folder;
    // The builder gets this subfolder as its output folder, because the descriptions go to a
    // folder "animations" beside it. With the temporary folder itself they would land outside it.
    const std::filesystem::path models = folder.path() / "models";
    std::filesystem::create_directories(models);
    writeFile(folder.path() / "palette.xml", "<palette name='p' width='4' height='4' fill='808080'/>");
    // Eye lies inside Hip and draws nothing, so it tests nesting and must not count as a part.
    writeFile(folder.path() / "boned.xml",
              "<model name='boned'><bone name='Hip' at='0 1 0'><capsule radius='0.2' half='0.5' cell='1 1' "
              "at='0 0 0'/><bone name='Eye' at='0 1 0'/></bone></model>");
    // Bones are found by name, so two with the same name would be ambiguous.
    writeFile(folder.path() / "twice.xml",
              "<model name='twice'><bone name='Hip' at='0 0 0'/><bone name='Hip' at='0 0 0'/></model>");
    // Two tracks at 10 frames a second: Hip moves from height 1 to 2 over frames 0 to 5, which is
    // half a second, and Eye has a single key. The inner Animations element is what the
    // description must contain.
    writeFile(folder.path() / "moves.xml",
              "<animations name='moves' fps='10'><track bone='Hip' type='translation'><key frame='0' "
              "value='0 1 0'/><key frame='5' value='0 2 0'/></track><track bone='Eye' type='rotation'><key "
              "frame='0' axis='0 0 1' angle='90'/></track><Animations><FPS>10</FPS></Animations></animations>");
    // The keys run backwards, from frame 5 to frame 2, and are refused.
    writeFile(folder.path() / "falling.xml",
              "<animations name='falling' fps='10'><track bone='Hip' type='translation'><key frame='5' "
              "value='0 1 0'/><key frame='2' value='0 2 0'/></track><Animations/></animations>");
    // The good tracks here use translation and rotation; the type scale is refused.
    writeFile(folder.path() / "kind.xml",
              "<animations name='kind' fps='10'><track bone='Hip' type='scale'/><Animations/></animations>");
    const TestSupport::ChildOutcome outcome = TestSupport::runProgram(
        {RUVVBUILD_PROGRAM, models.string(), folder.file("palette.xml"), folder.file("boned.xml"),
         folder.file("twice.xml"), folder.file("moves.xml"), folder.file("falling.xml"), folder.file("kind.xml")});
    EXPECT_EQ(outcome.exitCode, 1) << outcome.errors;
    for (const char* bad : {"twice.xml", "falling.xml", "kind.xml"}) {
        EXPECT_NE(outcome.errors.find(bad), std::string::npos) << bad;
    }
    // A good input is not mentioned in the errors at all, so its name there would mean that it was
    // refused too.
    EXPECT_EQ(outcome.errors.find("boned.xml"), std::string::npos) << outcome.errors;
    EXPECT_EQ(outcome.errors.find("moves.xml"), std::string::npos) << outcome.errors;
    // The capsule's three parts and the eye joint hang from the hip joint.
    Ruviv::PDatabase* target = lockDatabase(targetId, kDatabaseExclusive);
    Ruviv::PNode* root = loadRootNodeClone("file:" + (models / "boned.ruvv").string(), target);
    ASSERT_NE(root, nullptr);
    // The traversal keeps its result in the object, so getFound is read only after traverse has
    // run.
    FindBoneWithName hip("Hip");
    (void)hip.traverse(root, nullptr);
    ASSERT_NE(hip.getFound(), nullptr);
    int parts = 0;
    // Only direct children are counted. Eye is one of them but is no render node, so it adds 0 and
    // the sum stays 3.
    for (Ruviv::PNode* child = hip.getFound()->getFirstChild(); child != nullptr; child = child->getNextSibling()) {
        parts += child->isVisibleRenderNode() ? 1 : 0;
    }
    EXPECT_EQ(parts, 3);
    unlockDatabase(targetId);
    EXPECT_TRUE(std::filesystem::exists(models / "moves.ruvv"));
    // The description lies beside the models folder, under the animation's name.
    std::ifstream description(folder.path() / "animations" / "moves.xml");
    const std::string text((std::istreambuf_iterator<char>(description)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("<FPS>10</FPS>"), std::string::npos) << text;
}

// Reads the staged content, so the content has to be staged before this test can pass.
TEST_F(RuvvBuild, TheStagedCharactersHaveTheBonesTheGameFollows)
{
    Ruviv::PDatabase* target = lockDatabase(targetId, kDatabaseExclusive);
    // All four models are cloned into the same database under one lock. Each search starts at its
    // own model's root, so a bone of an earlier model cannot stand in for one missing from a later
    // model.
    for (const char* model : {"critter", "pim_animations_2", "lox_animations_2", "wuz_animations_2"}) {
        SCOPED_TRACE(model);
        Ruviv::PNode* root = loadRootNodeClone(
            std::string("file:") + PIMLOX_STAGED_ROOT + "/content/models/" + std::string(model) + ".ruvv", target);
        ASSERT_NE(root, nullptr);
        for (const char* bone : {"Hip", "Spine01", "Eye", "OmhoogKijkBot", "Attach_bone"}) {
            // A new finder for each bone, so no earlier result is carried over.
            FindBoneWithName find(bone);
            (void)find.traverse(root, nullptr);
            EXPECT_NE(find.getFound(), nullptr) << bone;
        }
    }
    unlockDatabase(targetId);
}

// Uses the same count as for the built model: -1 would mean no root node, and each child must draw
// something.
TEST_F(RuvvBuild, TheStagedDemoModelHasItsRootNodeAndFiveParts)
{
    EXPECT_EQ(countDrawnChildren(std::string("file:") + PIMLOX_STAGED_ROOT + "/content/models/demo.ruvv"), 5);
}

} // namespace

// Covers animations written inside a model's own element. It stands after the unnamed namespace,
// whose fixture and writeFile can still be used in the rest of the file.
TEST_F(RuvvBuild, AModelCarriesItsOwnAnimationSetUnderItsOwnName)
{
    TestSupport::TempDir folder;
    const std::filesystem::path models = folder.path() / "models";
    std::filesystem::create_directories(models);
    writeFile(folder.path() / "palette.xml", "<palette name='p' width='4' height='4' fill='808080'/>");
    // The set has no name of its own and takes the model's. Wing turns from -20 to 30 degrees over
    // frames 0 to 4, which is 0.4 seconds at 10 frames a second.
    const std::string beat =
        "<animations fps='10'><track bone='Wing' type='rotation'><key frame='0' axis='0 0 1' "
        "angle='-20'/><key frame='4' axis='0 0 1' angle='30'/></track><Animations><FPS>10"
        "</FPS></Animations></animations>";
    writeFile(folder.path() / "bird.xml",
              "<model name='bird'><bone name='Wing' at='1 0 0'><sphere radius='1' "
              "cell='1 1' at='1 0 0'/></bone>" +
                  beat + "</model>");
    // The same set given twice: a model may carry one, so this is refused.
    writeFile(folder.path() / "twice.xml",
              "<model name='twice'><sphere radius='1' cell='1 1' at='0 0 0'/>" + beat + beat + "</model>");
    const TestSupport::ChildOutcome outcome =
        TestSupport::runProgram({RUVVBUILD_PROGRAM, models.string(), folder.file("palette.xml"),
                                 folder.file("bird.xml"), folder.file("twice.xml")});
    EXPECT_EQ(outcome.exitCode, 1) << outcome.errors;
    EXPECT_EQ(outcome.errors.find("bird.xml"), std::string::npos) << outcome.errors;
    EXPECT_NE(outcome.errors.find("twice.xml"), std::string::npos) << outcome.errors;
    // The model's nodes and its description both under the model's name.
    Ruviv::PDatabase* target = lockDatabase(targetId, kDatabaseExclusive);
    Ruviv::PNode* root = loadRootNodeClone("file:" + (models / "bird.ruvv").string(), target);
    ASSERT_NE(root, nullptr);
    FindBoneWithName wing("Wing");
    (void)wing.traverse(root, nullptr);
    // The bone the track moves must be in the model's own file, so that model and animation fit
    // together.
    EXPECT_NE(wing.getFound(), nullptr);
    unlockDatabase(targetId);
    std::ifstream description(folder.path() / "animations" / "bird.xml");
    const std::string text((std::istreambuf_iterator<char>(description)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("<FPS>10</FPS>"), std::string::npos) << text;
    // The refused model must leave no description behind either.
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "animations" / "twice.xml"));
}
