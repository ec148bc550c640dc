/*
 * Checks the client's diamonds, diamond cores and rain diamonds by applying network packets and
 * looking at the objects that result. The apply helpers fill a packet, apply it and look the
 * object up in the Client by its runtime id, so a packet with a known id reaches the existing
 * object and a new id makes a new one. Time passes by calling update on the client or on one
 * object. Tests that run through a table either reuse one id on purpose or destroy the object
 * before the next row.
 */
#include "ClientTestSupport.h"

#include "Client/Client.h"
#include "Client/ClientDiamonds.h"
#include "Client/Model.h"

#include "Foundation/Constants.h"
#include "Foundation/Random.h"
#include "Networking/ObjectStatePackets.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using ClientTest::ClientWorld;

constexpr float kPi = 3.14159265358979f;

// The cast gives null when the client holds no object of this id or one of another class, so
// callers can assert on the result.
ClientDiamond* applyDiamond(uint32_t id, Vector2 position, float scale, float rotationSpeed)
{
    DiamondPacket packet;
    packet.runtimeId = id;
    packet.position = position;
    packet.scale = scale;
    packet.rotationSpeed = rotationSpeed;
    packet.apply(1.0f / 60.0f);
    return dynamic_cast<ClientDiamond*>(Client::getInstance().findObject(id));
}

ClientDiamondCore* applyCore(uint32_t id, Vector2 position = {})
{
    DiamondCorePacket packet;
    packet.runtimeId = id;
    packet.position = position;
    packet.apply(1.0f / 60.0f);
    return dynamic_cast<ClientDiamondCore*>(Client::getInstance().findObject(id));
}

ClientDiamondRain* applyRain(uint32_t id, Vector2 position = {})
{
    DiamondRainPacket packet;
    packet.runtimeId = id;
    packet.position = position;
    packet.apply(1.0f / 60.0f);
    return dynamic_cast<ClientDiamondRain*>(Client::getInstance().findObject(id));
}

// Restores the two debug switches the pointer depends on.
struct DebugSwitches
{
    bool enable = DEBUGGING_ENABLE_DIAMOND_POINTER;
    bool disableAll = DEBUGGING_DISABLE_ALL_DEBUG_STUFF;
    // Runs on every way out of the test, also when a fatal assertion returns early, so changed
    // globals do not reach later tests.
    ~DebugSwitches()
    {
        DEBUGGING_ENABLE_DIAMOND_POINTER = enable;
        DEBUGGING_DISABLE_ALL_DEBUG_STUFF = disableAll;
    }
};

} // namespace

