#include "ClientGLSupport.h"

#include "../Presentation/PresentationGLEnvironment.h"

#include "Client/Client.h"
#include "Client/ClientTuk.h"
#include "Client/EyeShape.h"
#include "Client/Eyes.h"
#include "Client/Model.h"
#include "Client/PlayerPointer.h"

#include "Foundation/Constants.h"
#include "Foundation/Timer.h"
#include "Presentation/Camera.h"
#include "Presentation/PaletteController.h"

#include "animation/PAnimationNetworkInstance.h"
#include "animation/PTimeController.h"
#include "core/PDatabaseRegistry.h"
#include "framework/PApplication.h"
#include "render/PShaderGroup.h"
#include "render/PShaderGroupPass.h"
#include "render/PShaderInstance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The staged player characters, their animations, their light and the default palette in the root of
// the program's catalogue.
void copyCharacters(const std::filesystem::path& root)
{
    std::vector<std::string> files = {"content/textures/gradient.png",
                                      "content/textures/color-base.png",
                                      "content/shaders/colorshadowpalette_frag.cg",
                                      "content/textures/eye_sheet.png",
                                      "content/shaders/two_color_frag.cg",
                                      "content/textures/scoreboard_icon_secret_found.png"};
    for (const char* character : {"pim", "lox"}) {
        files.push_back(std::string("content/models/") + character + "_animations_2.ruvv");
        files.push_back(std::string("content/models/") + character + ".ruvv");
        files.push_back(std::string("content/animations/") + character + ".xml");
    }
    ClientTest::copyStagedFiles(root, files);
}

// The characters in layer 1, their eyes and pointers in the eye layer.
class ClientTukGL : public ClientTest::ClientGLWorld
{
protected:
    void SetUp() override
    {
        copyCharacters(PresentationTest::getCatalogueRootFolder());
        ClientGLWorld::SetUp();
    }

    // One frame of the client world, framed by its camera around the centre (by default (2, -4.5)),
    // zoom units wide: the characters' layer, then the eye layer over it. As in the game's frame, the
    // animation clock moves on, the scratch grows for the models added since and the poses are taken at it before the world steps, so a rider is
    // placed on the bone where it is drawn. The world's update frames the scene with its own camera,
    // so the camera is held at the centre on both sides of it.
    GLTest::RgbImage frame(float dt, Vector2 centre = Vector2(2.0f, -4.5f), float zoom = 16.0f)
    {
        EXPECT_EQ(Ruviv::PTimeController::advanceGlobalTime(dt), Ruviv::PE_RESULT_NO_ERROR);
        EXPECT_TRUE(PresentationTest::getApplication().updateRenderBuffers());
        Ruviv::updateAnimationNetworks(Ruviv::PDatabaseRegistry::getDatabase(databases[1]));
        TimerManager::getInstance().update(dt);
        look(centre, zoom);
        Client::getInstance().update(dt);
        look(centre, zoom);
        return drawLayers({1, DRAW_ORDER_EYES}, ClientTest::kNightBackdrop);
    }
};

} // namespace

