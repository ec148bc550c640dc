#include "ClientTestSupport.h"

#include "Client/Client.h"
#include "Client/ClientTuk.h"
#include "Client/EyeControllers.h"
#include "Client/Eyes.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using ClientTest::ClientWorld;

// The look-up pose: 15 straight ahead, up to 29.7 for a target 45 degrees up or more, never below 7.5;
// mirrored by facing and by the side of the split.
TEST(ClientTukLookUp, ThePoseFollowsTheAngleToTheTarget)
{
    const struct
    {
        const char* name;
        Vector2 target;
        int32_t facing;
        int32_t tileKind;
        float pose;
    } cases[] = {
        {"straight ahead", {10.0f, 0.0f}, 1, 1, 15.0f},
        {"45 degrees up", {10.0f, -10.0f}, 1, 1, 29.7f},
        {"straight up", {0.001f, -10.0f}, 1, 1, 29.7f},
        {"45 degrees down", {10.0f, 10.0f}, 1, 1, 7.5f},
        {"far down", {1.0f, 10.0f}, 1, 1, 7.5f},
        {"ahead to the left", {-10.0f, 0.0f}, -1, 1, 15.0f},
        {"up to the left", {-10.0f, -10.0f}, -1, 1, 29.7f},
        {"below the split, further down is up", {10.0f, 10.0f}, 1, 0, 29.7f},
        {"below the split, further up is down", {10.0f, -10.0f}, 1, 0, 7.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(ClientTuk::lookUpPose(Vector2(0.0f, 0.0f), c.target, c.facing, c.tileKind), c.pose,
                    1e-4f);
    }
}

// A standing character that watches the other one holds its look-up pose instead of idling; the one
// that faces away idles.
TEST_F(ClientWorld, ACharacterLooksUpAtTheCharacterItWatches)
{
    ClientTuk* pim = applyTuk(1, 0, {0.0f, 0.0f});
    ClientTuk* lox = applyTuk(2, 1, {20.0f, -20.0f});
    ASSERT_NE(pim, nullptr);
    ASSERT_NE(lox, nullptr);
    Client::getInstance().update(1.0f / 60.0f);
    ASSERT_TRUE(pim->getEyeController().hasTarget());
    EXPECT_EQ(pim->getEyeController().getTargetObject(), lox);
    ASSERT_FALSE(pim->getAnimationCalls().empty());
    EXPECT_EQ(pim->getAnimationCalls().back().name, "LookUp");
    EXPECT_NEAR(pim->getAnimationCalls().back().value, 29.7f, 1e-4f);
    EXPECT_FALSE(lox->getEyeController().hasTarget());
    ASSERT_FALSE(lox->getAnimationCalls().empty());
    EXPECT_EQ(lox->getAnimationCalls().back().name, "Idle");
    EXPECT_FLOAT_EQ(pim->getEyePosition().x, 0.0f);
    EXPECT_NE(pim->getEyes(), nullptr);
}

} // namespace
