#include "ClientTestSupport.h"

#include "Client/Client.h"
#include "Client/ClientTrink.h"
#include "Client/Model.h"

#include "Networking/ObjectStatePackets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace {

using ClientTest::ClientWorld;

constexpr float kFrame = 1.0f / 60.0f;
constexpr uint32_t kTrinkId = 30;

ClientTrink* applyTrink(Vector2 position, uint32_t runtimeId = kTrinkId)
{
    TrinkPacket packet;
    packet.runtimeId = runtimeId;
    packet.position = position;
    packet.apply(kFrame);
    return dynamic_cast<ClientTrink*>(Client::getInstance().findObject(runtimeId));
}

} // namespace

// The nearest player sets the spin: slowest from 60 units out, fastest within 6, and a later player
// counts only when it is strictly nearer (with equal distances the speed is the same either way).
TEST_F(ClientWorld, ATrinkSpinsFasterTheNearerTheNearestPlayerComes)
{
    const struct
    {
        const char* name;
        Vector2 pim;
        Vector2 lox;
        float speed;
    } cases[] = {
        {"33 units", {53.0f, 10.0f}, {20.0f, 200.0f}, 5.2f},
        {"100 units", {20.0f, 110.0f}, {20.0f, -150.0f}, 0.4f},
        {"3 units", {20.0f, 200.0f}, {23.0f, 10.0f}, 10.0f},
        {"two at 33 units", {53.0f, 10.0f}, {20.0f, 43.0f}, 5.2f},
        {"the later player nearer", {20.0f, 60.0f}, {20.0f, 30.0f}, 0.4f + 9.6f * 40.0f / 54.0f},
    };
    uint32_t id = kTrinkId;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClientTrink* trink = applyTrink({20.0f, 10.0f}, ++id);
        ASSERT_NE(trink, nullptr);
        ASSERT_NE(applyTuk(1, 0, c.pim), nullptr);
        ASSERT_NE(applyTuk(2, 1, c.lox), nullptr);
        trink->update(0.5f);
        EXPECT_NEAR(trink->getRotationSpeed().getY(), c.speed, 1e-4f);
        EXPECT_EQ(trink->getRotationSpeed().getX(), 0.0f);
        trink->update(0.25f);
        const float turned = c.speed * 0.75f;
        EXPECT_NEAR(trink->getRotation().getY(), turned, 1e-4f);
        EXPECT_NEAR(trink->getModel()->getRotation().getY(), turned, 1e-4f);
        EXPECT_FLOAT_EQ(trink->getModel()->getRotation().getX(), std::numbers::pi_v<float> / 2.0f);
    }
}

// Without a player nothing turns, neither before the first player came nor after the last one left.
TEST_F(ClientWorld, ATrinkWithoutPlayersKeepsItsLastRotation)
{
    ClientTrink* trink = applyTrink({0.0f, 0.0f});
    ASSERT_NE(trink, nullptr);
    Client::getInstance().update(kFrame);
    EXPECT_EQ(trink->getRotation().getY(), 0.0f);
    EXPECT_EQ(trink->getModel()->getRotation().getX(), 0.0f) << "no rotation is given before a player";
    EXPECT_FLOAT_EQ(trink->getRotationSpeed().getY(), 0.4f);

    ASSERT_NE(applyTuk(1, 0, {3.0f, 0.0f}), nullptr);
    trink->update(1.0f);
    EXPECT_NEAR(trink->getRotation().getY(), 10.0f, 1e-4f);
    Client::getInstance().destroyObject(1);
    for (int frame = 0; frame < 3; ++frame) {
        trink->update(1.0f);
    }
    EXPECT_NEAR(trink->getRotation().getY(), 10.0f, 1e-4f);
    EXPECT_NEAR(trink->getModel()->getRotation().getY(), 10.0f, 1e-4f);
}

// The trink stands where the messages place it, small, and keeps its depth; a place that is not a
// number makes no trink and moves none.
TEST_F(ClientWorld, ATrinkFollowsItsMessagesAndRefusesPlacesThatAreNoNumbers)
{
    ClientTrink* trink = applyTrink({4.0f, 5.0f});
    ASSERT_NE(trink, nullptr);
    EXPECT_FLOAT_EQ(trink->getModel()->getScale().getX(), 0.3f);
    const float depth = trink->getModel()->getPosition().getZ();
    applyTrink({-7.0f, 8.5f});
    EXPECT_EQ(trink->getModel()->getPositionXY(), Vector2(-7.0f, 8.5f));
    EXPECT_EQ(trink->getModel()->getPosition().getZ(), depth);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    applyTrink({nan, 1.0f});
    EXPECT_EQ(trink->getModel()->getPositionXY(), Vector2(-7.0f, 8.5f));
    EXPECT_EQ(applyTrink({1.0f, std::numeric_limits<float>::infinity()}, 99), nullptr);
}
