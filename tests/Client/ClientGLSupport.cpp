#include "ClientGLSupport.h"

#include "../Presentation/PresentationGLEnvironment.h"

#include "Client/Client.h"
#include "Client/ClientSeams.h"

#include "Foundation/Constants.h"
#include "Foundation/DatabaseHolds.h"
#include "Foundation/Timer.h"
#include "Particles/ParticleManager.h"
#include "Presentation/Camera.h"
#include "Presentation/MainRenderDatabase.h"

#include "animation/PAnimationNetworkInstance.h"
#include "animation/PTimeController.h"
#include "core/PDatabase.h"
#include "core/PDatabaseRegistry.h"
#include "framework/PApplication.h"
#include "framework/PCoreGLRenderBackEnd.h"
#include "framework/PRenderBackEnd.h"
#include "framework/PSceneRenderer.h"
#include "render/PRenderInterface.h"

namespace ClientTest {

void copyStagedFiles(const std::filesystem::path& root, const std::vector<std::string>& files)
{
    const std::filesystem::path staged = PIMLOX_STAGED_ROOT;
    for (const std::string& file : files) {
        std::filesystem::create_directories((root / file).parent_path());
        std::filesystem::copy_file(staged / file, root / file,
                                   std::filesystem::copy_options::overwrite_existing);
    }
}

void copyStagedShaders(const std::filesystem::path& root)
{
    const std::filesystem::path staged = std::filesystem::path(PIMLOX_STAGED_ROOT) / "content/shaders";
    std::filesystem::create_directories(root / "content/shaders");
    for (const auto& entry : std::filesystem::directory_iterator(staged)) {
        std::filesystem::copy_file(entry.path(), root / "content/shaders" / entry.path().filename(),
                                   std::filesystem::copy_options::overwrite_existing);
    }
}

std::vector<std::string> modelFiles(std::initializer_list<const char*> names)
{
    std::vector<std::string> files;
    for (const char* name : names) {
        files.push_back(std::string("content/models/") + name + ".ruvv");
    }
    return files;
}

void ClientGLWorld::SetUp()
{
    setLevelServices(&level);
    registerClientSeams();
    ASSERT_NO_FATAL_FAILURE(createLayers("clientGL", databases));
    setMainRenderDatabase(databases[1]);
    setCurrentTimerManager(&TimerManager::getInstance());
    // Every world starts at animation time 0 and names its objects from the same count, whatever
    // earlier worlds of the process played or named: a picture depends on both (a pixel of Lox's
    // leg changed after a test had named the objects of four more models).
    Ruviv::PTimeController::resetGlobalTime();
    Ruviv::PDatabase::setUniqueNameCounter(0);
    Client::getInstance().init(databases, sceneIndex, nullptr);
}

void ClientGLWorld::TearDown()
{
    Client::getInstance().clearObjects();
    Client::getInstance().shutdown();
    setCurrentTimerManager(nullptr);
    setMainRenderDatabase(0);
    for (uint32_t id : databases) {
        releaseDatabase(id);
    }
    setLevelServices(nullptr);
}

void ClientGLWorld::look(Vector2 centre, float zoom)
{
    Client& client = Client::getInstance();
    client.getCamera()->setPosition(centre);
    client.getCamera()->setZoom(zoom);
    client.getCamera()->applyToScene(*client.getTopScene());
}

void ClientGLWorld::advance(float dt, Vector2 centre, float zoom, bool withParticles)
{
    Client& client = Client::getInstance();
    TimerManager::getInstance().update(dt);
    // The world's update moves the camera on and frames the scene with it, so the camera is held at the
    // centre on both sides of it.
    client.getCamera()->setPosition(centre);
    client.getCamera()->setZoom(zoom);
    client.update(dt);
    if (withParticles) {
        client.getParticleManager()->update(dt);
    }
    look(centre, zoom);
    // As the program's frame: the scratch grows for the models added since, then the networks run.
    EXPECT_TRUE(PresentationTest::getApplication().updateRenderBuffers());
    Ruviv::updateAnimationNetworks(Ruviv::PDatabaseRegistry::getDatabase(databases[1]));
}

GLTest::RgbImage ClientGLWorld::drawLayers(std::initializer_list<int32_t> layers, const Backdrop& backdrop)
{
    std::vector<uint32_t> ids;
    for (int32_t layer : layers) {
        ids.push_back(databases[size_t(layer)]);
    }
    return draw(ids, backdrop);
}

GLTest::RgbImage ClientGLWorld::drawEveryLayer(const Backdrop& backdrop)
{
    return draw(databases, backdrop);
}

GLTest::RgbImage ClientGLWorld::draw(const std::vector<uint32_t>& layers, const Backdrop& backdrop)
{
    Ruviv::PRenderInterface* renderInterface = PresentationTest::getApplication().getRenderInterface();
    renderInterface->setClearColour(backdrop.red, backdrop.green, backdrop.blue, 1.0f);
    renderInterface->setClearStencil(backdrop.stencil);
    const Ruviv::PRenderBackEnd& backEnd = Ruviv::getCoreGLRenderBackEnd();
    backEnd.beginScene(renderInterface, 3);
    for (uint32_t layer : layers) {
        EXPECT_EQ(Ruviv::Extra::renderDatabase(layer, renderInterface, PresentationTest::kFrameWidth,
                                               PresentationTest::kFrameHeight, 0xFFFFFFFFu, nullptr, nullptr),
                  Ruviv::PE_RESULT_NO_ERROR);
    }
    backEnd.endScene(renderInterface);
    // The next frame of the program starts from the upper world again.
    renderInterface->setClearStencil(0);
    return readFrame(renderInterface);
}

void ClientGLWorld::expectGolden(const std::string& golden, const GLTest::RgbImage& image)
{
    const std::string verdict = GLTest::compareWithGolden(golden, image, kGLTolerance);
    EXPECT_TRUE(verdict.empty()) << golden << ": " << verdict;
}

} // namespace ClientTest
