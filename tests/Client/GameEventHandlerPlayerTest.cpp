#include "Client/GameEventHandler.h"

#include "ClientTestSupport.h"

#include "../Networking/RecordingNetClient.h"

#include "Application/InputManager.h"
#include "Client/Client.h"
#include "Foundation/Constants.h"
#include "Networking/CharacterEventPackets.h"
#include "Networking/NetworkManager.h"
#include "Server/Server.h"
#include "Server/ServerObjectCollection.h"
#include "Server/ServerObjectFactory.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>
#include <string>

namespace {

constexpr uint32_t kPimId = 41;
constexpr uint32_t kLoxId = 42;

// The motor levels of a pulse once it has started.
struct Levels {
    float smallMotor = 0.0f;
    float largeMotor = 0.0f;
};

class GameEventHandlerPlayers : public ClientTest::ClientWorld
{
protected:
    void SetUp() override
    {
        ClientTest::ClientWorld::SetUp();
        manager = std::make_unique<NetworkManager>(std::make_unique<RecordingNetClient>());
        handler = std::make_unique<GameEventHandler>(*manager);
        ASSERT_NE(applyTuk(kPimId, 0, Vector2(10.0f, 20.0f)), nullptr);
        ASSERT_NE(applyTuk(kLoxId, 1, Vector2(30.0f, 20.0f)), nullptr);
        snapshot();
    }

    // Pulses are counted from here on.
    void snapshot()
    {
        for (int32_t slot = 0; slot < InputManager::kSlotCount; ++slot) {
            before[size_t(slot)] = vibrationsOf(slot).size();
        }
    }

    static const std::vector<Vibration>& vibrationsOf(int32_t slot)
    {
        return InputManager::getInstance().getPlayerVibrations(slot).getVibrations();
    }

    // The one pulse added to the slot by the test, or none; a second one fails the test.
    std::optional<Levels> pulseOf(int32_t slot) const
    {
        const std::vector<Vibration>& all = vibrationsOf(slot);
        const size_t added = all.size() - before[size_t(slot)];
        EXPECT_LE(added, 1u) << "slot " << slot;
        if (added == 0) {
            return std::nullopt;
        }
        Vibration pulse = all.back();
        pulse.update(0.01f, slot);
        return Levels{pulse.getLeftLevel(), pulse.getRightLevel()};
    }

    ServerWorld server;
    std::unique_ptr<NetworkManager> manager;
    std::unique_ptr<GameEventHandler> handler;
    std::array<size_t, InputManager::kSlotCount> before{};
};

TEST_F(GameEventHandlerPlayers, TikTakLaunchVibratesByItsForceUnclamped)
{
    const struct {
        float force;
        float largeMotor;
    } cases[] = {{360.0f, 2.0f * VIBRATION_TIKTAK_LM_MULTIPLIER},
                 {-90.0f, 0.5f * VIBRATION_TIKTAK_LM_MULTIPLIER}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.force);
        snapshot();
        LaunchedFromTiktakPacket launched;
        launched.runtimeId = kLoxId;
        launched.force = c.force;
        handler->handleLaunchedFromTiktak(launched);
        EXPECT_FALSE(pulseOf(0).has_value());
        const std::optional<Levels> pulse = pulseOf(1);
        ASSERT_TRUE(pulse.has_value());
        EXPECT_FLOAT_EQ(pulse->largeMotor, c.largeMotor);
        EXPECT_FLOAT_EQ(pulse->smallMotor, 0.0f);
    }
}