// Lox stands on Pim's attach bone, in their palette colours under the baked light, and keeps standing
// on it while Pim walks.
TEST_F(ClientTukGL, LoxStandsOnPimsAttachBone)
{
    TukPacket pim = ClientTest::tukPacket(1, 0, {0.0f, 0.0f});
    pim.apply(0.0f);
    TukPacket lox = ClientTest::tukPacket(2, 1, {});
    lox.onMount = true;
    lox.mountId = 1;
    lox.mountOffset = Vector2(0.0f, -7.0f);
    lox.apply(0.0f);
    Client& client = Client::getInstance();
    auto* pimView = dynamic_cast<ClientTuk*>(client.findObject(1));
    auto* loxView = dynamic_cast<ClientTuk*>(client.findObject(2));
    ASSERT_NE(pimView, nullptr);
    ASSERT_NE(loxView, nullptr);
    ASSERT_NE(pimView->getModel()->getRootNode(), nullptr);
    ASSERT_NE(pimView->getModel()->getAnimationController(), nullptr);

    GLTest::RgbImage image = frame(0.0f);
    expectGolden("client_lox_on_pim", image);
    // The bone sits on Pim's head, 42 model units (5.67 world units) above his feet; Lox's box centre
    // stands half his height and his head offset above it.
    const Vector2 attach = pimView->getAttachPoint();
    EXPECT_NEAR(attach.x, 0.0f, 0.05f);
    EXPECT_NEAR(attach.y, 6.3f / 2.0f - 42.0f * 0.135f, 0.05f);
    EXPECT_NEAR(loxView->getModel()->getPositionXY().y, attach.y - (7.6f / 2.0f + 0.5f), 1e-4f);

    pim.velocity = Vector2(20.0f, 0.0f);
    for (int i = 0; i < 6; ++i) {
        pim.position.x += 20.0f * 0.05f;
        pim.apply(0.05f);
        lox.apply(0.05f);
        image = frame(0.05f);
    }
    expectGolden("client_lox_on_walking_pim", image);
    EXPECT_EQ(pimView->getAnimationCalls().front().name, "Walking");
    EXPECT_GT(std::fabs(pimView->getAttachPoint().x - pimView->getPosition().x), 0.05f)
        << "the walk has blended in and sways the head off the standing pose";
    EXPECT_NEAR(loxView->getModel()->getPositionXY().x - loxView->getPosition().x,
                pimView->getAttachPoint().x - pimView->getPosition().x, 1e-4f)
        << "the rider follows the bone as it moves with the walk";
}

// The stencil test of a character's shader: enabled with a reference, then off again at 0, set on
// every player character at once as the in-game state does.
TEST_F(ClientTukGL, TheStencilTestFollowsItsLastSetting)
{
    TukPacket pim = ClientTest::tukPacket(1, 0, {});
    pim.apply(0.0f);
    TukPacket lox = ClientTest::tukPacket(2, 1, {3.0f, 0.0f});
    lox.apply(0.0f);
    auto* view = dynamic_cast<ClientTuk*>(Client::getInstance().findObject(1));
    ASSERT_NE(view, nullptr);
    auto* loxView = dynamic_cast<ClientTuk*>(Client::getInstance().findObject(2));
    ASSERT_NE(loxView, nullptr);
    const Ruviv::PShaderGroupPass* loxPass =
        loxView->getModel()->getPaletteController()->getInstance()->getShaderGroup()->getPass(0);
    ASSERT_NE(loxPass, nullptr);
    const Ruviv::PShaderInstance* instance = view->getModel()->getPaletteController()->getInstance();
    ASSERT_NE(instance, nullptr);
    const Ruviv::PShaderGroupPass* pass = instance->getShaderGroup()->getPass(0);
    ASSERT_NE(pass, nullptr);
    // The eyes' shader follows the same setting.
    const Ruviv::PShaderInstance* eyeInstance = view->getEyes()->getPaletteController()->getInstance();
    ASSERT_NE(eyeInstance, nullptr);
    const Ruviv::PShaderGroupPass* eyePass = eyeInstance->getShaderGroup()->getPass(0);
    ASSERT_NE(eyePass, nullptr);
    const struct
    {
        int32_t reference;
        bool enable;
        uint32_t mode;
    } steps[] = {
        {1, true, Ruviv::kStencilTest}, {0, false, Ruviv::kStencilNone}, {7, true, Ruviv::kStencilTest}};
    for (const auto& s : steps) {
        Client::getInstance().setPlayersStencilTest(s.reference, s.enable);
        EXPECT_EQ(pass->getState().stencilMode, s.mode) << s.reference;
        EXPECT_EQ(loxPass->getState().stencilMode, s.mode) << "Lox " << s.reference;
        EXPECT_EQ(loxPass->getState().stencilFront.reference, uint32_t(s.reference));
        EXPECT_EQ(pass->getState().stencilFront.reference, uint32_t(s.reference));
        EXPECT_EQ(pass->getState().stencilFront.function, 3u) << "equal";
        EXPECT_EQ(pass->getState().stencilFront.passOperation, 0u) << "keep";
        EXPECT_EQ(eyePass->getState().stencilMode, s.mode) << "eyes " << s.reference;
        EXPECT_EQ(eyePass->getState().stencilFront.reference, uint32_t(s.reference));
        EXPECT_EQ(eyePass->getState().stencilFront.function, 3u) << "equal";
    }
    view->setStencilTest(0, false);
    EXPECT_EQ(pass->getState().stencilMode, Ruviv::kStencilNone) << "one character alone";
    EXPECT_EQ(loxPass->getState().stencilMode, Ruviv::kStencilTest);
    Client::getInstance().setPlayersStencilTest(0, false);
}

