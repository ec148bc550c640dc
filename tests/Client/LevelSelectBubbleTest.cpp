#include "ClientTestSupport.h"

#include "Application/SoundTestProject.h"

#include "Client/Client.h"
#include "Client/ClientLevelMan.h"
#include "Client/ClientSeams.h"
#include "Client/GravityLeakWobbleEffect.h"
#include "Client/LevelSelectBubble.h"
#include "Client/Model.h"

#include "Play/GameState.h"
#include "Application/InputManager.h"
#include "Application/StateManager.h"
#include "Foundation/Constants.h"
#include "Foundation/DatabaseHolds.h"
#include "Foundation/ForwardingSaveServices.h"
#include "Foundation/Random.h"
#include "Networking/LevelFlowMessages.h"
#include "Networking/ObjectStatePackets.h"
#include "Presentation/Camera.h"
#include "Presentation/Scene.h"
#include "Server/Server.h"

#include "core/PDatabase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace {

using ClientTest::ClientWorld;
using Vectormath::Aos::Vector3;

constexpr float kFrame = 1.0f / 60.0f;
constexpr uint32_t kLevelManId = 21;

// The bubble of level "11", which the level list numbers 1.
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

LevelManPacket levelMan(bool open, bool teleport, Vector2 at = {40.0f, -10.0f})
{
    LevelManPacket p;
    p.runtimeId = kLevelManId;
    p.position = at;
    p.flip = 1;
    p.limboCode = "11";
    p.hasRiders = open;
    p.bothPlayersAboard = teleport;
    return p;
}

ClientLevelMan* findLevelMan()
{
    return dynamic_cast<ClientLevelMan*>(Client::getInstance().findObject(kLevelManId));
}

// One frame of the level man: its state message, then its update.
void frame(bool open, bool teleport, float dt = kFrame)
{
    levelMan(open, teleport).apply(dt);
    if (ClientLevelMan* man = findLevelMan()) {
        man->update(dt);
    }
}

size_t enteredMessages()
{
    Server::getInstance().update(0.0f);
    size_t count = 0;
    for (const NetworkMessage* message : Server::getInstance().getOutgoingMessages(true)) {
        if (const auto* entered = dynamic_cast<const LevelMenBubbleEnteredMessage*>(message)) {
            EXPECT_EQ(entered->levelNumber, 1);
            EXPECT_EQ(entered->kind, 2);
            ++count;
        }
    }
    return count;
}

// A client world with the in-game state registered, the level list of "11" and the server's
// messages cleared around each test.
class BubbleWorld : public ClientWorld
{
protected:
    void SetUp() override
    {
        ClientWorld::SetUp();
        StateManager::getInstance().registerState(kGameStateId, &game);
        Server::getInstance().clearOutgoingMessages();
        InputManager::getInstance().releaseControl();
    }
    void TearDown() override
    {
        ClientWorld::TearDown();
        StateManager::getInstance().registerState(kGameStateId, nullptr);
        Server::getInstance().clear();
        InputManager::getInstance().releaseControl();
    }

    Camera& camera() { return *Client::getInstance().getCamera(); }

    CodedLevels levels;
    GameState game{{}};
};

} // namespace

