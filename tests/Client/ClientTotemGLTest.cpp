#include "ClientTestSupport.h"

#include "../Presentation/PresentationGLEnvironment.h"

#include "Client/Client.h"
#include "Client/ClientSeams.h"
#include "Client/ClientTotem.h"
#include "Client/ClientTuk.h"
#include "Client/Model.h"
#include "Client/SettingsDocumentLoaders.h"

#include "Foundation/Constants.h"
#include "Foundation/DatabaseHolds.h"
#include "Foundation/Timer.h"
#include "Networking/ObjectStatePackets.h"
#include "Presentation/AnimationController.h"
#include "Presentation/AnimationData.h"
#include "Presentation/Camera.h"
#include "Presentation/FindBoneWithName.h"
#include "Presentation/MainRenderDatabase.h"

#include "../engine/framework/SceneGLTestSupport.h"

#include "animation/PAnimationNetworkInstance.h"
#include "animation/PTimeController.h"
#include "core/PDatabase.h"
#include "core/PDatabaseRegistry.h"
#include "framework/PApplication.h"
#include "framework/PCoreGLRenderBackEnd.h"
#include "framework/PDatabaseConveniences.h"
#include "framework/PRenderBackEnd.h"
#include "framework/PSceneRenderer.h"
#include "render/PRenderInterface.h"
#include "scene/PNode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using PresentationTest::kFrameHeight;
using PresentationTest::kFrameWidth;

// Per channel: room for rounding differences between Mesa versions, far below what a wrong pose gives.
constexpr int kTolerance = 6;
constexpr float kFrame = 1.0f / 20.0f;

// The staged totem pieces and their dances, Pim, the shaders, the light, the palette, the eye sheet and
// the totem settings document in the root of the program's catalogue.
void copyTotemContent(const std::filesystem::path& root)
{
    const std::filesystem::path staged = PIMLOX_STAGED_ROOT;
    const auto options = std::filesystem::copy_options::overwrite_existing;
    std::filesystem::create_directories(root / "content/shaders");
    for (const auto& entry : std::filesystem::directory_iterator(staged / "content/shaders")) {
        std::filesystem::copy_file(entry.path(), root / "content/shaders" / entry.path().filename(), options);
    }
    std::vector<std::string> files = {
        "content/textures/gradient.png",  "content/textures/color-base.png",
        "content/textures/eye_sheet.png", "content/animations/totems.xml",
        "content/models/totems.ruvv",     "content/animations/pim.xml",
        "content/models/pim.ruvv",        "content/models/pim_animations_2.ruvv",
        "content/totem/totemsettings.xml"};
    for (const char* piece : {"totem_bigbottom", "totem_mediummiddle", "totem_smalltop"}) {
        files.push_back(std::string("content/models/") + piece + ".ruvv");
    }
    for (const std::string& file : files) {
        std::filesystem::create_directories((root / file).parent_path());
        std::filesystem::copy_file(staged / file, root / file, options);
    }
}

class ClientTotemGL : public SceneGLTest::SceneGLFixture
{
protected:
    void SetUp() override
    {
        copyTotemContent(PresentationTest::getCatalogueRootFolder());
        registerSettingsDocumentLoaders();
        setLevelServices(&level);
        registerClientSeams();
        static int counter = 0;
        // The game's layers: the totem and the characters in layer 1, their eyes in the eye layer.
        for (int i = 0; i < DRAW_ORDER_COUNT; ++i) {
            const std::string name = "clientTotemGL" + std::to_string(++counter);
            uint32_t id = 0;
            ASSERT_EQ(Ruviv::PDatabase::createDatabase(name.c_str(), nullptr, id), Ruviv::PE_RESULT_NO_ERROR);
            databases.push_back(id);
        }
        setMainRenderDatabase(databases[1]);
        setCurrentTimerManager(&TimerManager::getInstance());
        Client::getInstance().init(databases, 1, nullptr);
        Ruviv::PAnimationNetworkInstance::setScratch(scratch.data(), static_cast<uint32_t>(scratch.size()));
    }
    void TearDown() override
    {
        Client::getInstance().clearObjects();
        Client::getInstance().shutdown();
        setCurrentTimerManager(nullptr);
        Ruviv::PAnimationNetworkInstance::setScratch(nullptr, 0);
        setMainRenderDatabase(0);
        for (uint32_t id : databases) {
            releaseDatabase(id);
        }
        setLevelServices(nullptr);
    }

