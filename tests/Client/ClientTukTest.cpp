#include "ClientTestSupport.h"

#include "Client/Client.h"
#include "Client/ClientObjectCollectionListener.h"
#include "Client/ClientTuk.h"
#include "Client/Model.h"
#include "Server/PhysicsBox.h"
#include "Server/Server.h"
#include "Server/ServerObjectCollection.h"
#include "Server/ServerTuk.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using ClientTest::ClientWorld;
using ClientTest::tukPacket;

std::vector<std::string> callNames(const ClientTuk& tuk)
{
    std::vector<std::string> names;
    for (const ClientTuk::AnimationCall& call : tuk.getAnimationCalls()) {
        names.push_back(call.name);
    }
    return names;
}

// Each character's box, head offset, model scale and depth.
TEST_F(ClientWorld, EachCharacterHasItsBoxAndScale)
{
    const struct
    {
        int32_t index;
        Vector2 size;
        float topOfHead;
        float scale;
    } cases[] = {
        {0, {4.8f, 6.3f}, 0.5f, 0.135f},
        {1, {4.8f, 7.6f}, 0.5f, 0.135f},
        {2, {4.8f, 7.0f}, 0.5f, 0.1215f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "character " << c.index);
        ClientTuk* tuk = applyTuk(uint32_t(10 + c.index), c.index, {});
        ASSERT_NE(tuk, nullptr);
        EXPECT_EQ(tuk->getCharacterIndex(), c.index);
        EXPECT_FLOAT_EQ(tuk->getSize().x, c.size.x);
        EXPECT_FLOAT_EQ(tuk->getSize().y, c.size.y);
        EXPECT_FLOAT_EQ(tuk->getTopOfHeadOffset(), c.topOfHead);
        EXPECT_FLOAT_EQ(tuk->getModel()->getScale().getX(), c.scale);
        EXPECT_FLOAT_EQ(tuk->getModel()->getScale().getZ(), c.scale);
        EXPECT_FLOAT_EQ(tuk->getModel()->getPosition().getZ(), 2.7f);
        EXPECT_GE(tuk->getBoredomTimer(), 10.0f);
        EXPECT_LE(tuk->getBoredomTimer(), 30.0f);
        EXPECT_EQ(Client::getInstance().getCollectionListener()->getPlayer(c.index), tuk);
    }
}

// The movement animation of one frame: falling fast from a vertical speed of 2 along the side's
// down direction, else the jump; walking from a horizontal speed of 1; idle otherwise.
TEST_F(ClientWorld, TheMovementAnimationFollowsTheVelocity)
{
    struct Case
    {
        const char* name;
        bool inAir;
        int32_t side;
        Vector2 velocity;
        const char* animation;
        float value;
    };
    const Case cases[] = {
        {"falling fast above", true, 1, {0.0f, 2.0f}, "FallDownFast", 2.0f},
        {"rising above", true, 1, {0.0f, 1.9f}, "JumpUp", 1.0f},
        {"rising fast above", true, 1, {5.0f, -30.0f}, "JumpUp", 1.0f},
        {"falling fast below", true, 0, {0.0f, -2.0f}, "FallDownFast", 2.0f},
        {"rising below", true, 0, {0.0f, -1.9f}, "JumpUp", 1.0f},
        {"moving down below", true, 0, {0.0f, 2.0f}, "JumpUp", 1.0f},
        {"almost walking", false, 1, {0.99f, 0.0f}, "Idle", 1.0f},
        {"walking", false, 1, {1.0f, 0.0f}, "Walking", 1.0f},
        {"walking left", false, 1, {-3.0f, 0.0f}, "Walking", 3.0f},
    };
    uint32_t id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        level.tileKind = [side = c.side](float, float) { return side; };
        ClientTuk* tuk = applyTuk(id++, 0, {0.0f, 0.0f}, c.velocity, c.inAir);
        ASSERT_NE(tuk, nullptr);
        tuk->setBoredomTimer(5.0f);
        Client::getInstance().update(1.0f / 60.0f);
        ASSERT_EQ(tuk->getAnimationCalls().size(), 1u);
        EXPECT_EQ(tuk->getAnimationCalls()[0].name, c.animation);
        EXPECT_FLOAT_EQ(tuk->getAnimationCalls()[0].value, c.value);
        Client::getInstance().destroyObject(tuk->getRuntimeId());
    }
}

