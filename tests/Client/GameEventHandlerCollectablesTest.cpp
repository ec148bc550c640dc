/*
 * Feeds collectable and score packets straight into GameEventHandler and checks what it does to
 * the server's objects, the score, the saves, the rewards, the leaderboard and the controllers'
 * vibrations. CollectWorld builds the surroundings and replaces the global services with
 * recorders, which install themselves when built and step down when destroyed. A test builds a
 * world, adds objects where needed, passes one packet to a handler method and reads the recorders.
 * Objects go through the server collection's pending list, so flushPending has to run before the
 * tests look at what was added or removed.
 */
#include "Client/GameEventHandler.h"

#include "../Networking/RecordingNetClient.h"
#include "../Server/ServerTestObjects.h"

#include "Play/GameState.h"
#include "Application/InputManager.h"
#include "Application/StateManager.h"
#include "Foundation/Constants.h"
#include "Foundation/ForwardingSaveServices.h"
#include "Foundation/LeaderboardManager.h"
#include "Foundation/RewardManager.h"
#include "Levels/Level.h"
#include "Levels/LevelChunk.h"
#include "Networking/CollectablePackets.h"
#include "Networking/NetworkManager.h"
#include "Networking/ObjectType.h"
#include "Networking/StatePacket.h"
#include "Presentation/LevelServices.h"
#include "Server/PhysicsBox.h"
#include "Server/PlayerCharacter.h"
#include "Server/Server.h"
#include "Server/ObjectData.h"
#include "Server/ServerDiamond.h"
#include "Server/ServerLevelMan.h"
#include "Server/ServerObjectCollection.h"
#include "Server/ServerObjectFactory.h"

#include <gtest/gtest.h>

#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace {

// A floating box of a type at a place; a player character with an index for type 0.
class Collector final : public ServerObject, public PlayerCharacter
{
public:
    // Without gravity the box stays where it was put, so the diamonds' positions can be compared
    // exactly with the collector's.
    Collector(Level* level, int32_t type, int32_t index, const Vector2& at)
        : ServerObject(level, type, nullptr, -1), index(index)
    {
        box = new PhysicsBox(level, at, Vector2(4.0f, 4.0f), this);
        box->setGravity(0.0f);
    }
    int32_t getCharacterIndex() const override { return index; }
    std::unique_ptr<StatePacket> makeStatePacket() override { return nullptr; }

private:
    int32_t index;
};

// The progress seam as the saves library answers it, recording what it is told; level 3 is
// "w1_3.txt", the only listed level.
class RecordingSaves final : public ForwardingSaveServices
{
public:
    // The base receives the services in force before this object takes their place; the destructor
    // puts them back. Two of these must therefore be destroyed in the reverse order of their
    // making.
    RecordingSaves() : ForwardingSaveServices(saveServices()) { setSaveServices(this); }
    ~RecordingSaves() override { setSaveServices(&others); }
    bool hasLevel(const std::string& name) const override { return name == "w1_3.txt"; }
    std::string getLevelNameOfNumber(int32_t number) const override { return number == 3 ? "w1_3.txt" : ""; }
    void completeLevel(int32_t number, int32_t done, int32_t total) override
    {
        // Written as "complete 3 12/12", number first and then done out of total, which is the
        // text the case tables compare with. Saving appends its own entry, so the list also fixes
        // that completing comes before saving.
        calls.push_back("complete " + std::to_string(number) + " " + std::to_string(done) + "/" +
                        std::to_string(total));
    }
    void saveAll() override { calls.push_back("save"); }
    void setSecretFlag(const std::string& name) override { calls.push_back("secret " + name); }
    // Set by the test, because the handler's choice to unlock the reward for all crystals depends
    // on this answer.
    bool allSecretFlagsSet() const override { return allFlags; }
    bool allLevelsUnlocked() const override { return false; }
    bool allNormalLevelsFullScore() const override { return false; }
    bool allNormalLevelsCompletionFlag() const override { return false; }