// Every gem sits in front of the characters, in the two diamond swatches, at its own scale.
TEST_F(ClientWorld, GemsAreMadeAtTheirScalesAndDepth)
{
    // A size factor of 1 is the diamond's full size, the 0.25 expected below.
    const Model* diamond = applyDiamond(1, {3.0f, 4.0f}, 1.0f, 0.0f)->getModel();
    const Model* core = applyCore(2, {5.0f, 6.0f})->getModel();
    const Model* rain = applyRain(3, {7.0f, 8.0f})->getModel();
    const struct
    {
        const char* name;
        const Model* model;
        float scale;
        Vector2 position;
    } cases[] = {
        {"diamond", diamond, 0.25f, {3.0f, 4.0f}},
        {"core", core, 0.2f, {5.0f, 6.0f}},
        {"rain", rain, 0.21f, {7.0f, 8.0f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(c.model->getScale().getX(), c.scale);
        EXPECT_FLOAT_EQ(c.model->getPosition().getZ(), Z_DEPTHS_DIAMOND);
        EXPECT_FLOAT_EQ(c.model->getPositionXY().x, c.position.x);
        EXPECT_FLOAT_EQ(c.model->getPositionXY().y, c.position.y);
    }
}

// The size factor is clamped to 0..1 between the end and the start scale.
TEST_F(ClientWorld, DiamondScaleFollowsTheClampedSizeFactor)
{
    // Between the limits the scale is 0.15 + factor × 0.1, so 0.5 gives 0.2; 2 and -1 end at the
    // same scales as 1 and 0.
    const struct
    {
        float factor;
        float scale;
    } cases[] = {{2.0f, 0.25f}, {1.0f, 0.25f}, {0.5f, 0.2f}, {0.0f, 0.15f}, {-1.0f, 0.15f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "factor " << c.factor);
        // The id stays 1, so from the second row on the message has to rescale a diamond that
        // already exists.
        ClientDiamond* diamond = applyDiamond(1, {}, c.factor, 0.0f);
        ASSERT_NE(diamond, nullptr);
        EXPECT_FLOAT_EQ(diamond->getModel()->getScale().getX(), c.scale);
        EXPECT_FLOAT_EQ(diamond->getModel()->getScale().getY(), c.scale);
    }
}

// The angle grows every frame at the message's speed, but the model takes it only from a message.
TEST_F(ClientWorld, DiamondSpinsBetweenMessagesButTurnsOnlyOnOne)
{
    Client& client = Client::getInstance();
    ClientDiamond* diamond = applyDiamond(1, {}, 1.0f, 3.0f);
    ASSERT_NE(diamond, nullptr);
    client.update(0.25f);
    client.update(0.25f);
    // Two updates of 0.25 s at speed 3 make 1.5, while the model still shows the 0 it got from the
    // first message.
    EXPECT_FLOAT_EQ(diamond->getAngle(), 1.5f);
    EXPECT_FLOAT_EQ(diamond->getModel()->getRotation().getZ(), 0.0f);
    // This message brings the gathered 1.5 to the model and sets the new speed; 0.5 s at -2 then
    // takes the angle to 0.5 without moving the model.
    applyDiamond(1, {}, 1.0f, -2.0f);
    EXPECT_FLOAT_EQ(diamond->getModel()->getRotation().getZ(), 1.5f);
    client.update(0.5f);
    EXPECT_FLOAT_EQ(diamond->getAngle(), 0.5f);
    EXPECT_FLOAT_EQ(diamond->getModel()->getRotation().getZ(), 1.5f);
}

// Each core draws its own speed of 4 to 6 and its own direction, in the order they are made.
TEST_F(ClientWorld, CoresMadeInOneFrameSpinIndependently)
{
    seedRandom(11);
    // Draws the two speeds in advance; seeding again with the same number makes the cores draw the
    // same ones.
    const float first = randomFloatRandomSign(4.0f, 6.0f);
    const float second = randomFloatRandomSign(4.0f, 6.0f);
    // Opposite signs are needed for the test to show that the direction is drawn per core. If the
    // random sequence changes, another seed has to be picked.
    ASSERT_LT(first * second, 0.0f) << "the seed is meant to give opposite directions";
    seedRandom(11);
    // The order matters: the first core made must receive the first draw.
    ClientDiamondCore* a = applyCore(1);
    ClientDiamondCore* b = applyCore(2);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_FLOAT_EQ(a->getSpinSpeed(), first);
    EXPECT_FLOAT_EQ(b->getSpinSpeed(), second);
    for (const ClientDiamondCore* core : {a, b}) {
        EXPECT_GE(std::fabs(core->getSpinSpeed()), 4.0f);
        EXPECT_LE(std::fabs(core->getSpinSpeed()), 6.0f);
    }
}

// The friction is 4 % per sixtieth of a second: 1 − 0.96² over a thirtieth; the model turns by π
// times the slowed speed per second.
TEST_F(ClientWorld, CoreFrictionIsTheSameAtAnyFrameRate)
{
    // kept is 0.96 to the power of dt × 60: one sixtieth keeps 0.96, a thirtieth 0.96² = 0.9216,
    // and no time keeps everything.
    const struct
    {
        float dt;
        float kept;
    } cases[] = {{1.0f / 60.0f, 0.96f}, {1.0f / 30.0f, 0.9216f}, {0.0f, 1.0f}};
    uint32_t id = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "dt " << c.dt);
        ClientDiamondCore* core = applyCore(id);
        ASSERT_NE(core, nullptr);
        // The starting speed is random, so the expected one is worked out from what this core
        // drew.
        const float before = core->getSpinSpeed();
        core->update(c.dt);
        EXPECT_NEAR(core->getSpinSpeed(), before * c.kept, 1e-5f);
        // getSpinSpeed is read after the update, so the turn is expected from the slowed speed,
        // not the one before friction.
        EXPECT_NEAR(core->getModel()->getRotation().getZ(), c.dt * kPi * core->getSpinSpeed(), 1e-6f);
        // A new core with a new id for each row starts from rotation 0, so the turn of one row
        // does not add to the next.
        Client::getInstance().destroyObject(id++);
    }
}