// Facing follows the sign of the horizontal speed and stays at 0; the model turns with it.
TEST_F(ClientWorld, FacingFollowsTheHorizontalSpeed)
{
    const struct
    {
        float vx;
        int32_t facing;
    } steps[] = {{0.0f, 1}, {-0.5f, -1}, {0.0f, -1}, {2.0f, 1}, {0.0f, 1}};
    for (const auto& s : steps) {
        ClientTuk* tuk = applyTuk(1, 1, {}, {s.vx, 0.0f});
        ASSERT_NE(tuk, nullptr);
        EXPECT_EQ(tuk->getFacing(), s.facing) << "vx " << s.vx;
    }
}

// Bored, the character kneels once as the timer crosses zero and then makes no animation call until
// movement or an activity pulse resets the timer.
TEST_F(ClientWorld, BoredomKneelsOnceUntilSomethingHappens)
{
    Client& client = Client::getInstance();
    ClientTuk* tuk = applyTuk(1, 0, {});
    tuk->setBoredomTimer(0.01f);
    client.update(0.02f);
    EXPECT_EQ(callNames(*tuk), std::vector<std::string>{"KneelDown"});
    client.update(0.02f);
    EXPECT_TRUE(tuk->getAnimationCalls().empty());
    client.update(5.0f);
    EXPECT_TRUE(tuk->getAnimationCalls().empty());

    TukPacket pulse = tukPacket(1, 0, {});
    pulse.touchedInhabitant = true;
    pulse.apply(0.0f);
    EXPECT_GE(tuk->getBoredomTimer(), 10.0f);
    client.update(0.02f);
    EXPECT_EQ(callNames(*tuk), std::vector<std::string>{"Idle"});

    tuk->setKneeling(true);
    applyTuk(1, 0, {}, {4.0f, 0.0f});
    client.update(0.02f);
    EXPECT_EQ(callNames(*tuk), (std::vector<std::string>{"Walking", "KneelDown"})) << "a scripted kneel wins";
    tuk->setKneeling(false);

    TukPacket resting = tukPacket(1, 0, {});
    resting.wuzCrowned = true;
    resting.apply(0.0f);
    client.update(0.02f);
    EXPECT_EQ(callNames(*tuk), std::vector<std::string>{"KneelDown"});
    EXPECT_FLOAT_EQ(tuk->getModel()->getPosition().getZ(), -8.0f) << "a resting character is drawn in front";
}

// A rider stands on the ridden character's head (the top of its box where its model has no attach
// bone), but only while both are on the same side of the split.
TEST_F(ClientWorld, ARiderStandsOnTheOtherCharactersHead)
{
    Client& client = Client::getInstance();
    level.tileKind = [](float, float y) { return y > 18.0f ? 0 : 1; };
    ClientTuk* pim = applyTuk(1, 0, {10.0f, 16.0f});
    TukPacket riding = tukPacket(2, 1, {0.0f, 0.0f}, {0.0f, 0.0f});
    riding.onMount = true;
    riding.mountId = 1;
    riding.mountOffset = Vector2(0.5f, -7.0f);
    riding.apply(0.0f);
    auto* lox = dynamic_cast<ClientTuk*>(client.findObject(2));
    ASSERT_NE(lox, nullptr);
    EXPECT_EQ(lox->getPosition(), Vector2(10.5f, 9.0f));
    client.update(0.0f);
    const Vector2 attach = pim->getAttachPoint();
    EXPECT_FLOAT_EQ(attach.x, 10.0f);
    EXPECT_FLOAT_EQ(attach.y, 16.0f - 6.3f / 2.0f);
    EXPECT_FLOAT_EQ(lox->getModel()->getPositionXY().x, 10.5f);
    EXPECT_FLOAT_EQ(lox->getModel()->getPositionXY().y, attach.y - (7.6f / 2.0f + 0.5f));

    // The ridden character moved on by 2 since the last message: the rider moves with it.
    applyTuk(1, 0, {12.0f, 20.0f});
    riding.apply(0.0f);
    EXPECT_EQ(lox->getPosition(), Vector2(12.5f, 13.0f));
    client.update(0.0f);
    EXPECT_EQ(pim->getModel()->isUpright(), 0);
    EXPECT_FLOAT_EQ(lox->getModel()->getPositionXY().y, 13.0f)
        << "across the split the rider keeps its place";

    // Riding something unknown leaves the rest of the message unapplied.
    TukPacket lost = riding;
    lost.mountId = 99;
    lost.velocity = Vector2(-5.0f, 0.0f);
    lost.apply(0.0f);
    EXPECT_EQ(lox->getVelocity(), Vector2(0.0f, 0.0f));
    EXPECT_EQ(lox->getFacing(), 1);
}