// The first update turns the spin's acceleration round at once and draws the next change 10 to 30 s
// away; the stretch multiplies the scale the model has when the update runs, never an earlier frame's.
TEST(GravityLeakWobbleEffect, StretchesTheCurrentScaleAndTurnsEveryTenToThirtySeconds)
{
    seedRandom(7);
    Model model(nullptr, nullptr);
    GravityLeakWobbleEffect effect(&model);
    EXPECT_FLOAT_EQ(effect.getRotation(), std::numbers::pi_v<float> / 2.0f);
    EXPECT_FLOAT_EQ(effect.getRotationAcceleration(), GRAVITY_LEAKS_ROTATION_ACCELERATION);

    const struct
    {
        Vector3 scale;
    } cases[] = {{Vector3(2.0f, 3.0f, 4.0f)}, {Vector3(2.0f, 3.0f, 4.0f)}, {Vector3(1.0f, 1.0f, 1.0f)}};
    bool first = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "scale x " << c.scale.getX());
        model.setScale(c.scale);
        const float phaseX = effect.getPhaseX();
        const float phaseY = effect.getPhaseY();
        effect.update(kFrame);
        EXPECT_FLOAT_EQ(model.getScale().getX(),
                        c.scale.getX() * (1.0f + std::sin(phaseX) * GRAVITY_LEAKS_WOBBLE_AMPLITUDE_X));
        EXPECT_FLOAT_EQ(model.getScale().getY(), c.scale.getY());
        EXPECT_FLOAT_EQ(model.getScale().getZ(),
                        c.scale.getZ() * (1.0f + std::sin(phaseY) * GRAVITY_LEAKS_WOBBLE_AMPLITUDE_Y));
        EXPECT_FLOAT_EQ(model.getRotation().getZ(), effect.getRotation());
        if (first) {
            EXPECT_FLOAT_EQ(effect.getRotationAcceleration(), -GRAVITY_LEAKS_ROTATION_ACCELERATION);
            EXPECT_LT(effect.getRotationSpeed(), 0.0f) << "every bubble starts turning the same way";
            first = false;
        }
    }

    // Over a long run every drawn timer lies within 10 to 30 s, each change flips the acceleration,
    // the speed stays within -1 to 1 and the angles within [0, 2 pi).
    int32_t flips = 0;
    float acceleration = effect.getRotationAcceleration();
    for (int i = 0; i < 60 * 600; ++i) {
        effect.update(kFrame);
        if (effect.getRotationAcceleration() != acceleration) {
            ++flips;
            acceleration = effect.getRotationAcceleration();
            EXPECT_GE(effect.getDirectionTimer(), 10.0f);
            EXPECT_LE(effect.getDirectionTimer(), 30.0f);
        }
        ASSERT_LE(std::fabs(effect.getRotationSpeed()), 1.0f);
        ASSERT_GE(effect.getRotation(), 0.0f);
        ASSERT_LT(effect.getRotation(), 2.0f * std::numbers::pi_v<float>);
        ASSERT_GE(effect.getPhaseX(), 0.0f);
        ASSERT_LT(effect.getPhaseX(), 2.0f * std::numbers::pi_v<float>);
    }
    EXPECT_GE(flips, 600 / 30);
    EXPECT_LE(flips, 600 / 10 + 1);
}

// The client world registers the maker: models get an effect, other targets none.
TEST_F(ClientWorld, BubblesOfClientModelsGetTheWobbleEffect)
{
    Model model(nullptr, nullptr);
    std::unique_ptr<WobbleEffect> effect(makeWobbleEffect(model));
    EXPECT_NE(dynamic_cast<GravityLeakWobbleEffect*>(effect.get()), nullptr);
}

// Growth runs over LIMBO_BUBBLE_GROW_TIME each way and turns round from where it is; the level's
// layer is hidden while the bubble is gone and shown at any growth above 0.
TEST_F(ClientWorld, ABubbleGrowsShrinksAndShowsItsLevelsLayer)
{
    LevelSelectBubble bubble(Vector2(10.0f, -5.0f), 1, 3);
    EXPECT_EQ(bubble.getLayer(), DRAW_ORDER_DECORATION_BUBBLE_START + 3);
    const uint32_t layer = Client::getInstance().getTopScene()->getDatabaseHandle(bubble.getLayer());
    const auto layerHidden = [&] {
        Client::getInstance().update(0.0f);
        return Client::getInstance().isDatabaseHidden(layer);
    };

    bubble.update(kFrame);
    EXPECT_TRUE(bubble.isFullyClosed());
    EXPECT_TRUE(layerHidden());

    const struct
    {
        bool open;
        float seconds;
        float growth;
    } steps[] = {
        {true, 0.3f, 0.5f}, {false, 0.1f, 1.0f / 3.0f}, {true, 0.2f, 2.0f / 3.0f},
        {true, 1.0f, 1.0f}, {false, 0.61f, 0.0f},
    };
    float previous = bubble.getGrowth();
    for (const auto& step : steps) {
        SCOPED_TRACE(testing::Message() << (step.open ? "open " : "close ") << step.seconds << " s");
        if (step.open) {
            bubble.open();
        } else {
            bubble.close();
        }
        const int frames = int(std::lround(step.seconds / 0.01f));
        for (int i = 0; i < frames; ++i) {
            bubble.update(0.01f);
            EXPECT_LE(std::fabs(bubble.getGrowth() - previous), 0.01f / LIMBO_BUBBLE_GROW_TIME + 1e-5f)
                << "the growth never jumps";
            previous = bubble.getGrowth();
            EXPECT_EQ(layerHidden(), bubble.getGrowth() == 0.0f);
        }
        EXPECT_NEAR(bubble.getGrowth(), step.growth, 1e-4f);
    }
    EXPECT_TRUE(bubble.isFullyClosed());
}