TEST_F(ClientWorld, RainDiamondsTumbleAboutTheVerticalAxis)
{
    ClientDiamondRain* rain = applyRain(1, {2.0f, 3.0f});
    ASSERT_NE(rain, nullptr);
    const Vectormath::Aos::Vector3 spin = rain->getSpin();
    EXPECT_FLOAT_EQ(spin.getX(), 0.0f);
    EXPECT_FLOAT_EQ(spin.getZ(), 0.0f);
    EXPECT_LE(std::fabs(spin.getY()), 2.0f);
    // Two unequal steps add up to 0.75 s at an unchanged speed; unlike a core, a rain diamond does
    // not slow down.
    rain->update(0.5f);
    rain->update(0.25f);
    EXPECT_FLOAT_EQ(rain->getModel()->getRotation().getY(), spin.getY() * 0.75f);
    EXPECT_FLOAT_EQ(rain->getModel()->getRotation().getX(), 0.0f);
}

// The pointer exists only with the diamond pointer on and debugging allowed.
TEST_F(ClientWorld, RainPointerOnlyWhileDebuggingIsAllowed)
{
    DebugSwitches restore;
    const struct
    {
        bool enable;
        bool disableAll;
        bool pointer;
    } cases[] = {{true, true, false}, {false, true, false}, {false, false, false}, {true, false, true}};
    // Each row needs a new diamond, so the pointer is checked on one made under that row's
    // switches.
    uint32_t id = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "enable " << c.enable << ", all debug disabled " << c.disableAll);
        DEBUGGING_ENABLE_DIAMOND_POINTER = c.enable;
        DEBUGGING_DISABLE_ALL_DEBUG_STUFF = c.disableAll;
        ClientDiamondRain* rain = applyRain(id);
        ASSERT_NE(rain, nullptr);
        EXPECT_EQ(rain->getPointer() != nullptr, c.pointer);
        // Updates the diamond with and without a pointer, so the update has to cope with a null
        // one.
        rain->update(1.0f / 60.0f);
        Client::getInstance().destroyObject(id++);
    }
}

// A message of another class under a collectable's type, or an inhabitant facing outside -1..1,
// makes no object and changes none.
TEST_F(ClientWorld, MessagesOfTheWrongClassOrFacingMakeNothing)
{
    Client& client = Client::getInstance();
    DiamondRainPacket rainAsDiamond;
    // The type field now says Diamond while the object is still a DiamondRainPacket; the type
    // alone must not be enough to make a diamond.
    rainAsDiamond.objectType = ObjectType::Diamond;
    rainAsDiamond.runtimeId = 1;
    rainAsDiamond.apply(1.0f / 60.0f);
    EXPECT_EQ(client.findObject(1), nullptr);

    InhabitantPacket turned;
    turned.runtimeId = 2;
    turned.size = 1.0f;
    turned.facing = 5;
    turned.apply(1.0f / 60.0f);
    EXPECT_EQ(client.findObject(2), nullptr);

    ClientDiamondCore* core = applyCore(3, {1.0f, 1.0f});
    ASSERT_NE(core, nullptr);
    // Uses the id of the core made above, so this tests a change to an existing object: the core
    // must stay at x = 1 and not move to 9.
    DiamondPacket diamondAsCore;
    diamondAsCore.objectType = ObjectType::DiamondCore;
    diamondAsCore.runtimeId = 3;
    diamondAsCore.position = Vector2(9.0f, 9.0f);
    diamondAsCore.apply(1.0f / 60.0f);
    EXPECT_FLOAT_EQ(core->getModel()->getPositionXY().x, 1.0f);
}