// The server characters of a test: each of the index, steered by this machine or by the peer;
// removed from the server world at the end.
class ServerCharacters
{
public:
    explicit ServerCharacters(Level* level) : level(level) {}
    ~ServerCharacters() { Server::getInstance().clear(); }
    ServerTuk* add(int32_t index, Vector2 at, bool local)
    {
        auto made = std::make_unique<ServerTuk>(level, index, at.x, at.y, -1, local);
        ServerTuk* character = made.get();
        Server::getInstance().getCollection()->add(std::move(made));
        Server::getInstance().getCollection()->flushPending();
        return character;
    }

private:
    Level* level;
};

// Online, a character whose server character the peer steers is smoothed towards each message and
// snaps to a message more than 20 units away; a character this machine steers, every local one and
// one with no server character take the message as it is. Which machine steers a character is its
// server character's say, whatever the role: a host may steer Lox, a guest Pim, either Wuz.
TEST_F(ClientWorld, RemoteCharactersAreSmoothedAndSnapWhenFarOff)
{
    const float k = 1.0f - std::pow(1.0f - 0.999f, 0.1f);
    enum Steer { kNoServer, kLocal, kPeer };
    struct Case
    {
        const char* name;
        int32_t mode;
        bool guest;
        int32_t index;
        Steer steer;
        Vector2 target;
        Vector2 expected;
    };
    const Case cases[] = {
        {"local", 0, false, 1, kPeer, {10.0f, 0.0f}, {10.0f, 0.0f}},
        {"host's own Pim", 1, false, 0, kLocal, {10.0f, 0.0f}, {10.0f, 0.0f}},
        {"host's Lox from the guest", 1, false, 1, kPeer, {10.0f, 0.0f}, {10.0f * k, 0.0f}},
        {"host steering Lox", 1, false, 1, kLocal, {10.0f, 0.0f}, {10.0f, 0.0f}},
        {"guest's Pim from the host", 1, true, 0, kPeer, {10.0f, 0.0f}, {10.0f * k, 0.0f}},
        {"guest steering Pim", 1, true, 0, kLocal, {10.0f, 0.0f}, {10.0f, 0.0f}},
        {"guest's own Lox", 1, true, 1, kLocal, {10.0f, 0.0f}, {10.0f, 0.0f}},
        {"host's Wuz from the guest", 1, false, 2, kPeer, {10.0f, 0.0f}, {10.0f * k, 0.0f}},
        {"host steering Wuz", 1, false, 2, kLocal, {10.0f, 0.0f}, {10.0f, 0.0f}},
        {"no server character", 1, false, 1, kNoServer, {10.0f, 0.0f}, {10.0f, 0.0f}},
        {"host's Lox far off", 1, false, 1, kPeer, {20.5f, 0.0f}, {20.5f, 0.0f}},
        {"host's Lox at 20", 1, false, 1, kPeer, {20.0f, 0.0f}, {20.0f * k, 0.0f}},
        {"on the ground y is taken", 1, false, 1, kPeer, {0.0f, 5.0f}, {0.0f, 5.0f}},
    };
    uint32_t id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServerCharacters server(level.level);
        if (c.steer != kNoServer) {
            server.add(c.index, {0.0f, 0.0f}, c.steer == kLocal);
        }
        network.mode = 0;
        ClientTuk* tuk = applyTuk(id, c.index, {0.0f, 0.0f});
        network.mode = c.mode;
        network.guest = c.guest;
        applyTuk(id, c.index, c.target, {}, false, 0.1f);
        EXPECT_NEAR(tuk->getPosition().x, c.expected.x, 1e-4f);
        EXPECT_NEAR(tuk->getPosition().y, c.expected.y, 1e-4f);
        Client::getInstance().destroyObject(id++);
    }
    network.mode = 0;
}