    std::vector<std::string> calls;
    bool allFlags = false;
};

// Installs itself as the reward manager for its lifetime and leaves none behind.
class RecordingRewards final : public RewardManager
{
public:
    RecordingRewards() { RewardManager::setInstance(this); }
    ~RecordingRewards() override { RewardManager::setInstance(nullptr); }
    bool unlockReward(int32_t id) override
    {
        // Ids are kept in order and repeats are not filtered, so a reward unlocked twice, or in
        // another order, fails the comparison.
        unlocked.push_back(id);
        return true;
    }
    void beginStartup() override {}
    void finishStartup() override {}
    std::vector<int32_t> unlocked;
};

// Counts through a pointer to the test world's number, so the count can be read without access to
// the installed board.
class CountingBoard final : public LeaderboardManager
{
public:
    explicit CountingBoard(int* uploads) : uploads(uploads) {}
    void uploadScore() override { ++*uploads; }
    void requestEntries(LeaderboardCallback*, int, int) override {}
    bool isBusy() const override { return false; }

private:
    int* uploads;
};

// A level whose chunk at every x is the named one; a real level for the theme.
class NamedChunkLevel final : public LevelServices
{
public:
    // The level is a real one, so a theme change made by the handler can be read back from it.
    NamedChunkLevel(GameState& game, std::string chunk) : level(game), chunk(std::move(chunk))
    {
        setLevelServices(this);
    }
    ~NamedChunkLevel() override { setLevelServices(nullptr); }
    void startUpOrphanedChunkLoadThreads() override {}
    void pollOrphanedChunkLoadThreads() override {}
    Level* getLevel() override { return &level; }
    // The position is ignored: wherever the handler asks, it gets the same chunk, and the case
    // decides through it whether the play is in a listed level.
    std::string getChunkNameAt(const Level&, float) override { return chunk; }
    std::string getChunkNameAtCamera() override { return chunk; }
    Level level;
    std::string chunk;
};

// The handler over an empty server world, the in-game state, recording seams.
struct CollectWorld
{
    // The mode and the guest flag go to the network role: mode 0 is local play, and mode 1 is the
    // host or, with the flag, the guest.
    explicit CollectWorld(int32_t mode = 0, bool guest = false, const std::string& chunk = "w1_3.txt")
        : role(mode, guest), network(std::make_unique<RecordingNetClient>()), handler(network),
          levels(game(), chunk)
    {
        LeaderboardManager::setInstance(new CountingBoard(&uploads));
    }
    // This body runs before the members are destroyed, so the board goes away while the number it
    // points to still exists.
    ~CollectWorld() { LeaderboardManager::destroyInstance(); }

    // The cast's result is dereferenced unchecked, so the state manager must hold a GameState
    // whenever this is called.
    static GameState& game() { return *dynamic_cast<GameState*>(StateManager::getInstance().getGameState()); }

    Collector* collector(int32_t type, int32_t index)
    {
        auto object = std::make_unique<Collector>(levels.getLevel(), type, index, Vector2(20.0f, 10.0f));
        // The pointer is taken before the move, which leaves object empty. The collection owns the
        // collector from then on, and the pointer is valid only as long as it stays there.
        Collector* live = object.get();
        Server::getInstance().getCollection()->add(std::move(object));
        Server::getInstance().getCollection()->flushPending();
        return live;
    }

    // Members are built in this order, and it matters: handler takes network, and levels calls
    // game(), which needs the game state to exist by then. Take care when reordering them.
    ServerWorld server;
    FlowState flow{false};
    TestNetworkRole role;
    NetworkManager network;
    GameEventHandler handler;
    NamedChunkLevel levels;
    RecordingSaves saves;
    RecordingRewards rewards;
    int uploads = 0;
};