TEST_F(GameEventHandlerPlayers, HardLandingVibratesACharacterOnlyAboveTheSplashForce)
{
    const struct {
        uint32_t runtimeId;
        float force;
        bool vibrates;
    } cases[] = {
        {kPimId, 110.0f, false}, {kPimId, 110.5f, true}, {kPimId, 5.0f, false},
        {kLoxId, 200.0f, true},  {999, 200.0f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.runtimeId << " force " << c.force);
        snapshot();
        HardLandingPacket landing;
        landing.runtimeId = c.runtimeId;
        landing.force = c.force;
        landing.tileKind = 6;
        handler->handleHardLanding(landing);
        const int32_t slot = c.runtimeId == kLoxId ? 1 : 0;
        const std::optional<Levels> pulse = pulseOf(slot);
        ASSERT_EQ(pulse.has_value(), c.vibrates);
        if (pulse) {
            EXPECT_FLOAT_EQ(pulse->largeMotor, VIBRATION_LANDED_HARD_LM_INTENSITY);
        }
    }
}

TEST_F(GameEventHandlerPlayers, FinHitVibratesOnlyACharacterThatHitsAFinThatExists)
{
    HitFinPacket hit;
    hit.hitterId = kPimId;
    hit.finId = kLoxId;
    hit.force = 60.0f;
    handler->handleHitFin(hit);
    const std::optional<Levels> pulse = pulseOf(0);
    ASSERT_TRUE(pulse.has_value());
    EXPECT_FLOAT_EQ(pulse->largeMotor, 0.5f * VIBRATION_HIT_FIN_LM_MULTIPLIER);

    hit.finId = 999;
    handler->handleHitFin(hit);
    hit.hitterId = 999;
    hit.finId = kLoxId;
    handler->handleHitFin(hit);
    EXPECT_EQ(vibrationsOf(0).size(), before[0] + 1);
    EXPECT_FALSE(pulseOf(1).has_value());
}

TEST_F(GameEventHandlerPlayers, DeathRemovesTheServerCharacterAndVibratesItsSlotEvenWithoutOne)
{
    Server::getInstance().getCollection()->add(std::make_unique<TestCharacter>(nullptr, 1, 77));
    Server::getInstance().getCollection()->flushPending();
    ASSERT_NE(Server::getInstance().getFactory()->getPlayer(1), nullptr);

    const struct {
        uint8_t characterIndex;
        bool vibrates;
    } cases[] = {{1, true}, {1, true}, {2, true}, {4, false}, {255, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.characterIndex));
        snapshot();
        DeathPacket death;
        death.characterIndex = c.characterIndex;
        handler->handleDeath(death);
        Server::getInstance().getCollection()->flushPending();
        EXPECT_EQ(Server::getInstance().getFactory()->getPlayer(1), nullptr);
        for (int32_t slot = 0; slot < InputManager::kSlotCount; ++slot) {
            const bool expected = c.vibrates && slot == c.characterIndex;
            EXPECT_EQ(pulseOf(slot).has_value(), expected) << "slot " << slot;
        }
    }
}

TEST_F(GameEventHandlerPlayers, DeathLikeEventsVibrateTheCharactersSlot)
{
    FakeDeathPacket fake;
    fake.runtimeId = kLoxId;
    handler->handleFakeDeath(fake);
    std::optional<Levels> pulse = pulseOf(1);
    ASSERT_TRUE(pulse.has_value());
    EXPECT_FLOAT_EQ(pulse->largeMotor, VIBRATION_DEATH_LM_INTENSITY);

    AwaitingDeathPacket waiting;
    waiting.runtimeId = kPimId;
    handler->handleAwaitingDeath(waiting);
    pulse = pulseOf(0);
    ASSERT_TRUE(pulse.has_value());
    // Still fading in over GAME_TIME_TO_DEATH.
    EXPECT_GT(pulse->largeMotor, 0.0f);
    EXPECT_LT(pulse->largeMotor, VIBRATION_WAITING_DEATH_LM_INTENSITY);

    AttemptJumpTikTakPacket attempt;
    attempt.runtimeId = kPimId;
    fake.runtimeId = 999;
    waiting.runtimeId = 999;
    handler->handleFakeDeath(fake);
    handler->handleAwaitingDeath(waiting);
    handler->handleAttemptJumpTikTak(attempt);
    EXPECT_EQ(vibrationsOf(0).size(), before[0] + 2);
    EXPECT_EQ(vibrationsOf(1).size(), before[1] + 1);
}

} // namespace