// The bubble eases to its full size and rises into place from below its centre in the upright world,
// from above it in the mirrored one.
TEST_F(ClientWorld, ABubbleRisesIntoPlaceOnItsSide)
{
    for (const int32_t side : {1, 0}) {
        SCOPED_TRACE(testing::Message() << "side " << side);
        LevelSelectBubble bubble(Vector2(0.0f, 100.0f), side, 1);
        bubble.open();
        bubble.update(0.3f);
        const float offset = bubble.getModel()->getPosition().getY() - 100.0f;
        EXPECT_GT(std::fabs(offset), 1.0f);
        EXPECT_EQ(offset > 0.0f, side == 1) << "y grows downwards";
        bubble.update(0.3f);
        EXPECT_FLOAT_EQ(bubble.getModel()->getPosition().getY(), 100.0f);
        EXPECT_FLOAT_EQ(bubble.getModel()->getScale().getY(), LIMBO_BUBBLE_MAX_SIZE);
    }
}

// A full bubble starts the take-over as the teleport flag comes; a growing one waits until it is full.
TEST_F(BubbleWorld, TheTakeOverWaitsForAFullBubble)
{
    for (const int openFrames : {10, 30, 40, 60}) {
        SCOPED_TRACE(testing::Message() << openFrames << " frames open");
        Client::getInstance().clearObjects();
        frame(true, false);
        ClientLevelMan* man = findLevelMan();
        ASSERT_NE(man, nullptr);
        ASSERT_NE(man->getBubble(), nullptr);
        for (int i = 1; i < openFrames; ++i) {
            frame(true, false);
        }
        int waited = 0;
        bool fullBefore = man->getBubble()->isFullyOpen();
        while (!man->isTeleporting() && waited < 60) {
            EXPECT_FALSE(camera().isFrozen());
            fullBefore = man->getBubble()->isFullyOpen();
            frame(true, true);
            ++waited;
        }
        ASSERT_TRUE(man->isTeleporting());
        EXPECT_TRUE(fullBefore) << "the take-over begins in the first frame that finds the bubble full";
        EXPECT_EQ(waited == 1, openFrames >= 40);
        EXPECT_TRUE(camera().isFrozen());
        EXPECT_TRUE(game.isBubbleTeleporting());
        frame(false, false);
        EXPECT_FALSE(man->isTeleporting());
        EXPECT_FALSE(camera().isFrozen());
        EXPECT_FALSE(game.isBubbleTeleporting());
    }
}