// A packet names a run of ids, a first one and an amount. A guest removes the objects but leaves
// the counting to the host, and an amount that is negative or above the limit for one core must do
// nothing at all.
TEST(GameEventHandlerCollectables, CollectedDiamondsAreRemovedAndCountedOnlyOnTheLeadingMachine)
{
    struct Case
    {
        const char* name;
        int32_t mode;
        bool guest;
        int32_t amount;
        int removed;
        int counted;
    };
    const Case cases[] = {
        {"local play", 0, false, 3, 3, 3},
        {"the host", 1, false, 3, 3, 3},
        {"the guest", 1, true, 3, 3, 0},
        {"an amount above a core's", 0, false, ENEMY_DIAMONDS_SPAWNED_ON_DEATH + 1, 0, 0},
        {"a negative amount", 0, false, -2, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new world for each row; the expected 3 in both of the first two rows relies on the
        // count starting from zero again.
        CollectWorld world(c.mode, c.guest);
        for (int i = 0; i < 12; ++i) {
            Server::getInstance().getCollection()->add(
                std::make_unique<Collector>(world.levels.getLevel(), 5, 0, Vector2(float(i) * 5.0f, 10.0f)));
        }
        Server::getInstance().getCollection()->flushPending();
        const int32_t first = Server::getInstance().getFactory()->getObjectList().front()->getRuntimeId();
        DiamondCollectedPacket message;
        // The ids are consecutive in the order of adding. Starting at the second object with an
        // amount of 3 removes the second to the fourth, and the first must survive, which would
        // expose a start one too low.
        message.startId = uint32_t(first + 1);
        message.amount = c.amount;
        world.handler.handleDiamondCollected(message);
        // Removal is also deferred; counting the list before this flush could still include the
        // removed objects.
        Server::getInstance().getCollection()->flushPending();
        EXPECT_EQ(int(Server::getInstance().getFactory()->getObjectList().size()), 12 - c.removed);
        EXPECT_NE(Server::getInstance().findObject(first), nullptr);
        // The score is kept by chunk name, and NamedChunkLevel reports this one for any position.
        EXPECT_EQ(CollectWorld::game().getScoreHelper().getCollected("w1_3.txt"), c.counted);
    }
}

TEST(GameEventHandlerCollectables, ACollectedRainEruptsItsDiamondsRoundThePlayerAndShakesItsPad)
{
    CollectWorld world;
    Collector* lox = world.collector(int32_t(ObjectType::Tuk), 1);
    // The input manager is shared by the tests and may already hold pulses, so the number before
    // the packet is the baseline.
    const size_t pulses = InputManager::getInstance().getPlayerVibrations(1).getVibrations().size();
    CollectedDiamondRainPacket message;
    message.collectorId = uint32_t(lox->getRuntimeId());
    // The diamonds are numbered from the id after this one: the first is 4001, the next 4002, and
    // so on.
    message.firstId = 4000;
    world.handler.handleCollectedDiamondRain(message);
    Server::getInstance().getCollection()->flushPending();
    for (int32_t i = 0; i < DIAMOND_RAIN_NR_DIAMONDS; ++i) {
        SCOPED_TRACE(i);
        auto* diamond = dynamic_cast<ServerDiamond*>(Server::getInstance().findObject(4001 + i));
        ASSERT_NE(diamond, nullptr);
        EXPECT_EQ(diamond->getState(), ServerDiamond::kErupting);
        // The diamonds are spread round the circle in steps of a tenth: diamond 3 leaves at 3 * 2
        // pi / 10, about 1.885 radians. The delay grows in equal steps too, starting from 0, so
        // they erupt one after another.
        EXPECT_FLOAT_EQ(diamond->getAngle(), float(i) * 2.0f * std::numbers::pi_v<float> / 10.0f);
        EXPECT_FLOAT_EQ(diamond->getEruptionDelay(), float(i) * DIAMOND_ERUPTION_DELAY);
        EXPECT_EQ(diamond->getBox()->getPosition(), Vector2(20.0f, 10.0f));
    }
    // One pulse more in total, not one for each diamond.
    EXPECT_EQ(InputManager::getInstance().getPlayerVibrations(1).getVibrations().size(), pulses + 1);
}

TEST(GameEventHandlerCollectables, ARainCollectedByAnInhabitantShakesNoPadAndAMissingCollectorMakesNothing)
{
    CollectWorld world;
    // Character index 0 is also a valid pad slot, so a handler that went by the index alone would
    // shake pad 0 and fail below.
    Collector* fin = world.collector(int32_t(ObjectType::Inhabitant), 0);
    // The three slots are compared with their own baselines, so a pulse sent to the wrong one of
    // them is noticed as well.
    size_t pulses[3];
    for (int32_t slot = 0; slot < 3; ++slot) {
        pulses[slot] = InputManager::getInstance().getPlayerVibrations(slot).getVibrations().size();
    }
    CollectedDiamondRainPacket message;
    message.collectorId = uint32_t(fin->getRuntimeId());
    message.firstId = 5000;
    world.handler.handleCollectedDiamondRain(message);
    CollectedDiamondRainPacket orphan;
    // No object has this id. Without a collector there is no place for the diamonds to start from,
    // so 6001 must not exist, while 5001 from the first packet must.
    orphan.collectorId = 999999;
    orphan.firstId = 6000;
    world.handler.handleCollectedDiamondRain(orphan);
    Server::getInstance().getCollection()->flushPending();
    EXPECT_NE(Server::getInstance().findObject(5001), nullptr);
    EXPECT_EQ(Server::getInstance().findObject(6001), nullptr);
    for (int32_t slot = 0; slot < 3; ++slot) {
        EXPECT_EQ(InputManager::getInstance().getPlayerVibrations(slot).getVibrations().size(), pulses[slot]);
    }
}

TEST(GameEventHandlerCollectables, ASecretDiamondSwitchesTheThemeAndSavesItsFlagOnlyInAListedLevel)
{
    struct Case
    {
        const char* name;
        std::string chunk;
        std::string theme;
        bool allFlags;
        std::vector<std::string> calls;
        std::vector<int32_t> unlocked;
        int uploads;
        std::string themeAfter;
    };
    // In a chunk outside the list the theme still changes, the first crystal is unlocked and the
    // score uploaded, but no flag is saved. A theme that is refused stops the whole packet: no
    // save, no reward, no upload, and the level's theme stays as it was. With the last flag set,
    // the reward for all crystals comes before the one for the first.
    const Case cases[] = {
        {"a listed level", "w1_3.txt", "cheat", false, {"secret w1_3.txt", "save"}, {REWARDS_FIRST_CRYSTAL_ID}, 1,
         "cheat"},
        {"the last secret flag", "w1_3.txt", "cheat", true, {"secret w1_3.txt", "save"},
         {REWARDS_ALL_CRYSTALS_ID, REWARDS_FIRST_CRYSTAL_ID}, 1, "cheat"},
        {"a chunk outside the list", "limbo.txt", "cheat", false, {}, {REWARDS_FIRST_CRYSTAL_ID}, 1, "cheat"},
        {"a theme that is no bare name", "w1_3.txt", "../cheat", false, {}, {}, 0, ""},
        {"an empty theme", "w1_3.txt", "", false, {}, {}, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CollectWorld world(0, false, c.chunk);
        // Set before the packet is handled, since the handler asks for it during the call.
        world.saves.allFlags = c.allFlags;
        CollectedSecretDiamondPacket message;
        message.theme = c.theme;
        message.position = Vector2(30.0f, 12.0f);
        world.handler.handleCollectedSecretDiamond(message);
        EXPECT_EQ(world.saves.calls, c.calls);
        // The whole list is compared, so an extra reward fails the row just as a missing one does.
        EXPECT_EQ(world.rewards.unlocked, c.unlocked);
        EXPECT_EQ(world.uploads, c.uploads);
        EXPECT_EQ(world.levels.level.getThemeName(), c.themeAfter);
    }
}

TEST(GameEventHandlerCollectables, ATotemScoreCompletesAndSavesTheLevelAndUnlocksByTheScoreAndTheDeaths)
{
    struct Case
    {
        const char* name;
        int32_t levelNumber;
        int32_t done;
        bool died;
        std::vector<std::string> calls;
        std::vector<int32_t> unlocked;
        int uploads;
    };
    // A full score, 12 of 12, unlocks the small zen reward, and a level without a death the mint
    // condition one; the two are independent, as 11 of 12 and the death row show. Levels -1 and 99
    // are not known to RecordingSaves, so nothing is saved, unlocked or uploaded for them.
    const Case cases[] = {
        {"12 of 12", 3, 12, false, {"complete 3 12/12", "save"}, {REWARDS_SMALL_ZEN_ID, REWARDS_MINT_CONDITION_ID}, 1},
        {"11 of 12", 3, 11, false, {"complete 3 11/12", "save"}, {REWARDS_MINT_CONDITION_ID}, 1},
        {"after a death", 3, 12, true, {"complete 3 12/12", "save"}, {REWARDS_SMALL_ZEN_ID}, 1},
        {"outside the level list", -1, 12, false, {}, {}, 0},
        {"a number the list does not hold", 99, 12, false, {}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CollectWorld world;
        // Here the flag stands for a death during the level: when it is set, the mint condition
        // reward is withheld.
        CollectWorld::game().setPacketFlag(c.died);
        TotemScorePacket message;
        // No object of the world has the score keeper's id: the level completes all the same.
        message.scoreKeeperId = 12345;
        message.levelNumber = c.levelNumber;
        message.done = c.done;
        message.total = 12;
        world.handler.handleTotemScore(message);
        EXPECT_EQ(world.saves.calls, c.calls);
        EXPECT_EQ(world.rewards.unlocked, c.unlocked);
        EXPECT_EQ(world.uploads, c.uploads);
        // Completing a level has to clear the flag, so that a death does not count against the
        // next one. The rows that complete nothing make no statement about it.
        if (!c.calls.empty()) {
            EXPECT_FALSE(CollectWorld::game().getPacketFlag());
        }
    }
}

TEST(GameEventHandlerCollectables, ATotemScoreReachesTheLevelManItNamesAndNoOtherObject)
{
    // The level number of -1 used below keeps completion out of the way, so only the message to
    // the score keeper is tested.
    CollectWorld world;
    LevelManData record(Vector2(30.0f, 10.0f), 0.0f, 0, 0, 0, 10.0f, "", true, 1, false, {});
    auto made = std::make_unique<ServerLevelMan>(world.levels.getLevel(), &record, -1);
    // Taken before the object is moved into the collection, as in CollectWorld::collector.
    ServerLevelMan* keeper = made.get();
    Server::getInstance().getCollection()->add(std::move(made));
    Server::getInstance().getCollection()->flushPending();
    Collector* other = world.collector(int32_t(ObjectType::Trink), 0);
    TotemScorePacket message;
    message.levelNumber = -1;
    message.done = 7;
    message.total = 12;
    // This is the value the level man must take as his score; done is 7 so that the two cannot be
    // confused.
    message.danceStep = 4;
    // First the packet names an object that exists but is no level man. The keeper must stay at
    // his initial -1, which shows that the id decides and that he is not simply looked up in the
    // world.
    message.scoreKeeperId = uint32_t(other->getRuntimeId());
    world.handler.handleTotemScore(message);
    EXPECT_EQ(keeper->getScore(), -1);
    message.scoreKeeperId = uint32_t(keeper->getRuntimeId());
    world.handler.handleTotemScore(message);
    EXPECT_EQ(keeper->getScore(), 4);
}

TEST(GameEventHandlerCollectables, TheFinalSequenceUnlocksThePartyOnce)
{
    CollectWorld world;
    world.handler.handleStartFinalSequence(StartFinalSequencePacket());
    // Comparing with a list of one entry rules out both a second unlocking and any other reward.
    EXPECT_EQ(world.rewards.unlocked, std::vector<int32_t>{REWARDS_PARTY_ID});
}

} // namespace
