#include "ClientGLSupport.h"

#include "../Presentation/PresentationGLEnvironment.h"

#include "Client/Client.h"
#include "Client/ClientTotem.h"
#include "Client/ClientTuk.h"
#include "Client/Model.h"
#include "Client/SettingsDocumentLoaders.h"

#include "Foundation/Constants.h"
#include "Networking/ObjectStatePackets.h"
#include "Presentation/AnimationController.h"
#include "Presentation/AnimationData.h"
#include "Presentation/FindBoneWithName.h"

#include "animation/PTimeController.h"
#include "scene/PNode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr float kFrame = 1.0f / 20.0f;

// The staged totem pieces and their dances, Pim, the shaders, the light, the palette, the eye sheet and
// the totem settings document in the root of the program's catalogue.
void copyTotemContent(const std::filesystem::path& root)
{
    ClientTest::copyStagedShaders(root);
    std::vector<std::string> files = ClientTest::modelFiles(
        {"totems", "pim", "pim_animations_2", "totem_bigbottom", "totem_mediummiddle", "totem_smalltop"});
    files.insert(files.end(), {"content/textures/gradient.png", "content/textures/color-base.png",
                               "content/textures/eye_sheet.png", "content/animations/totems.xml",
                               "content/animations/pim.xml", "content/totem/totemsettings.xml"});
    ClientTest::copyStagedFiles(root, files);
}

// The totem and the characters in layer 1, their eyes in the eye layer.
class ClientTotemGL : public ClientTest::ClientGLWorld
{
protected:
    void SetUp() override
    {
        copyTotemContent(PresentationTest::getCatalogueRootFolder());
        registerSettingsDocumentLoaders();
        ClientGLWorld::SetUp();
    }

    // One frame of the client world around the totem and Pim: the models' layer, then the eye layer.
    GLTest::RgbImage frame(float dt)
    {
        // The animation clock the blends between dances run on, as the game's frame advances it.
        EXPECT_EQ(Ruviv::PTimeController::advanceGlobalTime(dt), Ruviv::PE_RESULT_NO_ERROR);
        advance(dt, Vector2(3.5f, 0.0f), 24.0f, false);
        return drawLayers({1, DRAW_ORDER_EYES}, ClientTest::kNightBackdrop);
    }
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
        expectGolden(shot.golden, image);
    }
}
