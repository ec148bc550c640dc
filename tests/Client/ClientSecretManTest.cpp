#include "ClientTestSupport.h"

#include "Client/Client.h"
#include "Client/ClientSecretMan.h"
#include "Client/LevelSelectBubble.h"
#include "Client/Model.h"
#include "Client/Scoreboard.h"
#include "Client/TrinkScoreBoard.h"

#include "Play/GameState.h"
#include "Application/InputManager.h"
#include "Application/StateManager.h"
#include "Foundation/Constants.h"
#include "Foundation/ForwardingSaveServices.h"
#include "Networking/LevelFlowMessages.h"
#include "Networking/ObjectStatePackets.h"
#include "Server/Server.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using ClientTest::ClientWorld;

constexpr float kFrame = 1.0f / 60.0f;
constexpr uint32_t kSecretManId = 31;
constexpr int32_t kSecretLevelNumber = 10;

// The level list holds one secret level, "s_1.txt", number 10, and the players' records of it.
class SecretLevels final : public ForwardingSaveServices
{
public:
    SecretLevels() : ForwardingSaveServices(saveServices()) { setSaveServices(this); }
    ~SecretLevels() override { setSaveServices(nullptr); }
    bool hasLevel(const std::string& name) const override { return name == "s_1.txt"; }
    int32_t getLevelKind(const std::string&) const override { return 1; }
    int32_t getLevelNumber(const std::string& name) const override
    {
        return name == "s_1.txt" ? kSecretLevelNumber : 0;
    }
    std::vector<PlayerLevelRecord> getPlayerLevelRecords(const std::string& name) const override
    {
        return name == "s_1.txt" ? records : std::vector<PlayerLevelRecord>{};
    }

    std::vector<PlayerLevelRecord> records;
};

PlayerLevelRecord record(int32_t slot, bool unlocked, bool trinkFound)
{
    PlayerLevelRecord r;
    r.slot = slot;
    r.unlocked = unlocked;
    r.trinkFound = trinkFound;
    return r;
}

SecretManPacket secretMan(const std::string& levelName, bool open = false, bool teleport = false,
                          int32_t number = 1, uint32_t runtimeId = kSecretManId)
{
    SecretManPacket p;
    p.runtimeId = runtimeId;
    p.position = Vector2(40.0f, -10.0f);
    p.index = number;
    p.levelName = levelName;
    p.flip = 1;
    p.hasRiders = open;
    p.bothPlayersAboard = teleport;
    return p;
}

ClientSecretMan* findSecretMan(uint32_t runtimeId = kSecretManId)
{
    return dynamic_cast<ClientSecretMan*>(Client::getInstance().findObject(runtimeId));
}

// The in-game state of a level started under the test's start kind (no level loads).
class StartedState final : public GameState
{
public:
    StartedState() : GameState(std::vector<uint32_t>{}) {}
    int32_t getStartKind() const override { return startKind; }

    int32_t startKind = kStartFromHub;
};

// The client world with the in-game state started under a start kind, the secret level list, the
// chunk map under the man chosen by the test and the server's messages cleared around each test.
class SecretManWorld : public ClientWorld
{
protected:
    void SetUp() override
    {
        ClientWorld::SetUp();
        StateManager::getInstance().registerState(kGameStateId, &game);
        Server::getInstance().clearOutgoingMessages();
        InputManager::getInstance().releaseControl();
        standIn(LEVEL_LIMBO);
    }
    void TearDown() override
    {
        ClientWorld::TearDown();
        StateManager::getInstance().registerState(kGameStateId, nullptr);
        Server::getInstance().clear();
        InputManager::getInstance().releaseControl();
    }
    void startLevel(int32_t kind) { game.startKind = kind; }
    void standIn(const std::string& chunk)
    {
        level.chunkProperty = [chunk](int32_t column) {
            return column == 40 ? chunk : std::string("chunks/other");
        };
    }
    // The level choices the server was asked to send.
    std::vector<LevelMenBubbleEnteredMessage> enteredMessages()
    {
        Server::getInstance().update(0.0f);
        std::vector<LevelMenBubbleEnteredMessage> sent;
        for (const NetworkMessage* message : Server::getInstance().getOutgoingMessages(true)) {
            if (const auto* entered = dynamic_cast<const LevelMenBubbleEnteredMessage*>(message)) {
                sent.push_back(*entered);
            }
        }
        return sent;
    }
    // Opens the man's bubble in full, then holds both players in it until it has shrunk away.
    void enterBubble(const std::string& levelName)
    {
        for (int i = 0; i < 40; ++i) {
            secretMan(levelName, true).apply(0.02f);
            findSecretMan()->update(0.02f);
        }
        for (int i = 0; i < 120; ++i) {
            secretMan(levelName, true, true).apply(0.02f);
            findSecretMan()->update(0.02f);
        }
    }

