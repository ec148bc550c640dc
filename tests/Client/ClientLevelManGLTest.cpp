#include "ClientGLSupport.h"

#include "../Presentation/PresentationGLEnvironment.h"

#include "Client/Client.h"
#include "Client/ClientLevelMan.h"
#include "Client/DiamondScoreBoard.h"
#include "Client/LevelSelectBubble.h"
#include "Client/Model.h"
#include "Client/SettingsDocumentLoaders.h"
#include "Presentation/PaletteController.h"

#include "Foundation/Constants.h"
#include "Foundation/DatabaseHolds.h"
#include "Foundation/ForwardingSaveServices.h"
#include "Foundation/Random.h"
#include "Networking/ObjectStatePackets.h"

#include "animation/PTimeController.h"
#include "core/PDatabase.h"
#include "core/PDatabaseIterator.h"
#include "render/PRenderInstance.h"
#include "render/PShaderInstance.h"
#include "scene/PNode.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr float kFrame = 1.0f / 30.0f;
constexpr uint32_t kLevelManId = 8;
const Vector2 kCentre(0.0f, -8.0f);
constexpr float kZoom = 60.0f;

// The staged level men and their moves, the bubble, the shaders, the light, the palette, the eye sheet,
// the first family's settings and the scoreboard's textures and fonts in the catalogue's root.
void copyLevelManContent(const std::filesystem::path& root)
{
    ClientTest::copyStagedShaders(root);
    std::vector<std::string> files = ClientTest::modelFiles({"levelman", "levelman_1_1", "gravity_blob"});
    files.insert(files.end(),
                 {"content/textures/gradient.png", "content/textures/color-base.png",
                  "content/textures/eye_sheet.png", "content/animations/levelman.xml",
                  "content/levelmen/family_1.xml", "content/textures/scoreboard_icon_diamond.png",
                  "content/textures/scoreboard_divider.png", "content/textures/menusemibold.png",
                  "content/fonts/menusemibold.dat", "content/fonts/menusemibold.otf"});
    ClientTest::copyStagedFiles(root, files);
}

// The level list's code "11" names level 1.
class CodedLevels final : public ForwardingSaveServices
{
public:
    CodedLevels() : ForwardingSaveServices(saveServices()) { setSaveServices(this); }
    ~CodedLevels() override { setSaveServices(nullptr); }
    int32_t getLevelNumberFromCode(const std::string& code) const override { return code == "11" ? 1 : 0; }
    std::string getLevelNameFromCode(const std::string& code) const override
    {
        return code == "11" ? "w1_1.txt" : "";
    }
};

// Nodes, render instances and shader instances of a database.
size_t countObjects(uint32_t databaseId)
{
    Ruviv::PDatabase* database = lockDatabase(databaseId, kDatabaseShared);
    size_t count = 0;
    for (Ruviv::PDatabaseListableIterator<Ruviv::PNode> it(database); it.isValid(); it.next()) {
        ++count;
    }
    for (Ruviv::PDatabaseListableIterator<Ruviv::PRenderInstance> it(database); it.isValid(); it.next()) {
        ++count;
    }
    for (Ruviv::PDatabaseListableIterator<Ruviv::PShaderInstance> it(database); it.isValid(); it.next()) {
        ++count;
    }
    unlockDatabase(databaseId);
    return count;
}

size_t countEveryLayer(const std::vector<uint32_t>& databases)
{
    size_t count = 0;
    for (uint32_t id : databases) {
        count += countObjects(id);
    }
    return count;
}

// The elder of the first family standing on the floor at y 0 in the upright world, with the bubble
// of level "11".
class ClientLevelManGL : public ClientTest::ClientGLWorld
{
protected:
    void SetUp() override
    {
        copyLevelManContent(PresentationTest::getCatalogueRootFolder());
        registerSettingsDocumentLoaders();
        ClientGLWorld::SetUp();
    }