    // One frame of the client world around the totem and Pim: the models' layer, then the eye layer.
    GLTest::RgbImage frame(float dt)
    {
        const Vector2 centre(3.5f, 0.0f);
        const float zoom = 24.0f;
        Client& client = Client::getInstance();
        TimerManager::getInstance().update(dt);
        // The animation clock the blends between dances run on, as the game's frame advances it.
        EXPECT_EQ(Ruviv::PTimeController::advanceGlobalTime(dt), Ruviv::PE_RESULT_NO_ERROR);
        client.getCamera()->setPosition(centre);
        client.getCamera()->setZoom(zoom);
        client.update(dt);
        client.getCamera()->setPosition(centre);
        client.getCamera()->setZoom(zoom);
        client.getCamera()->applyToScene(*client.getTopScene());
        Ruviv::updateAnimationNetworks(Ruviv::PDatabaseRegistry::getDatabase(databases[1]));
        Ruviv::PRenderInterface* renderInterface = PresentationTest::getApplication().getRenderInterface();
        renderInterface->setClearColour(0.08f, 0.07f, 0.12f, 1.0f);
        const Ruviv::PRenderBackEnd& backEnd = Ruviv::getCoreGLRenderBackEnd();
        backEnd.beginScene(renderInterface, 3);
        for (uint32_t layer : {databases[1], databases[size_t(DRAW_ORDER_EYES)]}) {
            EXPECT_EQ(Ruviv::Extra::renderDatabase(layer, renderInterface, kFrameWidth, kFrameHeight,
                                                   0xFFFFFFFFu, nullptr, nullptr),
                      Ruviv::PE_RESULT_NO_ERROR);
        }
        backEnd.endScene(renderInterface);
        return readFrame(renderInterface);
    }

    ClientTest::FakeLevel level;
    TestNetworkRole network{0, false};
    std::vector<uint32_t> databases;
    std::vector<Ruviv::PAnimationSlot> scratch = std::vector<Ruviv::PAnimationSlot>(4096);
};

// The dance each piece plays, by the frame its section starts at (25 frames a dance).
void expectDance(const ClientTotem& totem, int32_t dance)
{
    for (const Model* piece : {totem.getMonModel(), totem.getFonModel(), totem.getJonModel()}) {
        const AnimationController* controller = piece->getAnimationController();
        ASSERT_NE(controller, nullptr);
        ASSERT_NE(controller->getCurrentSection(), nullptr);
        EXPECT_FLOAT_EQ(controller->getCurrentSection()->start, 25.0f * float(dance));
    }
}

} // namespace

// The three carved pieces stack on one floor point in walnut, ochre and terracotta; at step 0 all their
// eyes sleep, at step 4 the top two are open and Pim dances beside the pole, at step 9 they sleep again
// on a full stomp, and the party dance keeps the last step's eyes.
TEST_F(ClientTotemGL, TheTotemDancesItsStepsAndPimDancesAlong)
{
    // Both stand on the floor at y 9: the totem's box is 18 tall, Pim's 6.3.
    TotemPacket totem;
    totem.runtimeId = 9;
    totem.position = Vector2(0.0f, 0.0f);
    totem.apply(0.0f);
    TukPacket pim = ClientTest::tukPacket(1, 0, {7.5f, 9.0f - 6.3f / 2.0f}, {-0.5f, 0.0f});
    pim.apply(0.0f);
    Client& client = Client::getInstance();
    auto* view = dynamic_cast<ClientTotem*>(client.findObject(9));
    auto* pimView = dynamic_cast<ClientTuk*>(client.findObject(1));
    ASSERT_NE(view, nullptr);
    ASSERT_NE(pimView, nullptr);
    for (const Model* piece : {view->getMonModel(), view->getFonModel(), view->getJonModel()}) {
        ASSERT_NE(piece->getRootNode(), nullptr);
    }
    pimView->setBoredomTimer(100.0f);

    const struct
    {
        int32_t step;
        bool party;
        const char* golden;
        int32_t dance;
        const char* pimDance;
    } shots[] = {
        {0, false, "client_totem_step0", 0, "none"},
        {4, false, "client_totem_step4_pim_dance1", 4, "Dance1"},
        {9, false, "client_totem_step9", 9, "Dance3"},
        {9, true, "client_totem_party", DIRECTOR_TOTEM_DANCE, "Dance3"},
    };
    for (const auto& shot : shots) {
        SCOPED_TRACE(shot.golden);
        if (shot.party) {
            view->onDance();
        }
        totem.danceStep = shot.step;
        GLTest::RgbImage image;
        for (int i = 0; i < 5; ++i) {
            totem.apply(kFrame);
            pim.apply(kFrame);
            image = frame(kFrame);
        }
        expectDance(*view, shot.dance);
        // Every piece sways by its own bones, though the three share one animation description.
        const struct
        {
            const Model* piece;
            const char* spine;
        } pieces[] = {{view->getMonModel(), "Big_Spine"},
                      {view->getFonModel(), "Medium_Spine"},
                      {view->getJonModel(), "Small_Spine"}};
        for (const auto& p : pieces) {
            FindBoneWithName find(p.spine);
            (void)find.traverseFrom(p.piece->getRootNode(), nullptr);
            ASSERT_NE(find.getFound(), nullptr) << p.spine;
            EXPECT_GT(std::fabs(find.getFound()->getLocalMatrix().getElem(0, 1)), 0.01f) << p.spine;
        }
        std::string danced = "none";
        for (const ClientTuk::AnimationCall& call : pimView->getAnimationCalls()) {
            if (call.name.rfind("Dance", 0) == 0) {
                danced = call.name;
            }
        }
        EXPECT_EQ(danced, shot.pimDance);
        const std::string verdict = GLTest::compareWithGolden(shot.golden, image, kTolerance);
        EXPECT_TRUE(verdict.empty()) << verdict;
    }
}
