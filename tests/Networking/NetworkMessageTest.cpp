/*
 * Checks the parts of NetworkMessage and ObjectType that need no manager or client: the names of
 * type numbers, which types are reliable, the flags a new message starts with, and how its age
 * follows from a stamp and a clock. Most tests walk a table of cases, with SCOPED_TRACE naming the
 * row that fails. The clock source is a process-wide setting, so the age tests share a fixture
 * that removes it afterwards.
 */
#include "Networking/NetworkMessage.h"

#include "Networking/ObjectStatePackets.h"
#include "Networking/ObjectType.h"
#include "Networking/ServerStatePacket.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Compared character by character, so it has to match the fallback text of messageTypeToString
// exactly.
constexpr const char* kUnnamed = "Unnamed mesage type (update NetworkMessage::messageTypeToString)";

// A message of any type number, as the classes of other kinds will be.
class PlainMessage : public NetworkMessage
{
public:
    explicit PlainMessage(MessageType type) : NetworkMessage(type) {}
};

// The table uses plain numbers rather than enumerators, so a type that moves to another number
// shows up as a wrong name. It runs from 0 to 48 without a gap, and 49, -1 and 1000 check that
// numbers outside that range get the fallback text instead of reading past the known names.
TEST(NetworkMessage, NamesEveryTypeNumber)
{
    struct Case
    {
        int32_t type;
        const char* name;
    };
    const Case cases[] = {
        {0, "UnreliableMessages"},
        {1, "ServerStateUpdate"},
        {2, "StateUpdate"},
        {3, "Trail"},
        {4, "ReliableMessages"},
        {5, "ObjectConstruction"},
        {6, "ObjectDestruction"},
        {7, "SpawnParticles"},
        {8, "PlaySound"},
        {9, "ApplyMusicEffect"},
        {10, "HardLanding"},
        {11, "LandedUpon"},
        {12, "LaunchedFromTiktak"},
        {13, "Movement"},
        {14, "JumpedWithBurden"},
        {15, "Bumped"},
        {16, "HitFin"},
        {17, "Death"},
        {18, "EnemyDeath"},
        {19, kUnnamed},
        {20, "Respawn"},
        {21, "AwaitingDeath"},
        {22, "CollectedDiamondRain"},
        {23, "CollectedSecretDiamond"},
        {24, "CameraShake"},
        {25, "MachineDestroyed"},
        {26, "Scoreman"},
        {27, "Totem"},
        {28, "Dance"},
        {29, "TikTak"},
        {30, "TiktakReceived"},
        {31, "FinishedLoading"},
        {32, "FinishedLoadingAcknowledged"},
        {33, "GameStateUpdate"},
        {34, "SpawnBubble"},
        {35, "PopBubble"},
        {36, "FinDeath"},
        {37, "DiamondCollected"},
        {38, "LevelMenBubbleEntered"},
        {39, "BackToLimbo"},
        {40, "CrowAttack"},
        {41, "AttemptJumpTikTak"},
        {42, "FakeDeath"},
        {43, "StartFinalSequence"},
        {44, "ChunkLoaded"},
        {45, "ObjectEnabled"},
        {46, "HostReady"},
        {47, "ClientReady"},
        {48, "StartMessage"},
        {49, kUnnamed},
        {-1, kUnnamed},
        {1000, kUnnamed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_STREQ(NetworkMessage::messageTypeToString(MessageType(c.type)), c.name);
    }
    // An enumerator can exist without having a name of its own; toString then gives the same
    // fallback as an unknown number.
    EXPECT_EQ(PlainMessage(MessageType::HugeCrawlerPopped).toString(), kUnnamed);
    EXPECT_EQ(PlainMessage(MessageType::Death).toString(), "Death");
}

// The initial is the first letter of the name and does not identify a type: 5, 6 and 7 all give D.
// Numbers outside the known range, such as 16 and -1, read as unnamed and are not recreated.
TEST(ObjectType, NamesInitialsAndTheRecreatedTypes)
{
    struct Case
    {
        int32_t type;
        const char* name;
        const char* initial;
        bool recreated;
    };
    const Case cases[] = {
        {0, "Tuk", "T", false},          {1, "Bouncer", "B", true},
        {2, "Walker", "W", true},        {3, "Crow", "C", true},
        {4, "Inhabitant", "I", true},    {5, "Diamond", "D", false},
        {6, "DiamondRain", "D", false},  {7, "DiamondCore", "D", false},
        {8, "LevelMan", "L", true},      {9, "Totem", "T", false},
        {10, "GravityLeak", "G", false}, {11, "GravityLeakSpawner", "G", false},
        {12, "Trink", "T", false},       {13, "SecretMan", "S", false},
        {14, "Machine", "M", true},      {15, "Valve", "V", true},
        {16, "unnamed", "u", false},     {-1, "unnamed", "u", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_STREQ(objectTypeToString(ObjectType(c.type)), c.name);
        EXPECT_EQ(objectTypeInitial(ObjectType(c.type)), c.initial);
        EXPECT_EQ(isRecreatedObjectType(ObjectType(c.type)), c.recreated);
    }
}

// The limit is exclusive: ReliableMessages, number 4, is itself not reliable, while
// ObjectConstruction, number 5, is. Forcing works per message and lifts even a Trail or
// StateUpdate over the limit.
TEST(NetworkMessage, TypesAboveFourAndForcedMessagesAreReliable)
{
    struct Case
    {
        MessageType type;
        bool forced;
        bool reliable;
    };
    const Case cases[] = {
        {MessageType::ServerStateUpdate, false, false},
        {MessageType::StateUpdate, false, false},
        {MessageType::Trail, false, false},
        {MessageType::Trail, true, true},
        {MessageType::StateUpdate, true, true},
        {MessageType::ReliableMessages, false, false},
        {MessageType::ObjectConstruction, false, true},
        {MessageType::StartMessage, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int32_t(c.type) << (c.forced ? " forced" : ""));
        PlainMessage message(c.type);
        // Forcing happens after construction, so the answer must come from the message's current
        // flag as well as its type.
        if (c.forced) {
            message.setForceReliable();
        }
        EXPECT_EQ(message.isReliable(), c.reliable);
    }
}

// The starting values depend on the class: a TrinkPacket begins as meant for this machine, a
// ServerStatePacket does not. The setter can change that afterwards.
TEST(NetworkMessage, StartsMadeLocallyForThisMachineAndServerStatesForThePeer)
{
    TrinkPacket state;
    EXPECT_TRUE(state.isMadeLocally());
    EXPECT_TRUE(state.isForLocalClient());
    ServerStatePacket serverState;
    EXPECT_FALSE(serverState.isForLocalClient());
    state.setForLocalClient(false);
    EXPECT_FALSE(state.isForLocalClient());
}

// The clock is a plain function without arguments, so the time it returns is kept in a variable
// that the test can set.
double clockNow = 0.0;

double testClock()
{
    return clockNow;
}

class MessageAge : public testing::Test
{
protected:
    // Runs even when an expectation failed, so the next test begins without a clock, as the last
    // one here requires.
    void TearDown() override { NetworkMessage::setClockSource(nullptr); }
};

// The age is the clock minus the stamp, kept between 0 and 1. At 100.0 a stamp of 99.75 gives
// 0.25, one of 98.0 gives 2 and is cut to 1, and one of 100.5 gives -0.5 and is raised to 0.
TEST_F(MessageAge, IsTheStampsDistanceOnTheClockWithinTheLag)
{
    NetworkMessage::setClockSource(testClock);
    clockNow = 100.0;
    struct Case
    {
        const char* name;
        double stamp;
        float age;
    };
    const Case cases[] = {
        {"unstamped", 0.0, 0.0f},        {"stamped in the future", 100.5, 0.0f},
        {"stamped now", 100.0, 0.0f},    {"a quarter second old", 99.75, 0.25f},
        {"two seconds old", 98.0, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlainMessage message(MessageType::Death);
        // The unstamped row skips setTime to keep the message as constructed. Its age must be 0;
        // taking the missing stamp as time 0 would give 100, cut to 1.
        if (c.stamp != 0.0) {
            message.setTime(c.stamp);
        }
        EXPECT_FLOAT_EQ(message.getAge(), c.age);
    }
}

// With no clock there is nothing to measure against, so even a stamped message counts as new.
TEST_F(MessageAge, IsZeroUntilAClockIsInstalled)
{
    PlainMessage message(MessageType::Death);
    message.setTime(1.0);
    EXPECT_EQ(message.getAge(), 0.0f);
}

} // namespace