    SecretLevels levels;
    StartedState game;
};

} // namespace

// The number names the model file and the settings record as it is, not counted from 1 as the level
// men's; the man stands at the second layer of level men, small, with its eyes in front.
TEST_F(SecretManWorld, ASecretManLoadsTheModelAndRecordOfItsNumber)
{
    const struct
    {
        int32_t number;
        const char* record;
    } cases[] = {{3, "secretman_3"}, {1, "secretman_1"}, {0, "secretman_0"}};
    uint32_t id = 50;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.record);
        secretMan("", false, false, c.number, ++id).apply(kFrame);
        ClientSecretMan* man = findSecretMan(id);
        ASSERT_NE(man, nullptr);
        EXPECT_EQ(man->getRecordName(), c.record);
        EXPECT_FLOAT_EQ(man->getModel()->getPosition().getZ(), -12.0f);
        EXPECT_FLOAT_EQ(man->getModel()->getScale().getX(), LEVELMAN_MODEL_SCALE);
        EXPECT_EQ(man->getPosition(), Vector2(40.0f, -10.0f));
        EXPECT_EQ(man->getEyes() != nullptr, true);
    }
    SecretManPacket moved = secretMan("", false, false, 3, 51);
    moved.position = Vector2(-5.0f, 7.0f);
    moved.apply(kFrame);
    EXPECT_EQ(findSecretMan(51)->getPosition(), Vector2(-5.0f, 7.0f));
}

// The way back opens the hub's own bubble when the level was started into the hub's secret part and
// the level's otherwise; a secret level's name opens that level's bubble. Only a man with a known
// level in the hub gets the trink board; an unknown name opens nothing (it would be numbered as a real
// level).
TEST_F(SecretManWorld, TheBubbleAndBoardFollowTheLevelNameTheStartAndTheChunk)
{
    const struct
    {
        const char* name;
        int32_t startKind;
        const char* chunk;
        bool bubble;
        int32_t bubbleNumber;
        bool board;
    } cases[] = {
        {"back", kStartIntoSecret, "chunks/s_1", true, 5, false},
        {"back", kStartFromHub, "chunks/s_1", true, 6, false},
        {"back", kStartBackFromSecret, "chunks/s_1", true, 6, false},
        {"s_1.txt", kStartFromHub, "chunks/w0_limbo", true, kSecretLevelNumber, true},
        {"s_1.txt", kStartFromHub, "chunks/w1_1", true, kSecretLevelNumber, false},
        {"elsewhere.txt", kStartFromHub, "chunks/w0_limbo", false, 0, false},
        {"", kStartFromHub, "chunks/w0_limbo", false, 0, false},
    };
    uint32_t id = 60;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.name << "\" start " << c.startKind << " in " << c.chunk);
        startLevel(c.startKind);
        standIn(c.chunk);
        secretMan(c.name, false, false, 1, ++id).apply(kFrame);
        ClientSecretMan* man = findSecretMan(id);
        ASSERT_NE(man, nullptr);
        ASSERT_EQ(man->getBubble() != nullptr, c.bubble);
        if (c.bubble) {
            EXPECT_EQ(man->getBubble()->getLevelNumber(), c.bubbleNumber);
        }
        EXPECT_EQ(man->getTrinkScoreboard() != nullptr, c.board);
        EXPECT_EQ(man->isInLimbo(), std::string(c.chunk) == LEVEL_LIMBO);
        secretMan(c.name, true, false, 1, id).apply(kFrame);
        man->update(kFrame);
        EXPECT_EQ(man->getBubble() != nullptr, c.bubble) << "a later message makes no bubble either";
    }
}

