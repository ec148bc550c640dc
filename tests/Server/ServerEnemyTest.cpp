/*
 * Tests what enemies share, using a bare enemy without behaviour of its own: the soul mirrored to
 * the other side of a thin layer, the ways to die, and the diamonds a death releases. Enemies are
 * made from records and put into a world; the tests then call the soul check or kill() directly,
 * or run frames, and read the state and the packets sent. Who leads a player or an enemy is
 * settled while it is constructed, so the network role has to be set before that. Tests that look
 * at removed ids or diamond counts register a game state through InGame.
 */
#include "Server/ServerEnemy.h"

#include "EnemyTestSupport.h"
#include "ScriptTestObjects.h"

#include "Play/GameState.h"
#include "Application/StateManager.h"
#include "Foundation/Constants.h"
#include "Networking/ObjectEventPackets.h"
#include "Networking/StatePacket.h"
#include "Server/EnemyMakers.h"
#include "Server/PhysicsBox.h"
#include "Server/ServerBouncer.h"
#include "Server/ServerCrow.h"
#include "Server/ServerObjectCollection.h"
#include "Server/ServerObjectFactory.h"
#include "Server/ServerWalker.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr float kFrame = 1.0f / 60.0f;

// An enemy of the base alone, a 2 × 2 box.
class TestEnemy : public ServerEnemy
{
public:
    // The mass of 1.5 comes back in the death packet; the size class is taken from the record, so
    // each test chooses it there.
    TestEnemy(Level* level, EnemyData* data)
        : ServerEnemy(level, 1, data, Body{Vector2(2.0f, 2.0f), 1.5f, 0.0f, data->getSizeClass()}, -1)
    {
    }
    std::unique_ptr<StatePacket> makeStatePacket() override
    {
        return std::make_unique<StatePacket>(ObjectType::Bouncer);
    }
};

struct SoulCase
{
    const char* name;
    // Rows from sideRow on lie on the up side (0), the rows above it on the down side.
    int32_t sideRow;
    // Rows filled with split cells in the enemy's column.
    std::vector<int32_t> solidRows;
    // The player's centre y and whether this machine leads it.
    float playerY;
    // Only the machine that leads the player may kill through the soul; the other one still shows
    // it.
    bool playerLedHere;
    float soulY;
    bool visible;
    bool killed;
};

// The enemy's anchor at (10, 10.2) on the down side of a 20 × 40 chunk.
TEST(ServerEnemy, TheSoulMirrorsTheAnchorThroughAOneCellLayerAndKillsFromTheOtherSide)
{
    // With row 12 filled, the anchor at 10.2 and the soul at 15.8 both lie 2.8 from y = 13, the
    // lower edge of the layer. If row 14 is filled too, if the mirror point lies in a filled cell
    // (15.8 is in row 15) or if it is still on the enemy's own side, the soul stays hidden at the
    // anchor. Without a layer it sits visibly on the body and kills only where the other side
    // reaches there.
    const SoulCase cases[] = {
        {"one cell", 13, {12}, 15.8f, true, 15.8f, true, true},
        {"two cells thick", 13, {12, 14}, 15.8f, true, 10.2f, false, false},
        {"mirror point solid", 13, {12, 15}, 15.8f, true, 10.2f, false, false},
        {"mirror point on the own side", 30, {12}, 15.8f, true, 10.2f, false, false},
        {"no layer, other side on the body", 11, {}, 11.1f, true, 10.2f, true, true},
        {"no layer, own side on the body", 30, {}, 10.5f, true, 10.2f, true, false},
        {"one cell, player led by the peer", 13, {12}, 15.8f, false, 15.8f, true, false},
        {"one cell, player beside the soul", 13, {12}, 17.5f, true, 15.8f, true, false},
    };
    for (const SoulCase& c : cases) {
        SCOPED_TRACE(c.name);
        ServerWorld world;
        GridLevel grid(20, 40);
        grid.fillSide(0, c.sideRow, 20, 40, 0);
        for (int32_t row : c.solidRows) {
            grid.fillKind(0, row, 20, row + 1, 1);
        }
        auto record = enemyRecord(1, Vector2(10.0f, 10.2f));
        auto* enemy = joinWorld(std::make_unique<TestEnemy>(grid.level(), record.get()));
        std::optional<TestNetworkRole> guest;
        if (!c.playerLedHere) {
            // The guest role lasts only while the player is constructed, which makes the peer its
            // leader. It ends before the soul check, so that the enemy is tested in the usual
            // role.
            guest.emplace(1, true);
        }
        joinWorld(std::make_unique<TestPlayer>(grid.level(), Vector2(10.0f, c.playerY), 0));
        guest.reset();

        enemy->checkSoulContacts(Vector2(10.0f, 10.2f));
        EXPECT_NEAR(enemy->getSoulPosition().y, c.soulY, 1e-4f);
        EXPECT_FLOAT_EQ(enemy->getSoulPosition().x, 10.0f);
        EXPECT_EQ(enemy->isSoulVisible(), c.visible);
        EXPECT_EQ(enemy->isKilled(), c.killed);
    }
}