// Between messages a remote character runs on at the last message's velocity through its prediction
// box, which the level's cells stop: first along y (in the air only), then along x, and only then is
// the gap to the message closed. Lox's box is 4.8 x 7.6; the cells right of x = 10 above y = 12 are
// solid, and so is the floor from y = 30 down.
TEST_F(ClientWorld, ARemoteCharacterRunsOnAtItsVelocityAndStopsAtTheLevelsCells)
{
    level.passable = [](const Vector2& a, const Vector2& b) {
        return !(b.x >= 10.0f && a.y < 12.0f) && b.y < 30.0f;
    };
    const float dt = 0.1f;
    const float k = 1.0f - std::pow(1.0f - 0.999f, dt);
    struct Case
    {
        const char* name;
        Vector2 start;
        Vector2 velocity;
        bool inAir;
        // Where the box carried the character before the gap to the message (at start) closed.
        Vector2 carried;
        float tolerance;
    };
    const Case cases[] = {
        {"runs freely below the wall", {5.0f, 20.0f}, {40.0f, 0.0f}, false, {9.0f, 20.0f}, 1e-3f},
        {"runs into the wall", {5.0f, 8.0f}, {60.0f, 0.0f}, false, {10.0f - 2.4f, 8.0f}, 0.01f},
        {"falls onto the floor", {5.0f, 20.0f}, {0.0f, 100.0f}, true, {5.0f, 30.0f - 3.8f}, 0.01f},
        // Down first, clear of the wall's foot, then on to the right: x first would have hit it.
        {"drops below the wall, then runs on", {5.0f, 10.0f}, {60.0f, 60.0f}, true, {11.0f, 16.0f}, 1e-3f},
    };
    uint32_t id = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServerCharacters server(level.level);
        server.add(0, {0.0f, 0.0f}, true);
        server.add(1, c.start, false);
        network.mode = 0;
        ClientTuk* lox = applyTuk(id, 1, c.start, c.velocity, c.inAir);
        network.mode = 1;
        network.guest = false;
        // The message is late: the server still has Lox where it was.
        applyTuk(id, 1, c.start, c.velocity, c.inAir, dt);
        const Vector2 expected = c.carried + (c.start - c.carried) * k;
        EXPECT_NEAR(lox->getPosition().x, expected.x, c.tolerance);
        EXPECT_NEAR(lox->getPosition().y, expected.y, c.tolerance);
        const PhysicsBox* box = lox->getPredictionBox();
        ASSERT_NE(box, nullptr);
        EXPECT_NEAR(box->getPosition().x, c.carried.x, c.tolerance);
        EXPECT_NEAR(box->getPosition().y, c.carried.y, c.tolerance);
        Client::getInstance().destroyObject(id++);
    }
    network.mode = 0;
}

// The box's velocity changes at a take-off, a turn or a landing on a slope: the message of that frame
// brings the place the box reached at the new velocity, and the drawn character keeps up with it
// instead of running on at the old one and closing the gap at the smoothing's pace.
TEST_F(ClientWorld, ARemoteCharacterKeepsUpWithItsBoxWhenTheVelocityChanges)
{
    const float dt = 1.0f / 60.0f;
    struct Case
    {
        const char* name;
        Vector2 before;
        Vector2 after;
        bool inAir;
    };
    const Case cases[] = {
        {"takes off", {0.0f, 0.0f}, {0.0f, -63.67f}, true},
        {"turns", {42.0f, 0.0f}, {-42.0f, 0.0f}, false},
        {"starts to fall", {20.0f, 0.0f}, {20.0f, 30.0f}, true},
    };
    uint32_t id = 30;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServerCharacters server(level.level);
        server.add(0, {0.0f, 0.0f}, true);
        const Vector2 start(5.0f, 20.0f);
        server.add(1, start, false);
        network.mode = 0;
        ClientTuk* lox = applyTuk(id, 1, start, c.before, c.inAir);
        network.mode = 1;
        network.guest = false;
        const Vector2 reached = start + c.after * dt;
        applyTuk(id, 1, reached, c.after, c.inAir, dt);
        EXPECT_NEAR(lox->getPosition().x, reached.x, 1e-3f);
        EXPECT_NEAR(lox->getPosition().y, reached.y, 1e-3f);
        Client::getInstance().destroyObject(id++);
    }
    network.mode = 0;
}

