#include "ClientGLSupport.h"

#include "../Presentation/PresentationGLEnvironment.h"

#include "Client/Client.h"
#include "Client/ClientBouncer.h"
#include "Client/ClientCrow.h"
#include "Client/ClientWalker.h"
#include "Client/Eyes.h"
#include "Client/Model.h"

#include "Foundation/Constants.h"
#include "Foundation/Random.h"
#include "Networking/EnemyPackets.h"
#include "Particles/ParticleManager.h"
#include "Presentation/AnimationController.h"

#include "scene/PNode.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr float kFrame = 1.0f / 60.0f;

// The staged enemies, the crow's wing beat, the shaders, the palette, the eyes' sheet and the particle
// textures in the root of the program's catalogue.
void copyEnemies(const std::filesystem::path& root)
{
    ClientTest::copyStagedShaders(root);
    std::vector<std::string> files =
        ClientTest::modelFiles({"enemy", "big_bouncer", "enymormus_01", "spirit", "crawler", "big_slider",
                                "huge_crawler", "crawler_spirit", "crow", "crow_spirit"});
    files.insert(files.end(), {"content/textures/color-base.png", "content/textures/eye_sheet.png",
                               "content/textures/particle.png", "content/textures/particletriangle.png",
                               "content/animations/crow.xml"});
    ClientTest::copyStagedFiles(root, files);
}

BouncerPacket bouncer(uint32_t id, int32_t sizeKind, Vector2 at, Vector2 soul, float size = 0.0f)
{
    BouncerPacket p;
    p.runtimeId = id;
    p.sizeKind = sizeKind;
    p.position = at;
    p.soulPosition = soul;
    p.soulVisible = true;
    p.facing = -1;
    p.size = size;
    return p;
}

CrowPacket crow(uint32_t id, Vector2 at, Vector2 soul)
{
    CrowPacket p;
    p.runtimeId = id;
    p.position = at;
    p.centre = at + Vector2(0.0f, -2.0f);
    p.soulPosition = soul;
    p.soulVisible = true;
    return p;
}

WalkerPacket walker(uint32_t id, Vector2 at, int32_t direction)
{
    WalkerPacket p;
    p.runtimeId = id;
    p.position = at;
    p.centre = at + Vector2(0.0f, -1.5f);
    p.soulPosition = at + Vector2(0.0f, 12.0f);
    p.facing = direction;
    return p;
}

class ClientEnemyGL : public ClientTest::ClientGLWorld
{
protected:
    void SetUp() override
    {
        copyEnemies(PresentationTest::getCatalogueRootFolder());
        // Above y 0 the upper world, below it the mirrored one. The edge itself, where a walker's feet
        // rest, is the upper world's, as a level's floor cells are: they belong to no region, and a
        // cell of no region counts as the upper world.
        level.level = &played.level;
        level.tileKind = [](float, float y) { return y <= 0.0f ? 1 : 0; };
        ClientGLWorld::SetUp();
        seedRandom(75);
    }

    // One frame of the world and its particles, framed around centre, zoom units wide: the enemies'
    // layer, the particles and the eyes. The stencil is cleared to the other world's value, so the souls
    // the split would show there are drawn everywhere.
    GLTest::RgbImage frame(float dt, Vector2 centre, float zoom)
    {
        advance(dt, centre, zoom, true);
        ClientTest::Backdrop backdrop = ClientTest::kNightBackdrop;
        backdrop.stencil = 255;
        return drawLayers({1, DRAW_ORDER_PARTICLES, DRAW_ORDER_EYES}, backdrop);
    }

    // Frames until every enemy's respawn has ended, then the messages once more so the souls show.
    void finishRespawns(const std::vector<const StatePacket*>& messages, Vector2 centre, float zoom)
    {
        for (int i = 0; i < 40; ++i) {
            (void)frame(kFrame, centre, zoom);
        }
        ASSERT_TRUE(Client::getInstance().getParticleManager()->getEmitters().empty());
        for (const StatePacket* m : messages) {
            const_cast<StatePacket*>(m)->apply(kFrame);
        }
    }
};

} // namespace

// The small and the big bouncer and the crow in the upper world, their plum bodies with their eyes
// open, and below the split their glowing souls drawn upside down.
TEST_F(ClientEnemyGL, BouncersAndTheCrowWithTheirSoulsMirrored)
{
    BouncerPacket small = bouncer(1, 0, {-22.0f, -6.0f}, {-22.0f, 6.0f});
    BouncerPacket big = bouncer(2, 1, {-4.0f, -8.0f}, {-4.0f, 8.0f});
    CrowPacket bird = crow(3, {18.0f, -4.0f}, {18.0f, 4.0f});
    const std::vector<const StatePacket*> messages = {&small, &big, &bird};
    for (const StatePacket* m : messages) {
        const_cast<StatePacket*>(m)->apply(kFrame);
    }
    auto* crowView = dynamic_cast<ClientCrow*>(Client::getInstance().findObject(3));
    ASSERT_NE(crowView, nullptr);
    ASSERT_NE(crowView->getModel()->getRootNode(), nullptr);
    ASSERT_NE(crowView->getModel()->getAnimationController(), nullptr);
    EXPECT_FALSE(crowView->getModel()->getAnimationController()->getClips().empty())
        << "the crow's wing beat comes from its own file";
    const Vector2 centre(0.0f, 0.0f);
    finishRespawns(messages, centre, 64.0f);
    for (uint32_t id : {1u, 2u, 3u}) {
        const auto* enemy = dynamic_cast<ClientEnemy*>(Client::getInstance().findObject(id));
        ASSERT_NE(enemy, nullptr);
        EXPECT_TRUE(enemy->isBodyShown());
        EXPECT_TRUE(enemy->isSoulShown());
        // Both models are in the scene again.
        EXPECT_NE(enemy->getModel()->getRootNode()->getParent(), nullptr);
        EXPECT_NE(enemy->getSoulModel()->getRootNode()->getParent(), nullptr);
        EXPECT_LT(enemy->getModel()->getPosition().getY(), 0.0f);
        EXPECT_EQ(enemy->getModel()->isUpright(), 1);
    }
    const GLTest::RgbImage image = frame(kFrame, centre, 64.0f);
    expectGolden("client_enemies_and_souls", image);
}