TEST(ServerEnemy, AHugeCrawlersTouchedSoulPopsItEveryFrameInsteadOfKillingIt)
{
    ServerWorld world;
    GridLevel grid(20, 40);
    grid.fillSide(0, 13, 20, 40, 0);
    grid.fillKind(0, 12, 20, 13, 1);
    // The last argument is the size class; 2 makes the enemy a huge one, with the layer and the
    // player placed as in the one cell case above.
    auto record = enemyRecord(2, Vector2(10.0f, 10.2f), "", 2);
    auto* enemy = joinWorld(std::make_unique<TestEnemy>(grid.level(), record.get()));
    joinWorld(std::make_unique<TestPlayer>(grid.level(), Vector2(10.0f, 15.8f), 0));
    enemy->checkSoulContacts(Vector2(10.0f, 10.2f));
    enemy->checkSoulContacts(Vector2(10.0f, 10.2f));
    EXPECT_FALSE(enemy->isKilled());
    // A frame of no length brings out the messages queued by the two checks without letting time
    // pass.
    world.frame(0.0f);
    const auto pops = sentMessages<HugeCrawlerPoppedPacket>();
    // One pop for each check: the touch is reported again as long as it lasts, and the enemy lives
    // on.
    ASSERT_EQ(pops.size(), 2u);
    EXPECT_EQ(pops[0]->runtimeId, uint32_t(enemy->getRuntimeId()));
    EXPECT_TRUE(sentMessages<EnemyDeathPacket>().empty());
}

TEST(ServerEnemy, TheSoulIsTestedOnlyWhileTheCameraSeesTheEnemy)
{
    // The scene is the one without a layer in which the soul kills, so only the camera decides: at
    // 400 it is far outside the 20 cells of the chunk, and the soul is neither shown nor tested.
    for (const float cameraX : {10.0f, 400.0f}) {
        SCOPED_TRACE(cameraX);
        ServerWorld world;
        GridLevel grid(20, 40);
        grid.fillSide(0, 11, 20, 40, 0);
        CameraAt camera(cameraX);
        auto record = enemyRecord(1, Vector2(10.0f, 10.2f));
        auto* enemy = joinWorld(std::make_unique<TestEnemy>(grid.level(), record.get()));
        joinWorld(std::make_unique<TestPlayer>(grid.level(), Vector2(10.0f, 11.1f), 0));
        enemy->checkSoulContactsIfVisible();
        EXPECT_EQ(enemy->isSoulVisible(), cameraX == 10.0f);
        EXPECT_EQ(enemy->isKilled(), cameraX == 10.0f);
    }
}

// The in-game state for the time of a test.
class InGame
{
public:
    // Registers the address of its own member, so an InGame has to stay where it was made.
    InGame() : game(std::vector<uint32_t>{}) { StateManager::getInstance().registerState(kGameStateId, &game); }
    // The destructor body runs before the member is destroyed, so the manager never holds a
    // pointer to a state that is gone.
    ~InGame() { StateManager::getInstance().registerState(kGameStateId, nullptr); }
    GameState game;
};

struct DeathCase
{
    const char* name;
    int cause;
    // The enemy was removed once before and has respawned; killing it again must not release its
    // diamonds a second time.
    bool removedBefore;
    bool releaseDiamonds;
    bool rememberRemoval;
    bool showDeathEffect;
};