// Entering the bubble sends the level choice once on the machine with authority and blocks the
// input: the way back as level -1 of kind 3, a secret level by its number, kind 4 from the hub and 5
// from elsewhere. A guest sends nothing and keeps its input.
TEST_F(SecretManWorld, EnteringTheBubbleSendsTheLevelChoiceOnlyWithAuthority)
{
    const struct
    {
        const char* name;
        const char* chunk;
        bool authority;
        int32_t level;
        int32_t kind;
    } cases[] = {
        {"back", "chunks/s_1", true, -1, kStartBackFromSecret},
        {"s_1.txt", "chunks/w0_limbo", true, kSecretLevelNumber, kStartIntoSecret},
        {"s_1.txt", "chunks/w2_3", true, kSecretLevelNumber, kStartIntoSecretAlt},
        {"back", "chunks/s_1", false, 0, 0},
        {"s_1.txt", "chunks/w0_limbo", false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.name << " in " << c.chunk << (c.authority ? " as host" : " as guest"));
        TestNetworkRole role(c.authority ? 0 : 1, !c.authority);
        Client::getInstance().clearObjects();
        Server::getInstance().clearOutgoingMessages();
        InputManager::getInstance().releaseControl();
        startLevel(kStartFromHub);
        standIn(c.chunk);
        enterBubble(c.name);
        ClientSecretMan* man = findSecretMan();
        ASSERT_NE(man, nullptr);
        ASSERT_NE(man->getBubble(), nullptr);
        EXPECT_TRUE(man->getBubble()->isFullyClosed());
        EXPECT_EQ(man->isEntered(), c.authority);
        EXPECT_EQ(InputManager::getInstance().isInputBlocked(), c.authority);
        const std::vector<LevelMenBubbleEnteredMessage> sent = enteredMessages();
        ASSERT_EQ(sent.size(), c.authority ? 1u : 0u);
        if (c.authority) {
            EXPECT_EQ(sent[0].levelNumber, c.level);
            EXPECT_EQ(sent[0].kind, c.kind);
        }
    }
}

// In the hub each player's board shows whether that player found the level's trink, for the players
// who have the level unlocked; a locked record leaves its board showing none.
TEST_F(SecretManWorld, TheHubBoardShowsEachPlayersTrink)
{
    const struct
    {
        const char* name;
        std::vector<PlayerLevelRecord> records;
        bool first;
        bool second;
    } cases[] = {
        {"found and missing", {record(0, true, true), record(1, true, false)}, true, false},
        {"missing and found", {record(0, true, false), record(1, true, true)}, false, true},
        {"the finder's level locked", {record(0, false, true), record(1, true, true)}, false, true},
        {"only the second slot has a profile", {record(1, true, true)}, false, true},
        {"no player", {}, false, false},
    };
    uint32_t id = 70;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        levels.records = c.records;
        secretMan("s_1.txt", false, false, 1, ++id).apply(kFrame);
        ClientSecretMan* man = findSecretMan(id);
        ASSERT_NE(man, nullptr);
        TrinkScoreBoard* board = man->getTrinkScoreboard();
        ASSERT_NE(board, nullptr);
        EXPECT_TRUE(board->getBoard(0).isTrinkMode());
        EXPECT_EQ(board->getBoard(0).isTrinkCollected(), c.first);
        EXPECT_EQ(board->getBoard(1).isTrinkCollected(), c.second);
        man->update(kFrame);
    }
}

// Values a secret man cannot show make no mirror: a place that is no number or a facing other than
// left or right.
TEST_F(SecretManWorld, SecretManMessagesWithValuesItCannotShowAreDropped)
{
    SecretManPacket badPlace = secretMan("s_1.txt");
    badPlace.position.x = std::numeric_limits<float>::quiet_NaN();
    badPlace.apply(kFrame);
    EXPECT_EQ(findSecretMan(), nullptr);
    for (int32_t flip : {0, 2, -7}) {
        SecretManPacket badFacing = secretMan("s_1.txt");
        badFacing.flip = flip;
        badFacing.apply(kFrame);
        EXPECT_EQ(findSecretMan(), nullptr) << flip;
    }
    SecretManPacket left = secretMan("s_1.txt");
    left.flip = -1;
    left.apply(kFrame);
    ASSERT_NE(findSecretMan(), nullptr);
    EXPECT_EQ(findSecretMan()->getFacing(), -1);
}