// Pim's server box has crossed the split downward while his model still stands upright on the side
// above it: Lox riding him goes to the top of that box on its new side, not to the bone.
TEST_F(ClientWorld, TheAttachPointFollowsAServerBoxThatCrossedTheSplitFirst)
{
    level.tileKind = [](float, float y) { return y > 18.0f ? 0 : 1; };
    ClientTuk* pim = applyTuk(1, 0, {10.0f, 16.0f});
    Client::getInstance().update(0.0f);
    ASSERT_EQ(pim->getModel()->isUpright(), 1);
    const Vector2 bone = pim->getAttachPoint();
    ServerCharacters server(level.level);
    ServerTuk* character = server.add(0, {12.0f, 24.0f}, true);
    ASSERT_EQ(character->getBox()->getRegionValue(), 0);
    const Vector2 attach = pim->getAttachPoint();
    EXPECT_FLOAT_EQ(attach.x, 12.0f);
    EXPECT_FLOAT_EQ(attach.y, character->getBox()->getBottom());
    EXPECT_NE(attach, bone);
    // Once the box is back on the model's side, the bone carries the rider again.
    character->getBox()->setPosition(10.0f, 16.0f);
    EXPECT_EQ(pim->getAttachPoint(), bone);
}

// The light flickers faster the farther Pim and Lox are apart, each at its own speeds; Wuz's stays.
TEST_F(ClientWorld, LightPhaseSpeedsGrowWithTheDistance)
{
    struct Case
    {
        float distance;
        float pimSpeed;
        float loxSpeed;
    };
    const Case cases[] = {{0.0f, 1.0f, 1.0f},
                          {7.0f, 1.0f, 1.0f},
                          {26.0f, 2.0f, 1.5f},
                          {45.0f, 3.0f, 2.0f},
                          {90.0f, 3.0f, 2.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "distance " << c.distance);
        ClientTuk* pim = applyTuk(1, 0, {0.0f, 0.0f});
        ClientTuk* lox = applyTuk(2, 1, {c.distance, 0.0f});
        ClientTuk* wuz = applyTuk(3, 2, {0.0f, 0.0f});
        Client::getInstance().update(0.25f);
        EXPECT_NEAR(pim->getLightPhase(), 0.25f * c.pimSpeed, 1e-5f);
        EXPECT_NEAR(lox->getLightPhase(), 0.25f * c.loxSpeed, 1e-5f);
        EXPECT_EQ(wuz->getLightPhase(), 0.0f);
        EXPECT_NEAR(pim->getPhaseSine(), std::sin(0.25f * c.pimSpeed), 1e-5f);
        Client::getInstance().clearObjects();
    }
    ClientTuk* alone = applyTuk(1, 0, {});
    for (int i = 0; i < 10; ++i) {
        Client::getInstance().update(0.25f);
    }
    EXPECT_NEAR(alone->getLightPhase(), 7.5f - 2.0f * 3.14159265f, 1e-4f)
        << "alone at the far speed, wrapped";
}

// The screen position is computed once per frame and shared by every caller of that frame.
TEST_F(ClientWorld, TheScreenPositionIsComputedOncePerFrame)
{
    ClientTuk* tuk = applyTuk(1, 0, {1.0f, 1.0f});
    Client::getInstance().update(0.0f);
    const Vector2 first = tuk->getScreenPosition();
    applyTuk(1, 0, {30.0f, -20.0f});
    Client::getInstance().getTopScene();
    tuk->getModel()->setPosition(30.0f, -20.0f);
    EXPECT_EQ(tuk->getScreenPosition(), first);
    Client::getInstance().update(0.0f);
    EXPECT_NE(tuk->getScreenPosition(), first);
}

// The dance of a totem's step: the third even while carrying, the first two only when not.
TEST(ClientTukDances, TheDanceStepPicksTheDance)
{
    const char* const free[] = {nullptr,  nullptr,  "Dance1", "Dance1", "Dance1",
                                "Dance1", "Dance2", "Dance2", "Dance2", "Dance3"};
    for (int32_t step = 0; step <= 9; ++step) {
        SCOPED_TRACE(testing::Message() << "step " << step);
        const char* dance = ClientTuk::chooseDance(step, false);
        EXPECT_STREQ(dance == nullptr ? "none" : dance, free[step] == nullptr ? "none" : free[step]);
        const char* carrying = ClientTuk::chooseDance(step, true);
        EXPECT_STREQ(carrying == nullptr ? "none" : carrying, step == 9 ? "Dance3" : "none");
    }
}

} // namespace