TEST(ServerEnemy, EachDeathIsAnnouncedOnceWithWhatTheCauseReleases)
{
    const DeathCase cases[] = {
        {"killed", ServerEnemy::kKilled, false, true, true, true},
        {"killed again after coming back", ServerEnemy::kKilled, true, false, true, true},
        {"cleared by the respawn", ServerEnemy::kClearedByRespawn, false, false, false, true},
        {"dying over", ServerEnemy::kDyingOver, false, true, true, false},
    };
    const ObjectId id("chunk", 7);
    for (const DeathCase& c : cases) {
        SCOPED_TRACE(c.name);
        ServerWorld world;
        InGame inGame;
        if (c.removedBefore) {
            inGame.game.addRemovedObject(id);
            inGame.game.markRespawned(id);
        }
        GridLevel grid(20, 40);
        auto record = enemyRecord(1, Vector2(10.0f, 10.0f), "", 1);
        record->setObjectId(id);
        auto* enemy = joinWorld(std::make_unique<TestEnemy>(grid.level(), record.get()));
        const int32_t runtimeId = enemy->getRuntimeId();
        enemy->kill(c.cause);
        // The second call must change nothing: one packet is sent, and it carries the flags of the
        // first cause even where that was not kKilled.
        enemy->kill(ServerEnemy::kKilled);
        // The removal is no destruction the peer is told of.
        EXPECT_EQ(enemy->getSyncMode(), 0);
        // The packet is read and the enemy gone only after a frame has run.
        world.frame(kFrame);

        const auto deaths = sentMessages<EnemyDeathPacket>();
        ASSERT_EQ(deaths.size(), 1u);
        const EnemyDeathPacket& death = *deaths[0];
        EXPECT_EQ(death.id, uint32_t(runtimeId));
        // The multiplier is the size class plus one, so 2 for the size class 1 used here.
        EXPECT_EQ(death.diamondMultiplier, 2);
        EXPECT_EQ(death.sizeKind, 1);
        EXPECT_FLOAT_EQ(death.mass, 1.5f);
        EXPECT_EQ(death.position, Vector2(10.0f, 10.0f));
        EXPECT_EQ(death.releaseDiamonds, c.releaseDiamonds);
        EXPECT_EQ(death.rememberRemoval, c.rememberRemoval);
        EXPECT_EQ(death.showDeathEffect, c.showDeathEffect);
        EXPECT_EQ(containsObjectId(inGame.game.getRemovedIds(), id), c.rememberRemoval);
        EXPECT_EQ(Server::getInstance().findObject(runtimeId), nullptr);
        // The diamonds it releases come into play in its chunk's count, and only those.
        EXPECT_EQ(inGame.game.getScoreHelper().getEncountered("grid"),
                  c.releaseDiamonds ? ENEMY_DIAMONDS_SPAWNED_ON_DEATH * 2 : 0);
    }
}

TEST(ServerEnemy, AnEnemyThatNobodyKillsAddsNoDiamondsToItsChunksCount)
{
    ServerWorld world;
    InGame inGame;
    GridLevel grid(20, 40);
    auto record = enemyRecord(1, Vector2(10.0f, 10.0f), "", 1);
    auto* enemy = joinWorld(std::make_unique<TestEnemy>(grid.level(), record.get()));
    // Spawning from the level must not count the diamonds in advance; they count only once a death
    // releases them.
    enemy->onSpawnedFromLevel();
    for (int i = 0; i < 10; ++i) {
        world.frame(kFrame);
    }
    EXPECT_EQ(inGame.game.getScoreHelper().getEncountered("grid"), 0);
}

TEST(ServerEnemy, TheEnemyInvulnerabilitySwitchSparesEnemies)
{
    ServerWorld world;
    GridLevel grid(20, 40);
    const bool allOff = DEBUGGING_DISABLE_ALL_DEBUG_STUFF;
    const bool spared = DEBUGGING_ENEMY_INVULNERABILITY;
    // Both switches are globals: the general one has to be off for the single one to take effect,
    // and both are put back at the end. The check between is an EXPECT, which does not leave the
    // test, so the restoring lines are reached even if it fails.
    DEBUGGING_DISABLE_ALL_DEBUG_STUFF = false;
    DEBUGGING_ENEMY_INVULNERABILITY = true;
    auto record = enemyRecord(1, Vector2(10.0f, 10.0f));
    auto* enemy = joinWorld(std::make_unique<TestEnemy>(grid.level(), record.get()));
    enemy->kill(ServerEnemy::kKilled);
    EXPECT_FALSE(enemy->isKilled());
    DEBUGGING_DISABLE_ALL_DEBUG_STUFF = allOff;
    DEBUGGING_ENEMY_INVULNERABILITY = spared;
}

