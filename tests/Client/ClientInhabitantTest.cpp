#include "ClientTestSupport.h"

#include "Client/Client.h"
#include "Client/ClientInhabitant.h"
#include "Client/Eyes.h"
#include "Client/Model.h"

#include "Foundation/Constants.h"
#include "Networking/ObjectStatePackets.h"
#include "Presentation/ColorPaletteControllers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using ClientTest::ClientWorld;

InhabitantPacket inhabitantPacket(uint32_t id, float size, Vector2 position = {10.0f, 20.0f},
                                  int32_t facing = 1)
{
    InhabitantPacket packet;
    packet.runtimeId = id;
    packet.size = size;
    packet.position = position;
    packet.facing = facing;
    return packet;
}

ClientInhabitant* apply(const InhabitantPacket& packet)
{
    InhabitantPacket copy = packet;
    copy.apply(1.0f / 60.0f);
    return dynamic_cast<ClientInhabitant*>(Client::getInstance().findObject(packet.runtimeId));
}

// The width of the eye pair as its quads stand in the eyes' own frame.
float eyePairWidth(const Eyes& eyes)
{
    const std::vector<float>& p = eyes.getOpenGeometry().positions;
    float lo = 0.0f;
    float hi = 0.0f;
    for (size_t i = 0; i < p.size(); i += 3) {
        lo = i == 0 ? p[i] : std::min(lo, p[i]);
        hi = i == 0 ? p[i] : std::max(hi, p[i]);
    }
    return hi - lo;
}

} // namespace

// Bigger inhabitants are drawn bigger and brighter, in front of nothing but the fins' depth.
TEST_F(ClientWorld, InhabitantScaleAndBrightnessFollowItsSize)
{
    const struct
    {
        float size;
        float brightness;
        float scale;
    } cases[] = {{1.0f, 1.0f, 0.22f}, {1.8f, 1.24f, 0.396f}, {0.8f, 0.94f, 0.176f}};
    uint32_t id = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.size);
        ClientInhabitant* inhabitant = apply(inhabitantPacket(id++, c.size));
        ASSERT_NE(inhabitant, nullptr);
        ASSERT_NE(inhabitant->getPaletteController(), nullptr);
        EXPECT_FLOAT_EQ(inhabitant->getPaletteController()->getBrightness(), c.brightness);
        EXPECT_FLOAT_EQ(inhabitant->getModel()->getScale().getX(), c.scale);
        EXPECT_FLOAT_EQ(inhabitant->getModel()->getPosition().getZ(), Z_DEPTHS_FIN);
    }
}

// The look target is taken only while upright and focused, and then decides the facing by the side
// it is on; otherwise the message's facing stands and the eyes look at nothing.
TEST_F(ClientWorld, InhabitantLooksAtItsFocusOnlyWhileUprightAndFocused)
{
    const struct
    {
        const char* name;
        float roll;
        bool unfocused;
        Vector2 target;
        int32_t facing;
        bool looking;
    } cases[] = {
        {"target to the left", 0.0f, false, {4.0f, 20.0f}, -1, true},
        {"target to the right", 0.0f, false, {14.0f, 15.0f}, 1, true},
        {"target straight above", 0.0f, false, {10.0f, 5.0f}, 0, true},
        {"rolling a little", 0.001f, false, {14.0f, 20.0f}, -1, false},
        {"unfocused", 0.0f, true, {14.0f, 20.0f}, -1, false},
    };
    uint32_t id = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InhabitantPacket packet = inhabitantPacket(id++, 1.0f, {10.0f, 20.0f}, -1);
        ClientInhabitant* inhabitant = apply(packet);
        ASSERT_NE(inhabitant, nullptr);
        // A focused message first, so a later one has a target to clear.
        packet.hasFocus = true;
        packet.focusPosition = Vector2(30.0f, 20.0f);
        apply(packet);
        packet.rollAngle = c.roll;
        packet.unfocused = c.unfocused;
        packet.focusPosition = c.target;
        apply(packet);
        EXPECT_EQ(inhabitant->getFacing(), c.facing);
        EXPECT_EQ(inhabitant->getEyes()->isLookingAtTarget(), c.looking);
    }
}

// While unfocused the eyes are placed 0.6 units behind the body, against the facing; any other caller
// gets the body's position, and a focused inhabitant's eyes sit on it.
TEST_F(ClientWorld, UnfocusedEyesTrailTheBody)
{
    const struct
    {
        bool unfocused;
        int32_t facing;
        float eyeX;
    } cases[] = {{true, 1, 9.4f}, {true, -1, 10.6f}, {true, 0, 10.6f}, {false, 1, 10.0f}, {false, -1, 10.0f}};
    uint32_t id = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "unfocused " << c.unfocused << ", facing " << c.facing);
        InhabitantPacket packet = inhabitantPacket(id++, 1.0f, {10.0f, 20.0f}, c.facing);
        packet.unfocused = c.unfocused;
        ClientInhabitant* inhabitant = apply(packet);
        ASSERT_NE(inhabitant, nullptr);
        Client::getInstance().update(1.0f / 60.0f);
        EXPECT_FLOAT_EQ(inhabitant->getEyes()->getEyePosition().x, c.eyeX);
        EXPECT_FLOAT_EQ(inhabitant->getEyes()->getEyePosition().y, 20.0f);
        EXPECT_FLOAT_EQ(inhabitant->getPosition().x, 10.0f);
        EXPECT_FLOAT_EQ(static_cast<ClientObject*>(inhabitant)->getPosition().x, 10.0f);
    }
}

// The eyes are sized once by the first message; a later size changes the body and its brightness.
TEST_F(ClientWorld, InhabitantEyesKeepTheFirstSize)
{
    ClientInhabitant* small = apply(inhabitantPacket(1, 1.0f));
    ClientInhabitant* big = apply(inhabitantPacket(2, 2.0f));
    ASSERT_NE(small, nullptr);
    ASSERT_NE(big, nullptr);
    const float width = eyePairWidth(*small->getEyes());
    ASSERT_GT(width, 0.0f);
    EXPECT_NEAR(eyePairWidth(*big->getEyes()), 2.0f * width, 1e-5f);

    apply(inhabitantPacket(1, 1.8f));
    EXPECT_FLOAT_EQ(eyePairWidth(*small->getEyes()), width);
    EXPECT_FLOAT_EQ(small->getModel()->getScale().getX(), 0.396f);
    EXPECT_FLOAT_EQ(small->getPaletteController()->getBrightness(), 1.24f);
}

// A message of a shake nearly over closes the eyes; the blink driver opens them again.
TEST_F(ClientWorld, AShakeNearlyOverClosesTheEyes)
{
    InhabitantPacket packet = inhabitantPacket(1, 1.0f);
    ClientInhabitant* inhabitant = apply(packet);
    ASSERT_NE(inhabitant, nullptr);
    inhabitant->getEyes()->open();
    apply(packet);
    EXPECT_FALSE(inhabitant->getEyes()->isShownClosed());
    packet.blink = true;
    apply(packet);
    EXPECT_TRUE(inhabitant->getEyes()->isShownClosed());
}
