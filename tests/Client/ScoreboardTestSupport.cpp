#include "ScoreboardTestSupport.h"

#include "../Presentation/PresentationGLEnvironment.h"

#include "Client/Client.h"
#include "Client/ClientSeams.h"

#include "Foundation/Constants.h"
#include "Foundation/DatabaseHolds.h"
#include "Foundation/ProfileManager.h"
#include "Foundation/Timer.h"
#include "Presentation/Camera.h"
#include "Presentation/MainRenderDatabase.h"

#include "core/PDatabase.h"
#include "core/PDatabaseIterator.h"
#include "framework/PApplication.h"
#include "framework/PCoreGLRenderBackEnd.h"
#include "framework/PDatabaseConveniences.h"
#include "framework/PRenderBackEnd.h"
#include "framework/PSceneRenderer.h"
#include "render/PRenderInterface.h"
#include "render/PRenderInstance.h"
#include "scene/PNode.h"
#include "render/PShaderInstance.h"
#include "render/PShaderParameter.h"

#include <cmath>
#include <filesystem>
#include <limits>

namespace ScoreboardTest {

namespace {

void copyStagedContent(const std::filesystem::path& root)
{
    const std::filesystem::path staged = PIMLOX_STAGED_ROOT;
    // Paths are relative and used under both roots, so "content/fonts/menusemibold.dat" keeps its
    // folders in the copy.
    for (const char* file :
         {"content/textures/scoreboard_icon_diamond.png",
          "content/textures/scoreboard_icon_secret_missing.png",
          "content/textures/scoreboard_icon_secret_found.png", "content/textures/scoreboard_divider.png",
          "content/textures/menusemibold.png", "content/textures/pad_controller_icons.png",
          "content/fonts/menusemibold.dat", "content/fonts/menusemibold.otf",
          "content/shaders/scorediamond_vert.cg", "content/shaders/scorediamond_frag.cg"}) {
        std::filesystem::create_directories((root / file).parent_path());
        // Set-up runs for every test, so a file may already be there from an earlier one; without
        // the overwrite option the copy would then fail with an exception.
        std::filesystem::copy_file(staged / file, root / file,
                                   std::filesystem::copy_options::overwrite_existing);
    }
}

} // namespace

float floatParameter(const Ruviv::PShaderInstance* instance, const char* name)
{
    const Ruviv::PShaderParameterValue* value = instance != nullptr ? instance->findValue(name, 0) : nullptr;
    // NaN equals nothing, not even itself, so an expectation on a missing instance or parameter
    // fails instead of passing on a default such as 0. Only the first component of the value is
    // read.
    return value != nullptr ? value->data[0] : std::numeric_limits<float>::quiet_NaN();
}

void ScoreboardWorld::SetUp()
{
    SceneGLFixture::SetUp();
    copyStagedContent(PresentationTest::getCatalogueRootFolder());
    level.level = &played.level;
    // A y of exactly 0 counts as side 1; only positive y gives side 0.
    level.tileKind = [](float, float y) { return y > 0.0f ? 0 : 1; };
    setLevelServices(&level);
    registerClientSeams();
    // One set of layers for the whole program: the catalogue's sprite font keeps the texture it
    // found in the first layers for the run, as in the game.
    static std::vector<uint32_t> layers;
    // Starts at the number of layers already made, so the first test creates them all and later
    // ones create none. Each id is stored right after its creation, so a run that stopped early
    // resumes at the first missing layer.
    for (int i = static_cast<int>(layers.size()); i < DRAW_ORDER_COUNT; ++i) {
        const std::string name = "scoreboardWorld" + std::to_string(i);
        uint32_t id = 0;
        ASSERT_EQ(Ruviv::PDatabase::createDatabase(name.c_str(), nullptr, id), Ruviv::PE_RESULT_NO_ERROR);
        layers.push_back(id);
    }
    databases = layers;
    setMainRenderDatabase(databases[1]);
    setCurrentTimerManager(&TimerManager::getInstance());
    Client::getInstance().init(databases, 1, nullptr);
    ProfileManager& profiles = ProfileManager::getInstance();
    profiles.initialise();
    profiles.setPlayerProfile(0, profiles.getLocalProfile());
    profiles.setPlayerProfile(1, profiles.getFirstProfileOfType(PlayerProfileType::Remote));
}

void ScoreboardWorld::TearDown()
{
    // Objects go first, while the client, timers, main render database and level they were made
    // with are still set.
    Client::getInstance().clearObjects();
    Client::getInstance().shutdown();
    setCurrentTimerManager(nullptr);
    setMainRenderDatabase(0);
    setLevelServices(nullptr);
    SceneGLFixture::TearDown();
}

void ScoreboardWorld::placePlayer(int32_t characterIndex, Vector2 position)
{
    // The first argument is the index plus one, so character 0 passes 1.
    ClientTest::tukPacket(static_cast<uint32_t>(characterIndex + 1), characterIndex, position).apply(0.0f);
}

size_t ScoreboardWorld::countObjects(uint32_t databaseId)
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

uint32_t ScoreboardWorld::particleLayer() const
{
    return databases[static_cast<size_t>(DRAW_ORDER_PARTICLES)];
}

GLTest::RgbImage ScoreboardWorld::frame(Vector2 centre, float zoom, int32_t layer)
{
    // A layer of 0 or more indexes the list unchecked, so it must be below DRAW_ORDER_COUNT.
    const uint32_t drawn = layer < 0 ? particleLayer() : databases[static_cast<size_t>(layer)];
    Client& client = Client::getInstance();
    client.getCamera()->setPosition(centre);
    client.getCamera()->setZoom(zoom);
    // Position and zoom reach the scene only here, so this follows both setters and precedes the
    // drawing.
    client.getCamera()->applyToScene(*client.getTopScene());
    Ruviv::PRenderInterface* renderInterface = PresentationTest::getApplication().getRenderInterface();
    renderInterface->setClearColour(0.55f, 0.5f, 0.62f, 1.0f);
    const Ruviv::PRenderBackEnd& backEnd = Ruviv::getCoreGLRenderBackEnd();
    backEnd.beginScene(renderInterface, 3);
    // A failed draw is recorded without leaving the function, so the scene begun above is still
    // ended.
    EXPECT_EQ(Ruviv::Extra::renderDatabase(drawn, renderInterface, PresentationTest::kFrameWidth,
                                           PresentationTest::kFrameHeight, 0xFFFFFFFFu, nullptr, nullptr),
              Ruviv::PE_RESULT_NO_ERROR);
    backEnd.endScene(renderInterface);
    return readFrame(renderInterface);
}

} // namespace ScoreboardTest