TEST(ServerEnemy, TheLeadingMachineReservesTheIdsOfTheDeathsDiamonds)
{
    for (const int32_t sizeClass : {0, 1, 2}) {
        for (const bool guest : {false, true}) {
            SCOPED_TRACE(testing::Message() << "size class " << sizeClass << (guest ? " on the guest" : ""));
            ServerWorld world;
            GridLevel grid(20, 40);
            // The role has to be set before the enemy is constructed, because the constructor
            // reserves the ids.
            TestNetworkRole role(1, guest);
            auto record = enemyRecord(1, Vector2(10.0f, 10.0f), "", sizeClass);
            TestEnemy enemy(grid.level(), record.get());
            // Size classes 0, 1 and 2 reserve 11, 22 and 33 ids. A leading machine's enemy of
            // class 2 with id 5 keeps 6 to 38, so the next id is 39; on the guest it is 6.
            const int32_t reserved = guest ? 0 : 11 * (sizeClass + 1);
            EXPECT_EQ(ServerObject::nextRuntimeId(), enemy.getRuntimeId() + 1 + reserved);
        }
    }
}

TEST(ServerEnemy, AnEnemyOnADeadlyCellDies)
{
    ServerWorld world;
    GridLevel grid(20, 40);
    grid.fillKind(0, 12, 20, 13, 4);
    // The script has to be there under the name given in the record before the enemy is made from
    // it.
    provideScript("enemydeadly", "movement\nwait, 10\n");
    auto record = enemyRecord(1, Vector2(10.0f, 10.5f), "enemydeadly");
    const int32_t id = joinWorld(std::make_unique<TestEnemy>(grid.level(), record.get()))->getRuntimeId();
    // Stops in the frame in which the enemy disappears, so that the messages read below are those
    // of its death, and after one second at the latest.
    for (int i = 0; i < 60 && Server::getInstance().findObject(id) != nullptr; ++i) {
        world.frame(kFrame);
    }
    EXPECT_EQ(Server::getInstance().findObject(id), nullptr);
    EXPECT_EQ(sentMessages<EnemyDeathPacket>().size(), 1u);
}

TEST(ServerEnemy, FactoriesMadeAfterTheRegistrationMakeTheThreeKindsFromEnemyRecords)
{
    ServerWorld world;
    GridLevel grid(64, 40);
    registerEnemyMakers();
    ServerObjectCollection collection;
    ServerObjectFactory factory(&collection);
    auto bouncer = enemyRecord(1, Vector2(10.0f, 10.0f));
    auto walker = enemyRecord(2, Vector2(20.0f, 10.0f));
    auto crow = enemyRecord(3, Vector2(30.0f, 10.0f));
    EXPECT_NE(dynamic_cast<ServerBouncer*>(factory.create(grid.level(), bouncer.get(), -1)), nullptr);
    EXPECT_NE(dynamic_cast<ServerWalker*>(factory.create(grid.level(), walker.get(), -1)), nullptr);
    EXPECT_NE(dynamic_cast<ServerCrow*>(factory.create(grid.level(), crow.get(), -1)), nullptr);
    // Has the type number of an enemy but is no EnemyData, so the factory must return null and not
    // take it for one.
    ScriptableObjectData notAnEnemy(1, Vector2(), 0.0f, "", {});
    EXPECT_EQ(factory.create(grid.level(), &notAnEnemy, -1), nullptr);
    // The enemies point to their records, which are declared after the collection and so destroyed
    // before it; they have to go first.
    collection.clear();
    // The registered makers belong to the class and would otherwise stay for later tests.
    for (int32_t type : {1, 2, 3}) {
        ServerObjectFactory::registerMaker(type, nullptr);
    }
}

} // namespace
