#include "ClientTestSupport.h"

#include "Client/Client.h"
#include "Client/ClientGravityLeak.h"
#include "Client/ClientObjectCollectionListener.h"
#include "Client/Model.h"

#include "Foundation/Constants.h"
#include "Networking/ObjectStatePackets.h"
#include "Presentation/BubblePaletteControllers.h"
#include "Presentation/ClientServices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace {

using ClientTest::ClientWorld;

constexpr float kFrame = 1.0f / 60.0f;

GravityLeakPacket leakPacket(uint32_t runtimeId, Vector2 position, float radius, bool occupied = false,
                             float direction = -1.0f)
{
    GravityLeakPacket packet;
    packet.runtimeId = runtimeId;
    packet.position = position;
    packet.radius = radius;
    packet.hasContents = occupied;
    packet.direction = direction;
    return packet;
}

ClientGravityLeak* applyLeak(GravityLeakPacket packet)
{
    packet.apply(kFrame);
    return dynamic_cast<ClientGravityLeak*>(Client::getInstance().findObject(packet.runtimeId));
}

} // namespace

// The radius sets the blob's scale, 1 at 13 units, and the circle the leak answers for: a point on it
// is inside, one a little beyond is not, whichever way it lies from the centre.
TEST_F(ClientWorld, ALeakContainsThePointsWithinItsRadius)
{
    const struct
    {
        float radius;
        float scale;
    } cases[] = {{13.0f, 1.0f}, {6.5f, 0.5f}, {26.0f, 2.0f}};
    const Vector2 centre(40.0f, -12.0f);
    uint32_t id = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.radius);
        ClientGravityLeak* leak = applyLeak(leakPacket(++id, centre, c.radius));
        ASSERT_NE(leak, nullptr);
        EXPECT_FLOAT_EQ(leak->getScale(), c.scale);
        EXPECT_FLOAT_EQ(leak->getModel()->getScale().getX(), c.scale);
        EXPECT_EQ(leak->getModel()->getPositionXY(), centre);
        EXPECT_TRUE(leak->contains(centre.x, centre.y));
        for (float angle = 0.0f; angle < 2.0f * std::numbers::pi_v<float>; angle += 0.7f) {
            SCOPED_TRACE(angle);
            const Vector2 along(std::cos(angle), std::sin(angle));
            EXPECT_TRUE(leak->contains(centre.x + along.x * c.radius * 0.999f,
                                       centre.y + along.y * c.radius * 0.999f));
            EXPECT_FALSE(
                leak->contains(centre.x + along.x * c.radius * 1.01f, centre.y + along.y * c.radius * 1.01f));
        }
        // Exactly on the circle.
        EXPECT_TRUE(leak->contains(centre.x + c.radius, centre.y));
        EXPECT_TRUE(leak->contains(centre.x, centre.y - c.radius));
        Client::getInstance().destroyObject(id);
    }
}

