#include "ClientGLSupport.h"

#include "../Presentation/PresentationGLEnvironment.h"

#include "Client/Client.h"
#include "Client/ClientDiamonds.h"
#include "Client/ClientInhabitant.h"
#include "Client/Model.h"

#include "Foundation/Constants.h"
#include "Foundation/Random.h"
#include "Networking/ObjectStatePackets.h"
#include "Particles/ParticleFactory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr float kFrame = 1.0f / 60.0f;

// The staged gems, the spirit, the shaders, the palette, its gradient, the eyes' sheet and the particle
// texture in the root of the program's catalogue.
void copyContent(const std::filesystem::path& root)
{
    ClientTest::copyStagedShaders(root);
    std::vector<std::string> files =
        ClientTest::modelFiles({"diamond", "crystal_core", "diamondrain", "spirit"});
    files.insert(files.end(), {"content/textures/color-base.png", "content/textures/gradient.png",
                               "content/textures/eye_sheet.png", "content/textures/particle.png"});
    ClientTest::copyStagedFiles(root, files);
}

// A started client world over the game's layers in a real OpenGL window, the upper world above y 0 and
// the mirrored one below it.
class ClientSmallObjectsGL : public ClientTest::ClientGLWorld
{
protected:
    void SetUp() override
    {
        copyContent(PresentationTest::getCatalogueRootFolder());
        level.level = &played.level;
        level.tileKind = [](float, float y) { return y < 0.0f ? 1 : 0; };
        ClientGLWorld::SetUp();
        seedRandom(78);
    }

    // One frame of the world and its particles, framed around centre, zoom units wide, every layer in
    // draw order over a night backdrop.
    GLTest::RgbImage frame(float dt, Vector2 centre, float zoom)
    {
        advance(dt, centre, zoom, true);
        return drawEveryLayer(ClientTest::kNightBackdrop);
    }
};

DiamondPacket diamond(uint32_t id, Vector2 at, float rotationSpeed)
{
    DiamondPacket p;
    p.runtimeId = id;
    p.position = at;
    p.scale = 1.0f;
    p.rotationSpeed = rotationSpeed;
    return p;
}

InhabitantPacket inhabitant(uint32_t id, float size, Vector2 at, Vector2 target)
{
    InhabitantPacket p;
    p.runtimeId = id;
    p.size = size;
    p.position = at;
    p.facing = 1;
    p.hasFocus = true;
    p.focusPosition = target;
    return p;
}

} // namespace

// Three rows in the upper world: diamonds turned by 0, 0.75 and 1.5 radians, crystal cores and rain
// diamonds after half a second of their seeded spins, every gem in the ice blue and near white.
TEST_F(ClientSmallObjectsGL, GemsAtThreeAngles)
{
    const float columns[] = {-4.5f, 0.0f, 4.5f};
    const float spins[] = {0.0f, 1.5f, 3.0f};
    std::vector<DiamondPacket> diamonds;
    for (uint32_t i = 0; i < 3; ++i) {
        diamonds.push_back(diamond(1 + i, {columns[i], -11.5f}, spins[i]));
        diamonds.back().apply(kFrame);
        DiamondCorePacket core;
        core.runtimeId = 4 + i;
        core.position = Vector2(columns[i], -7.0f);
        core.apply(kFrame);
        DiamondRainPacket rain;
        rain.runtimeId = 7 + i;
        rain.position = Vector2(columns[i], -2.5f);
        rain.apply(kFrame);
    }
    const Vector2 centre(0.0f, -7.0f);
    for (int i = 0; i < 30; ++i) {
        (void)frame(kFrame, centre, 14.0f);
    }
    // A diamond turns only when a message arrives.
    for (DiamondPacket& d : diamonds) {
        d.apply(kFrame);
    }
    for (uint32_t i = 0; i < 3; ++i) {
        const auto* view = dynamic_cast<ClientDiamond*>(Client::getInstance().findObject(1 + i));
        ASSERT_NE(view, nullptr);
        EXPECT_NEAR(view->getModel()->getRotation().getZ(), spins[i] * 0.5f, 1e-3f);
    }
    expectGolden("client_gems_three_angles", frame(kFrame, centre, 14.0f));
}

// Inhabitants of sizes 0.8, 1.0 and 1.8 in the soft mint, brighter the bigger, looking at a target
// between them, and a fourth one unfocused whose eyes trail behind its body.
TEST_F(ClientSmallObjectsGL, InhabitantsLookAtATargetAndOneIsUnfocused)
{
    const Vector2 target(0.0f, -12.0f);
    std::vector<InhabitantPacket> messages = {
        inhabitant(1, 0.8f, {-5.0f, -9.0f}, target),
        inhabitant(2, 1.0f, {5.0f, -9.0f}, target),
        inhabitant(3, 1.8f, {-4.0f, -3.0f}, target),
        inhabitant(4, 1.0f, {4.0f, -3.0f}, target),
    };
    messages[3].unfocused = true;
    messages[3].hasFocus = false;
    const Vector2 centre(0.0f, -6.0f);
    GLTest::RgbImage image;
    for (int i = 0; i < 40; ++i) {
        for (InhabitantPacket& m : messages) {
            m.apply(kFrame);
        }
        image = frame(kFrame, centre, 16.0f);
    }
    for (uint32_t id : {1u, 2u, 3u}) {
        const auto* view = dynamic_cast<ClientInhabitant*>(Client::getInstance().findObject(id));
        ASSERT_NE(view, nullptr);
        EXPECT_FALSE(view->isUnfocused());
    }
    const auto* unfocused = dynamic_cast<ClientInhabitant*>(Client::getInstance().findObject(4));
    ASSERT_NE(unfocused, nullptr);
    EXPECT_TRUE(unfocused->isUnfocused());
    expectGolden("client_inhabitants_looking", image);
}

// A hard landing of the largest force on each side of the split, one above the other, with a fixed
// seed: the droplets leave the floor in mirrored pairs, up in the upper world and down in the mirrored
// one, at frame 3 still close together, at frame 15 spread, slowed and falling back to the split.
TEST_F(ClientSmallObjectsGL, ALandingSplashOnEachSideOfTheSplit)
{
    ParticleFactory* factory = Client::getInstance().getParticleFactory();
    ASSERT_NE(factory, nullptr);
    const float force = PARTICLE_LANDINGSHPLUTTER_LANDING_FORCE_MAX_TRIGGER;
    ASSERT_NE(factory->createLandingShplutter(0.0f, -0.5f, PALETTES_COORDINATE_SPLIT_X,
                                              PALETTES_COORDINATE_SPLIT_Y, force),
              nullptr);
    ASSERT_NE(factory->createLandingShplutter(0.0f, 0.5f, PALETTES_COORDINATE_SPLIT_X,
                                              PALETTES_COORDINATE_SPLIT_Y, force),
              nullptr);
    const Vector2 centre(0.0f, 0.0f);
    GLTest::RgbImage image;
    for (int i = 1; i <= 15; ++i) {
        image = frame(kFrame, centre, 14.0f);
        if (i == 3) {
            expectGolden("client_landing_splash_frame3", image);
        }
    }
    expectGolden("client_landing_splash_frame15", image);
}