// From its saved place and zoom the camera glides, eased in and out, to 8 units above the bubble at
// CAMERA_TELEPORT_ZOOM: halfway after 0.8 s, there after 1.6 s, and it stays, frozen throughout. Once
// the bubble has shrunk away the authority sends the bubble-entered message once; a guest never.
TEST_F(BubbleWorld, TheCameraGlidesIntoTheBubbleAndTheLevelIsEnteredOnce)
{
    for (const bool authority : {true, false}) {
        SCOPED_TRACE(authority ? "authority" : "guest");
        TestNetworkRole role(authority ? 0 : 1, !authority);
        Client::getInstance().clearObjects();
        Server::getInstance().clearOutgoingMessages();
        InputManager::getInstance().releaseControl();
        for (int i = 0; i < 40; ++i) {
            frame(true, false, 0.02f);
        }
        const Vector2 saved(-30.0f, 20.0f);
        camera().setPosition(saved);
        camera().setZoom(120.0f);
        const Vector2 goal(40.0f, -10.0f - CAMERA_TELEPORT_Y_OFFSET);

        const struct
        {
            float at;
            float share;
        } checks[] = {{0.8f, 0.5f}, {1.6f, 1.0f}, {2.4f, 1.0f}};
        float elapsed = 0.0f;
        for (const auto& check : checks) {
            while (elapsed < check.at - 1e-4f) {
                frame(true, true, 0.02f);
                elapsed += 0.02f;
                ASSERT_TRUE(camera().isFrozen());
            }
            SCOPED_TRACE(testing::Message() << check.at << " s");
            EXPECT_NEAR(camera().getPosition().x, saved.x + (goal.x - saved.x) * check.share, 0.05f);
            EXPECT_NEAR(camera().getPosition().y, saved.y + (goal.y - saved.y) * check.share, 0.05f);
            EXPECT_NEAR(camera().getZoom(), 120.0f + (CAMERA_TELEPORT_ZOOM - 120.0f) * check.share, 0.05f);
        }
        ClientLevelMan* man = findLevelMan();
        ASSERT_NE(man, nullptr);
        EXPECT_TRUE(man->getBubble()->isFullyClosed());
        EXPECT_EQ(man->isEntered(), authority);
        EXPECT_EQ(InputManager::getInstance().isInputBlocked(), authority);
        EXPECT_EQ(enteredMessages(), authority ? 1u : 0u);
    }
}

// A level change that takes the level man away in the middle of the take-over gives the camera back
// and tells the in-game state the take-over ended.
TEST_F(BubbleWorld, ALevelManGoneDuringTheTakeOverReleasesTheCamera)
{
    for (int i = 0; i < 40; ++i) {
        frame(true, false, 0.02f);
    }
    frame(true, true);
    ASSERT_TRUE(camera().isFrozen());
    ASSERT_TRUE(game.isBubbleTeleporting());
    EXPECT_EQ(game.getTeleportLevelNumber(), 1);
    Client::getInstance().destroyObject(kLevelManId);
    EXPECT_FALSE(camera().isFrozen());
    EXPECT_FALSE(game.isBubbleTeleporting());
}

namespace {

// A client world over the sound test project, whose "level_reveal" plays its own sample.
class BubbleSound : public SoundTestProject
{
protected:
    void SetUp() override
    {
        SoundTestProject::SetUp();
        makeManager();
        setLevelServices(&level);
        registerClientSeams();
        ASSERT_NO_FATAL_FAILURE(ClientTest::createLayers("bubbleSound", databases));
        Client::getInstance().init(databases, 1, nullptr);
    }
    void TearDown() override
    {
        Client::getInstance().clearObjects();
        Client::getInstance().shutdown();
        for (uint32_t id : databases) {
            releaseDatabase(id);
        }
        setLevelServices(nullptr);
        SoundTestProject::TearDown();
    }

    ClientTest::FakeLevel level;
    TestNetworkRole network{0, false};
    std::vector<uint32_t> databases;
};

} // namespace

// Opening an open bubble does not start the reveal again; closing stops it and the next opening plays
// it anew.
TEST_F(BubbleSound, TheRevealPlaysOncePerOpening)
{
    LevelSelectBubble bubble(Vector2(0.0f, 0.0f), 1, 1);
    EXPECT_EQ(bubble.getRevealSound(), nullptr);
    bubble.open();
    ASSERT_NE(bubble.getRevealSound(), nullptr);
    const FMODEvent* first = bubble.getRevealSound();
    bubble.open();
    EXPECT_EQ(bubble.getRevealSound(), first);
    frame();
    EXPECT_EQ(playingSamples()["level_reveal.wav"], 1);
    bubble.close();
    EXPECT_EQ(bubble.getRevealSound(), nullptr);
    EXPECT_TRUE(runFramesUntil([&] { return playingSamples()["level_reveal.wav"] == 0; }));
    bubble.open();
    EXPECT_NE(bubble.getRevealSound(), nullptr);
    frame();
    EXPECT_EQ(playingSamples()["level_reveal.wav"], 1);
}