// Occupied, the ripples rise by 0.1 a second towards 0.04, and fall back to 0.01 once the leak is
// empty again; one occupied frame lifts them to about 0.0117.
TEST_F(ClientWorld, ALeakRipplesHarderWhileOccupied)
{
    ClientGravityLeak* leak = applyLeak(leakPacket(5, {0.0f, 0.0f}, 13.0f));
    ASSERT_NE(leak, nullptr);
    EXPECT_FALSE(leak->isOccupied());
    EXPECT_FLOAT_EQ(leak->getRippleAmplitude(), GRAVITY_LEAKS_RIPPLE_AMPLITUDE_UNOCCUPIED);
    leak->update(kFrame);
    EXPECT_FLOAT_EQ(leak->getRippleAmplitude(), 0.01f) << "no lower than the unoccupied height";

    applyLeak(leakPacket(5, {0.0f, 0.0f}, 13.0f, true));
    EXPECT_TRUE(leak->isOccupied());
    leak->update(kFrame);
    EXPECT_NEAR(leak->getRippleAmplitude(), 0.0117f, 1e-4f);
    applyLeak(leakPacket(5, {0.0f, 0.0f}, 13.0f, false));
    leak->update(kFrame);
    EXPECT_FLOAT_EQ(leak->getRippleAmplitude(), 0.01f);

    applyLeak(leakPacket(5, {0.0f, 0.0f}, 13.0f, true));
    for (int frame = 0; frame < 17; ++frame) {
        leak->update(kFrame);
    }
    EXPECT_LT(leak->getRippleAmplitude(), 0.04f);
    for (int frame = 0; frame < 4; ++frame) {
        leak->update(kFrame);
    }
    EXPECT_FLOAT_EQ(leak->getRippleAmplitude(), 0.04f) << "0.3 seconds reach the occupied height and stop";
    applyLeak(leakPacket(5, {0.0f, 0.0f}, 13.0f, false));
    leak->update(0.15f);
    EXPECT_NEAR(leak->getRippleAmplitude(), 0.025f, 1e-6f);
    leak->update(1.0f);
    EXPECT_FLOAT_EQ(leak->getRippleAmplitude(), 0.01f);
}

// The circle follows the model's x scale as the wobble leaves it in this frame, not the radius of the
// message; the next frame starts again from the radius's scale.
TEST_F(ClientWorld, ALeakAnswersWithTheWobbledWidthOfThisFrame)
{
    ClientGravityLeak* leak = applyLeak(leakPacket(6, {0.0f, 0.0f}, 13.0f));
    ASSERT_NE(leak, nullptr);
    leak->update(kFrame);
    const float wobbled = leak->getModel()->getScale().getX() * GRAVITY_LEAKS_RADIUS;
    EXPECT_TRUE(leak->contains(wobbled * 0.999f, 0.0f));
    EXPECT_FALSE(leak->contains(wobbled * 1.001f, 0.0f));

    // A wobble stretched wide, then squeezed.
    leak->getModel()->setScale(1.5f, 1.0f);
    EXPECT_TRUE(leak->contains(19.0f, 0.0f));
    leak->getModel()->setScale(0.5f, 1.0f);
    EXPECT_FALSE(leak->contains(7.0f, 0.0f));
    EXPECT_FALSE(leak->contains(0.0f, 7.0f));
    leak->getModel()->setScale(1.5f, 1.0f);
    applyLeak(leakPacket(6, {0.0f, 0.0f}, 13.0f));
    leak->getModel()->setScale(1.5f, 1.0f);
    leak->update(0.0f);
    EXPECT_FALSE(leak->contains(19.0f, 0.0f)) << "the frame restores the radius's scale before its wobble";
}

// The level asks the client world's leaks, through the collection listener's list, whether a point is
// inside one; a destroyed leak answers no more.
TEST_F(ClientWorld, TheLevelsLeakQueryAsksEveryLeakOfTheList)
{
    ClientServices& services = getClientServices();
    EXPECT_FALSE(services.isInGravityLeak(Vector2(0.0f, 0.0f)));
    EXPECT_FALSE(services.mayHoldGravityLeaks()) << "with no leak the level need not ask";
    ASSERT_NE(applyLeak(leakPacket(7, {0.0f, 0.0f}, 13.0f)), nullptr);
    EXPECT_TRUE(services.mayHoldGravityLeaks());
    ASSERT_NE(applyLeak(leakPacket(8, {100.0f, 20.0f}, 6.5f, true, 1.0f)), nullptr);
    EXPECT_EQ(Client::getInstance().getCollectionListener()->getGravityLeaks().size(), 2u);
    EXPECT_TRUE(services.isInGravityLeak(Vector2(5.0f, 5.0f)));
    EXPECT_TRUE(services.isInGravityLeak(Vector2(100.0f, 26.0f)));
    EXPECT_FALSE(services.isInGravityLeak(Vector2(100.0f, 27.0f)));
    EXPECT_FALSE(services.isInGravityLeak(Vector2(50.0f, 0.0f)));
    Client::getInstance().destroyObject(8);
    EXPECT_FALSE(services.isInGravityLeak(Vector2(100.0f, 26.0f)));
    EXPECT_TRUE(services.isInGravityLeak(Vector2(5.0f, 5.0f)));
    EXPECT_TRUE(services.mayHoldGravityLeaks()) << "one leak is left";
    Client::getInstance().destroyObject(7);
    EXPECT_FALSE(services.isInGravityLeak(Vector2(5.0f, 5.0f)));
    EXPECT_FALSE(services.mayHoldGravityLeaks());
}

