#include "ClientGLSupport.h"

#include "../Presentation/PresentationGLEnvironment.h"

#include "Client/Client.h"
#include "Client/ClientTrink.h"

#include "Networking/ObjectStatePackets.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// The staged trink, Pim, the shaders, the light and the palette in the root of the program's catalogue.
void copyTrinkContent(const std::filesystem::path& root)
{
    ClientTest::copyStagedShaders(root);
    std::vector<std::string> files = ClientTest::modelFiles({"flowpowerup", "pim", "pim_animations_2"});
    files.insert(files.end(), {"content/textures/gradient.png", "content/textures/color-base.png",
                               "content/textures/eye_sheet.png", "content/animations/pim.xml"});
    ClientTest::copyStagedFiles(root, files);
}

class ClientTrinkGL : public ClientTest::ClientGLWorld
{
protected:
    void SetUp() override
    {
        copyTrinkContent(PresentationTest::getCatalogueRootFolder());
        ClientGLWorld::SetUp();
    }
};

} // namespace

// The trink spins the faster the nearer Pim stands: after the same second it has turned a little with
// Pim 100 units away, about half a turn at 33 and more than a full turn and a half at 3.
TEST_F(ClientTrinkGL, ATrinkTurnsFasterWithPimNearer)
{
    const struct
    {
        const char* golden;
        float distance;
    } shots[] = {{"client_trink_far", 100.0f}, {"client_trink_middle", 33.0f}, {"client_trink_near", 3.0f}};
    uint32_t id = 60;
    for (const auto& shot : shots) {
        SCOPED_TRACE(shot.golden);
        TrinkPacket trink;
        trink.runtimeId = ++id;
        trink.position = Vector2(0.0f, 0.0f);
        trink.apply(0.0f);
        // Pim gets an id of his own each time: a destroyed id makes no object again.
        ClientTest::tukPacket(id + 100, 0, {shot.distance, 2.0f}).apply(0.0f);
        auto* view = dynamic_cast<ClientTrink*>(Client::getInstance().findObject(id));
        ASSERT_NE(view, nullptr);
        for (int i = 0; i < 12; ++i) {
            trink.apply(1.0f / 12.0f);
            advance(1.0f / 12.0f, Vector2(0.0f, 0.0f), 16.0f, false);
        }
        expectGolden(shot.golden, drawLayers({1}, ClientTest::kDuskBackdrop));
        Client::getInstance().destroyObject(id);
        Client::getInstance().destroyObject(id + 100);
    }
}