    LevelManPacket packet(bool open) const
    {
        LevelManPacket p;
        p.runtimeId = kLevelManId;
        p.position = Vector2(0.0f, 0.0f);
        p.flip = 1;
        p.limboCode = code;
        p.hasRiders = open;
        p.eyeShape = {-1.0f, 0.0f, 0.0f, -1.0f, -1.0f, 0.0f, 0.0f,  -1.0f, 0.0f,
                      0.0f,  0.5f, 0.2f, 0.2f,  0.0f,  0.0f, -0.4f, 1.5f,  0.55f};
        return p;
    }

    ClientLevelMan* levelMan() const
    {
        return dynamic_cast<ClientLevelMan*>(Client::getInstance().findObject(kLevelManId));
    }

    // One frame of the world: the level man's message and the client's update.
    GLTest::RgbImage frame(bool open, float dt = kFrame)
    {
        EXPECT_EQ(Ruviv::PTimeController::advanceGlobalTime(dt), Ruviv::PE_RESULT_NO_ERROR);
        packet(open).apply(dt);
        advance(dt, kCentre, kZoom, false);
        return drawEveryLayer(ClientTest::kDuskBackdrop);
    }

    std::string code;
    CodedLevels levels;
};

} // namespace

// The elder stands in his dusty rose coat and pointed hat with his eyes on his face; his sign opens
// above him with the level's count, and the bubble of his level grows around him and rises into place.
TEST_F(ClientLevelManGL, TheLevelMansBubbleGrowsAroundHimUnderHisSign)
{
    // The blinks and the bubble's wobbles draw from the generator.
    seedRandom(83);
    code = "11";
    frame(false);
    ClientLevelMan* man = levelMan();
    ASSERT_NE(man, nullptr);
    ASSERT_NE(man->getModel()->getRootNode(), nullptr);
    ASSERT_NE(man->getBubble(), nullptr);
    ASSERT_NE(man->getBubble()->getModel()->getRootNode(), nullptr);
    ASSERT_NE(man->getBubble()->getModel()->getPaletteController(), nullptr);
    ASSERT_NE(man->getBubble()->getModel()->getPaletteController()->getInstance(), nullptr);
    EXPECT_GT(countObjects(databases[size_t(DRAW_ORDER_FILL_REGIONS)]), 2u);
    man->setScore(7, 12, 3);
    man->showScoreboard();
    for (int i = 0; i < 100; ++i) {
        frame(false);
    }
    GLTest::RgbImage image;
    for (int i = 0; i < 9; ++i) {
        image = frame(true);
    }
    EXPECT_NEAR(man->getBubble()->getGrowth(), 0.5f, 0.01f);
    expectGolden("client_levelman_bubble_opening", image);
    for (int i = 0; i < 20; ++i) {
        image = frame(true);
    }
    EXPECT_TRUE(man->getBubble()->isFullyOpen());
    expectGolden("client_levelman_bubble_full", image);
}

// A new score replaces the sign, whose nodes leave the scene; a second transformation replaces the
// first one's shader instance instead of leaving it in the main render database.
TEST_F(ClientLevelManGL, ANewScoreAndASecondTransformationLeaveNothingBehind)
{
    frame(false);
    ClientLevelMan* man = levelMan();
    ASSERT_NE(man, nullptr);
    const auto showScore = [&](int32_t step) {
        man->setScore(12, 12, step);
        man->showScoreboard();
        for (int i = 0; i < 150; ++i) {
            frame(false);
        }
    };
    showScore(9);
    ASSERT_NE(man->getTransformShader(), nullptr);
    EXPECT_FALSE(man->isTransforming());
    const size_t once = countEveryLayer(databases);
    const size_t mainOnce = countObjects(databases[1]);
    showScore(9);
    EXPECT_TRUE(man->hasTransformBurst());
    EXPECT_EQ(countEveryLayer(databases), once) << "one board and one transformation";
    EXPECT_EQ(countObjects(databases[1]), mainOnce);
}