// The leak sits far behind the world, lying flat towards the camera.
TEST_F(ClientWorld, ALeakStandsBehindTheWorld)
{
    ClientGravityLeak* leak = applyLeak(leakPacket(9, {3.0f, 4.0f}, 13.0f));
    ASSERT_NE(leak, nullptr);
    EXPECT_FLOAT_EQ(leak->getModel()->getPosition().getZ(), Z_DEPTHS_GRAVITY_LEAKS);
    EXPECT_FLOAT_EQ(leak->getModel()->getRotation().getX(), std::numbers::pi_v<float> / 2.0f);
    EXPECT_NE(leak->getPaletteController(), nullptr);
    EXPECT_EQ(leak->getModel()->getPaletteController(),
              static_cast<PaletteController*>(leak->getPaletteController()));
    EXPECT_EQ(leak->getPosition(), Vector2(0.0f, 0.0f)) << "its place is its model's";
}

// Values a leak cannot show make no leak and move none: not numbers, a negative radius (the blob
// turned inside out) or a message of another class under the leak's type.
TEST_F(ClientWorld, LeakMessagesWithValuesItCannotShowAreDropped)
{
    ClientGravityLeak* leak = applyLeak(leakPacket(4, {1.0f, 2.0f}, 13.0f));
    ASSERT_NE(leak, nullptr);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const GravityLeakPacket cases[] = {
        leakPacket(0, {nan, 0.0f}, 13.0f), leakPacket(0, {0.0f, inf}, 13.0f),
        leakPacket(0, {0.0f, 0.0f}, nan),  leakPacket(0, {0.0f, 0.0f}, -1.0f),
        leakPacket(0, {0.0f, 0.0f}, inf),  leakPacket(0, {0.0f, 0.0f}, 13.0f, false, nan),
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        GravityLeakPacket fresh = cases[i];
        fresh.runtimeId = 60;
        EXPECT_EQ(applyLeak(fresh), nullptr);
        GravityLeakPacket existing = cases[i];
        existing.runtimeId = 4;
        existing.apply(kFrame);
        EXPECT_EQ(leak->getModel()->getPositionXY(), Vector2(1.0f, 2.0f));
        EXPECT_FLOAT_EQ(leak->getScale(), 1.0f);
    }
    TrinkPacket other;
    other.objectType = ObjectType::GravityLeak;
    other.runtimeId = 61;
    other.apply(kFrame);
    EXPECT_EQ(Client::getInstance().findObject(61), nullptr);
}

// A spawner is a mirror without a model; its messages change nothing.
TEST_F(ClientWorld, ASpawnersMessagesChangeNothing)
{
    GravityLeakSpawnerPacket packet;
    packet.runtimeId = 12;
    packet.apply(kFrame);
    ClientObject* spawner = Client::getInstance().findObject(12);
    ASSERT_NE(dynamic_cast<ClientGravityLeakSpawner*>(spawner), nullptr);
    EXPECT_EQ(spawner->getModel(), nullptr);
    packet.apply(kFrame);
    Client::getInstance().update(kFrame);
    EXPECT_EQ(spawner->getModel(), nullptr);
    EXPECT_EQ(spawner->getPosition(), Vector2(0.0f, 0.0f));
    EXPECT_TRUE(Client::getInstance().getCollectionListener()->getGravityLeaks().empty());
    EXPECT_EQ(Client::getInstance().getObjects().size(), 1u);
}
