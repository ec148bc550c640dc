/*
 * Checks how a walker gets its body from its size class, reacts to contacts, dies and reports its
 * facing. WalkerScene builds the ground, the script and one walker, and the tests then call the
 * walker's contact, dying and packet methods directly, running world frames only where time has to
 * pass. DeathEffects stands in for the client world to catch the effect shown at the start of
 * dying, while the death packet is read from the server's sent messages.
 */
#include "Server/ServerWalker.h"

#include "EnemyTestSupport.h"
#include "ScriptTestObjects.h"

#include "Foundation/Constants.h"
#include "Networking/EnemyPackets.h"
#include "Networking/ObjectEventPackets.h"
#include "Server/PhysicsBox.h"
#include "Server/Script.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// A 64 × 40 level with ground on row 30 and a walker of the size class dropped on it from y 20.
struct WalkerScene
{
    explicit WalkerScene(int32_t sizeClass = 0, const std::string& script = "walkerwalks")
        : grid(64, 40), record(enemyRecord(2, Vector2(30.0f, 20.0f), script, sizeClass))
    {
        grid.fillKind(0, 30, 64, 31, 1);
        // The script has two actions, so getCurrentIndex gives 0 while the walker is on its move
        // and 1 once it has gone on to the wait.
        provideScript(script, "movement\nmove, 20, 4\nwait, 10\n");
        walker = joinWorld(std::make_unique<ServerWalker>(grid.level(), record.get(), -1));
    }

    // Members are built in this order and destroyed in reverse, so the world exists before the
    // grid and outlives it.
    ServerWorld world;
    GridLevel grid;
    std::unique_ptr<EnemyData> record;
    ServerWalker* walker;
};

struct SizeCase
{
    int32_t sizeClass;
    Vector2 size;
    float mass;
    int32_t sizeKind;
};

TEST(ServerWalker, TheSizeClassChoosesTheBodyAndTheWalkerStandsOnTheGroundBelow)
{
    // Class 3 is outside the three known sizes and gets the body of class 0. No frame is run, so
    // the walker is already on the ground when it joins: a class 0 body, 3.7 high, ends with its
    // bottom at row 30 although its record says y 20.
    const SizeCase cases[] = {
        {0, {5.6f, 3.7f}, 0.75f, 0},
        {1, {11.2f, 6.0f}, 2.0f, 1},
        {2, {27.5f, 13.7f}, 5.0f, 2},
        {3, {5.6f, 3.7f}, 0.75f, 0},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.sizeClass);
        WalkerScene scene(c.sizeClass);
        const PhysicsBox& box = *scene.walker->getBox();
        EXPECT_EQ(box.getSize(), c.size);
        EXPECT_FLOAT_EQ(box.getMass(), c.mass);
        EXPECT_EQ(scene.walker->getSizeKind(), c.sizeKind);
        EXPECT_NEAR(box.getBottom(), 30.0f, 0.01f);
        EXPECT_EQ(scene.walker->getSoulAnchor(), Vector2(30.0f, box.getBottom()));
    }
}

struct PushCase
{
    const char* name;
    float velocityX;
    // This walker's half of the separating move on axis 0.
    float halfDepth;
    bool overlapOnly;
    // A moving walker has no mass from onContact to onContactEnd, even when only touched; a
    // standing one keeps its 0.75.
    float massInContact;
    int32_t actionAfter;
};

TEST(ServerWalker, APushAgainstItsWalkTurnsItToItsNextStep)
{
    // The step ends when the push does not point the way the walker moves: 3.0 with -0.5 goes on
    // to action 1, 3.0 with 0.5 stays on 0. Standing still counts as pushed against, while an
    // overlap without separation leaves the script alone.
    const PushCase cases[] = {
        {"walking right, pushed left", 3.0f, -0.5f, false, 0.0f, 1},
        {"walking right, pushed right", 3.0f, 0.5f, false, 0.0f, 0},
        {"walking left, pushed right", -3.0f, 0.5f, false, 0.0f, 1},
        {"walking right, only touched", 3.0f, -0.5f, true, 0.0f, 0},
        {"standing still", 0.0f, -0.5f, false, 0.75f, 1},
    };
    for (const PushCase& c : cases) {
        SCOPED_TRACE(c.name);
        WalkerScene scene;
        auto* player = joinWorld(std::make_unique<TestPlayer>(scene.grid.level(), Vector2(20.0f, 29.0f), 0));
        scene.walker->getBox()->setVelocity(0, c.velocityX);
        scene.walker->onContact(player, 0, c.halfDepth, c.overlapOnly);
        EXPECT_FLOAT_EQ(scene.walker->getBox()->getMass(), c.massInContact);
        scene.walker->onContactEnd(player, 0, c.halfDepth, c.overlapOnly);
        EXPECT_FLOAT_EQ(scene.walker->getBox()->getMass(), 0.75f);
        EXPECT_EQ(scene.walker->getScript().getCurrentIndex(), c.actionAfter);
    }
}