namespace {

// Pim and Lox face each other, Pim on the left.
void placeFacingPair(Vector2 pimAt, Vector2 loxAt)
{
    TukPacket pim = ClientTest::tukPacket(1, 0, pimAt);
    pim.apply(0.0f);
    TukPacket lox = ClientTest::tukPacket(2, 1, loxAt, {-0.5f, 0.0f});
    lox.apply(0.0f);
}

// An owner without a model: a crawler's eye point facing right.
class StandingOwner : public EyeOwner
{
public:
    int32_t getFacing() const override { return 1; }
    Vector2 getPosition() const override { return Vector2(2.0f, -4.5f); }
    Eyes* getEyes() const override { return eyes; }
    Level* getLevel() const override { return nullptr; }
    bool keepsEyesUnmirrored() const override { return false; }
    bool isAlwaysMirrored() const override { return false; }

    Eyes* eyes = nullptr;
};

} // namespace

// New eyes start with a blink: closed at once, open a tenth of a second later; each character's eyes
// sit on its head in the lighter shade of its colour, Pim's turned with the look-up pose towards Lox.
TEST_F(ClientTukGL, EyesBlinkOpenOnTheirCharactersHeads)
{
    placeFacingPair({-2.0f, 0.0f}, {7.0f, 0.0f});
    GLTest::RgbImage image = frame(0.0f);
    expectGolden("client_eyes_closed", image);
    for (int i = 0; i < 3; ++i) {
        image = frame(0.05f);
    }
    expectGolden("client_eyes_open", image);
}

// Pim looks up at Lox standing above him: head and eyes turn up together.
TEST_F(ClientTukGL, EyesLookUpWithTheHead)
{
    placeFacingPair({-2.0f, 0.0f}, {8.0f, -10.0f});
    GLTest::RgbImage image = frame(0.0f);
    for (int i = 0; i < 3; ++i) {
        image = frame(0.05f, Vector2(3.0f, -6.0f), 20.0f);
    }
    expectGolden("client_eyes_looking_up", image);
}

// Below the split the characters and their eyes are drawn upside down.
TEST_F(ClientTukGL, EyesMirrorBelowTheSplit)
{
    level.level = &played.level;
    level.tileKind = [](float, float) { return 0; };
    placeFacingPair({-2.0f, 0.0f}, {7.0f, 0.0f});
    GLTest::RgbImage image = frame(0.0f);
    for (int i = 0; i < 3; ++i) {
        image = frame(0.05f, Vector2(2.0f, 4.5f));
    }
    expectGolden("client_eyes_below_split", image);
}

// A crawler's eyes halfway through their turn-around slide, and open.
TEST_F(ClientTukGL, ACrawlersEyesSlideAcross)
{
    StandingOwner owner;
    Eyes eyes(&owner, EyeShape::makeCrawler(), 1.0f, 1, -1, true, 0);
    owner.eyes = &eyes;
    eyes.startPan(0.2f, 1);
    eyes.update(0.1f);
    const GLTest::RgbImage image = frame(0.0f, Vector2(2.0f, -4.5f), 8.0f);
    expectGolden("client_crawler_eyes_sliding", image);
    owner.eyes = nullptr;
}

// Pim far above the view: his pointer stands at the top edge right below him, in his colour, at its
// largest.
TEST_F(ClientTukGL, ThePointerMarksACharacterAboveTheView)
{
    // The camera holds still, so the pointer is placed for the view that is drawn.
    Client::getInstance().getCamera()->setFrozen(true);
    placeFacingPair({2.0f, -90.0f}, {4.0f, 0.0f});
    frame(0.0f, Vector2(2.0f, -4.5f), 8.0f);
    const GLTest::RgbImage image = frame(0.05f, Vector2(2.0f, -4.5f), 8.0f);
    auto* pim = dynamic_cast<ClientTuk*>(Client::getInstance().findObject(1));
    ASSERT_NE(pim, nullptr);
    EXPECT_TRUE(pim->getPointer().isShown());
    expectGolden("client_pointer_above", image);
}
