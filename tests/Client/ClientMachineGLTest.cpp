#include "ClientGLSupport.h"

#include "../Presentation/PresentationGLEnvironment.h"

#include "Client/Client.h"
#include "Client/ClientMachine.h"
#include "Client/ClientValve.h"
#include "Client/Model.h"

#include "Foundation/Constants.h"
#include "Foundation/Random.h"
#include "Networking/MachinePartPackets.h"
#include "Presentation/AnimationController.h"
#include "Presentation/AnimationData.h"

#include "animation/PTimeController.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr float kFrame = 1.0f / 60.0f;

// The staged machine kit with its animation descriptions, the shaders, the palette, its gradient and
// the particle texture in the root of the program's catalogue.
void copyMachineContent(const std::filesystem::path& root)
{
    ClientTest::copyStagedShaders(root);
    const std::vector<const char*> kit = {"machine_base",   "machine_pipe_straight", "machine_pipe_elbow",
                                          "machine_boiler", "machine_gear_housing",  "machine_chimney",
                                          "valve"};
    std::vector<std::string> files;
    for (const char* name : kit) {
        files.push_back(std::string("content/models/") + name + ".ruvv");
        files.push_back(std::string("content/animations/") + name + ".xml");
    }
    files.insert(files.end(), {"content/textures/color-base.png", "content/textures/gradient.png",
                               "content/textures/particle.png"});
    ClientTest::copyStagedFiles(root, files);
}

MachinePacket machinePacket(uint32_t id, const char* model, Vector2 at)
{
    MachinePacket p;
    p.runtimeId = id;
    p.modelName = std::string(model) + ".ruvv";
    p.cellCentre = at;
    p.cellSize = Vector2(2.0f, 2.0f);
    return p;
}

// The machine parts in the upper world over a night sky, the floor at y 8.
class ClientMachineGL : public ClientTest::ClientGLWorld
{
protected:
    void SetUp() override
    {
        copyMachineContent(PresentationTest::getCatalogueRootFolder());
        level.level = &played.level;
        level.tileKind = [](float, float) { return 1; };
        ClientGLWorld::SetUp();
        seedRandom(86);
    }

    GLTest::RgbImage frame(float dt)
    {
        EXPECT_EQ(Ruviv::PTimeController::advanceGlobalTime(dt), Ruviv::PE_RESULT_NO_ERROR);
        advance(dt, centre, zoom, true);
        return drawLayers({1, DRAW_ORDER_PARTICLES}, ClientTest::kNightBackdrop);
    }

    // Frames of kFrame until the time has passed; the last one drawn.
    GLTest::RgbImage run(float seconds)
    {
        GLTest::RgbImage image;
        for (int frames = int(seconds / kFrame + 0.5f); frames > 0; --frames) {
            image = frame(kFrame);
        }
        return image;
    }

    // What the frames show: the centre (y down) and the width in units.
    Vector2 centre{0.0f, 4.0f};
    float zoom = 7.5f;
};

} // namespace

// A tower of four parts builds itself from the floor up: the base grows and shakes alone at first, and
// each part above waits until the one below it stands.
TEST_F(ClientMachineGL, AFourPartMachineBuildsBottomFirst)
{
    const char* parts[] = {"machine_base", "machine_gear_housing", "machine_pipe_straight",
                           "machine_chimney"};
    std::vector<ClientMachine*> views;
    for (uint32_t i = 0; i < 4; ++i) {
        machinePacket(i + 1, parts[i], Vector2(0.0f, 7.0f - 2.0f * float(i))).apply(0.0f);
        views.push_back(dynamic_cast<ClientMachine*>(Client::getInstance().findObject(i + 1)));
        ASSERT_NE(views.back(), nullptr);
        ASSERT_NE(views.back()->getModel()->getRootNode(), nullptr) << parts[i];
        ASSERT_NE(views.back()->getModel()->getAnimationController(), nullptr) << parts[i];
    }
    const struct
    {
        float until;
        const char* golden;
        int built;
    } shots[] = {{0.05f, "client_machine_build_005", 0},
                 {0.1f, "client_machine_build_010", 0},
                 {0.2f, "client_machine_build_020", 1}};
    float elapsed = 0.0f;
    for (const auto& shot : shots) {
        SCOPED_TRACE(shot.golden);
        const GLTest::RgbImage image = run(shot.until - elapsed);
        elapsed = shot.until;
        int built = 0;
        for (const ClientMachine* view : views) {
            built += view->isConstructed() ? 1 : 0;
        }
        EXPECT_EQ(built, shot.built);
        EXPECT_GT(views[size_t(built)]->getConstructionProgress(), 0.0f);
        if (built < 3) {
            EXPECT_EQ(views[size_t(built) + 1]->getConstructionProgress(), 0.0f);
        }
        expectGolden(shot.golden, image);
    }
}

// A built chimney smokes while its valves are held: a swaying column of thinning puffs from its cap.
TEST_F(ClientMachineGL, ASmokingMachine)
{
    centre = Vector2(-1.0f, 3.5f);
    MachinePacket chimney = machinePacket(1, "machine_chimney", Vector2(0.0f, 7.0f));
    chimney.smokeEnabled = 1;
    chimney.smokeParticleAmount = 80;
    chimney.smokeOffset = Vector2(0.0f, -1.0f);
    chimney.smokeSpawnRange = 0.3f;
    chimney.apply(0.0f);
    machinePacket(2, "machine_boiler", Vector2(-2.0f, 7.0f)).apply(0.0f);
    (void)run(0.4f);
    auto* view = dynamic_cast<ClientMachine*>(Client::getInstance().findObject(1));
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->isConstructed());
    chimney.groupValveFullyPressed = 1;
    chimney.apply(kFrame);
    ASSERT_NE(view->getSmokeEmitter(), nullptr);
    expectGolden("client_machine_smoking", run(4.0f));
}

// The valve stands with its lever up, snaps down when pressed and back up when released.
TEST_F(ClientMachineGL, AValveUpAndDown)
{
    centre = Vector2(0.0f, 6.5f);
    zoom = 3.5f;
    ValvePacket valve;
    valve.runtimeId = 1;
    valve.modelName = "valve.ruvv";
    valve.cellCentre = Vector2(0.0f, 7.0f);
    valve.cellSize = Vector2(2.0f, 2.0f);
    // Made pressed: it starts "Up", then the creator's message turns it "Down".
    valve.pressed = true;
    valve.apply(0.0f);
    auto* view = dynamic_cast<ClientValve*>(Client::getInstance().findObject(1));
    ASSERT_NE(view, nullptr);
    const AnimationController* controller = view->getModel()->getAnimationController();
    ASSERT_NE(controller, nullptr);
    ASSERT_NE(controller->getCurrentSection(), nullptr);
    EXPECT_EQ(controller->getCurrentSection()->start, 11.0f);
    const struct
    {
        bool pressed;
        float sectionStart;
        const char* golden;
    } shots[] = {{false, 0.0f, "client_valve_up"}, {true, 11.0f, "client_valve_down"}};
    for (const auto& shot : shots) {
        SCOPED_TRACE(shot.golden);
        valve.pressed = shot.pressed;
        GLTest::RgbImage image;
        for (int i = 0; i < 20; ++i) {
            valve.apply(kFrame);
            image = frame(kFrame);
        }
        EXPECT_EQ(controller->getCurrentSection()->start, shot.sectionStart);
        expectGolden(shot.golden, image);
    }
}