// The client world's object-death effects, recorded.
class DeathEffects final : public CameraAt
{
public:
    // Placed at x 30, where WalkerScene puts its walker.
    DeathEffects() : CameraAt(30.0f) {}
    void createObjectDeath(const Vector2& position, int32_t sizeKind, bool crawler) override
    {
        effects.push_back({position, sizeKind, crawler});
    }
    struct Effect
    {
        Vector2 position;
        int32_t sizeKind;
        bool crawler;
    };
    std::vector<Effect> effects;
};

TEST(ServerWalker, APoppedHugeCrawlerDiesWhenItsAnimationEndsAndShowsNoSecondEffect)
{
    WalkerScene scene(2);
    DeathEffects client;
    // The message arrived 0.2 seconds old.
    scene.walker->startDying(ENEMY_DEATH_ANIMATION_TIME - 0.2f);
    ASSERT_EQ(client.effects.size(), 1u);
    EXPECT_EQ(client.effects[0].position, scene.walker->getSoulPosition());
    EXPECT_EQ(client.effects[0].sizeKind, 2);
    EXPECT_TRUE(client.effects[0].crawler);
    const Vector2 standing = scene.walker->getBox()->getPosition();
    for (int i = 0; i < 3; ++i) {
        scene.world.frame(0.25f);
        // A later pop changes nothing.
        scene.walker->startDying(ENEMY_DEATH_ANIMATION_TIME);
    }
    // Dying started with 1.0 second left, and three frames of 0.25 leave 0.25. Had a later
    // startDying restarted the timer, more would remain here.
    EXPECT_FALSE(scene.walker->isKilled());
    EXPECT_EQ(client.effects.size(), 1u);
    EXPECT_NEAR(scene.walker->getDyingTimer(), 0.25f, 1e-5f);
    EXPECT_EQ(scene.walker->getBox()->getPosition(), standing);
    EXPECT_FALSE(scene.walker->isSoulVisible());
    // The next frame uses up the timer and removes the walker, so its pointer must not be used
    // after that.
    const int32_t id = scene.walker->getRuntimeId();
    scene.world.frame(0.25f);
    EXPECT_EQ(Server::getInstance().findObject(id), nullptr);
    const auto deaths = sentMessages<EnemyDeathPacket>();
    ASSERT_EQ(deaths.size(), 1u);
    EXPECT_TRUE(deaths[0]->walker);
    EXPECT_TRUE(deaths[0]->releaseDiamonds);
    // The effect was already shown when dying began, so the packet tells clients not to show it
    // again.
    EXPECT_FALSE(deaths[0]->showDeathEffect);
    EXPECT_EQ(deaths[0]->sizeKind, 2);
}

struct FacingCase
{
    float velocityX;
    float maxSpeed;
    int32_t facing;
};

TEST(ServerWalker, ItFacesOnlyWhenWalkingWithinATenthOfItsTopSpeed)
{
    // At a top speed of 4, 3.85 is 0.15 short and gives 0, while 3.95 is 0.05 short and gives 1.
    // The pair 0.05 of 0.1 is also within a tenth, yet gives 0: being near the top speed is not
    // enough when the walker hardly moves.
    const FacingCase cases[] = {
        {0.0f, 4.0f, 0}, {3.85f, 4.0f, 0}, {3.95f, 4.0f, 1}, {-3.95f, 4.0f, -1}, {0.05f, 0.1f, 0}, {4.0f, 4.0f, 1},
    };
    for (const FacingCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.velocityX << " of " << c.maxSpeed);
        WalkerScene scene;
        scene.walker->getBox()->setMaxSpeedX(c.maxSpeed);
        scene.walker->getBox()->setVelocity(0, c.velocityX);
        auto state = scene.walker->makeStatePacket();
        EXPECT_EQ(static_cast<WalkerPacket&>(*state).facing, c.facing);
    }
}

} // namespace