// The crowned boss bouncer over its soul.
TEST_F(ClientEnemyGL, TheBossBouncerAndItsSoul)
{
    BouncerPacket boss = bouncer(1, 3, {0.0f, -26.0f}, {0.0f, 26.0f}, 1.0f);
    boss.apply(kFrame);
    const Vector2 centre(0.0f, 0.0f);
    finishRespawns({&boss}, centre, 128.0f);
    const GLTest::RgbImage image = frame(kFrame, centre, 128.0f);
    expectGolden("client_boss_bouncer", image);
}

// A crawler that has just turned left, its eyes half way through their slide along its body.
TEST_F(ClientEnemyGL, ACrawlerMidSlide)
{
    WalkerPacket crawler = walker(1, {0.0f, 0.0f}, 1);
    crawler.apply(kFrame);
    const Vector2 centre(0.0f, -3.0f);
    finishRespawns({&crawler}, centre, 20.0f);
    // Eyes open again after the respawn's blink.
    for (int i = 0; i < 30; ++i) {
        (void)frame(kFrame, centre, 20.0f);
    }
    crawler.facing = -1;
    crawler.apply(kFrame);
    GLTest::RgbImage image;
    for (int i = 0; i < 6; ++i) {
        image = frame(kFrame, centre, 20.0f);
    }
    auto* view = dynamic_cast<ClientWalker*>(Client::getInstance().findObject(1));
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->getEyes()->isPanning());
    expectGolden("client_crawler_mid_slide", image);
}

// The huge crawler standing on the split in the upper world, upright on its floor edge, its eyes open on
// its body.
TEST_F(ClientEnemyGL, TheHugeCrawlerStandsUprightOnItsFloorEdge)
{
    WalkerPacket huge = walker(1, {0.0f, 0.0f}, 1);
    huge.sizeKind = 2;
    huge.centre = Vector2(0.0f, -ENEMY_HUGE_CRAWLER_HEIGHT / 2.0f);
    huge.apply(kFrame);
    const Vector2 centre(0.0f, -8.0f);
    finishRespawns({&huge}, centre, 48.0f);
    for (int i = 0; i < 30; ++i) {
        (void)frame(kFrame, centre, 48.0f);
    }
    const GLTest::RgbImage image = frame(kFrame, centre, 48.0f);
    // Every eye pixel (the bright swatch) has the plum body above and below it in its column: the
    // eyes lie on the body, not under its feet.
    const auto at = [&image](uint32_t x, uint32_t y) { return &image.pixels[(size_t(y) * image.width + x) * 3]; };
    const auto isEye = [](const uint8_t* p) { return p[0] > 200 && p[1] > 150; };
    const auto isBody = [](const uint8_t* p) { return p[0] > 100 && p[0] < 150 && p[2] > 100 && p[1] < 100; };
    int eyePixels = 0;
    for (uint32_t y = 0; y < image.height; ++y) {
        for (uint32_t x = 0; x < image.width; ++x) {
            if (!isEye(at(x, y))) {
                continue;
            }
            ++eyePixels;
            bool above = false;
            bool below = false;
            for (uint32_t row = 0; row < image.height; ++row) {
                (row < y ? above : below) |= row != y && isBody(at(x, row));
            }
            EXPECT_TRUE(above && below) << x << ", " << y;
        }
    }
    EXPECT_GT(eyePixels, 4);
    expectGolden("client_huge_crawler", image);
}

// The respawn of a big bouncer with a fixed seed: at frame 5 the first particles show on their ring,
// at frame 20 most of them rush into the body.
TEST_F(ClientEnemyGL, ARespawnGathersIntoTheBody)
{
    BouncerPacket big = bouncer(1, 1, {0.0f, -8.0f}, {0.0f, 8.0f});
    big.apply(kFrame);
    const Vector2 centre(0.0f, -8.0f);
    GLTest::RgbImage image;
    for (int i = 1; i <= 20; ++i) {
        image = frame(kFrame, centre, 48.0f);
        if (i == 5) {
            expectGolden("client_respawn_frame5", image);
        }
    }
    expectGolden("client_respawn_frame20", image);
}
