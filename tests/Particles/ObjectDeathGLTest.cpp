#include "ParticleGLFixture.h"

#include "Particles/ParticleEmitter.h"
#include "Particles/ParticleFactory.h"
#include "Particles/ParticleManager.h"

#include "Foundation/Random.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using ParticleTest::ParticleGL;

constexpr int kTolerance = 6;
constexpr float kFrame = 1.0f / 60.0f;

class DeathBurstGL : public ParticleGL
{
protected:
    // The emitters go before the scene's database does.
    void TearDown() override
    {
        manager.clear();
        ParticleGL::TearDown();
    }

    // Runs the manager to each listed frame and compares the picture there with <name>_<frame>.
    void expectFrames(const std::string& name, std::initializer_list<int> frames)
    {
        int frame = 0;
        for (const int target : frames) {
            while (frame < target) {
                manager.update(kFrame);
                ++frame;
            }
            const std::string golden = name + "_" + std::to_string(frame);
            const std::string verdict = GLTest::compareWithGolden(golden, draw(), kTolerance);
            EXPECT_TRUE(verdict.empty()) << golden << ": " << verdict;
        }
    }

    ParticleManager manager;
    ParticleFactory factory{&manager};
};

TEST_F(DeathBurstGL, AnEnemyBurstFliesOutFallsAndFades)
{
    seedRandom(20261218);
    (void)factory.createEnemyDeath(0.0f, 34.0f, 1.0f, 12, 1, Vector2(6.0f, -4.0f), 0, false, true);
    expectFrames("death_enemy", {1, 20, 60});
}

// A finished burst's emitter waits for the next effect of its look; the burst that takes it draws
// what a burst on a new emitter draws, and the owner of the first burst is told once that it went.
TEST_F(DeathBurstGL, ABurstOnTheEmitterOfAFinishedOneDrawsAsANewOne)
{
    client.liveObjects = {7};
    ParticleEmitter* first = factory.createEnemyDeath(0.0f, 34.0f, 1.0f, 12, 1, Vector2(6.0f, -4.0f), 0, false, true);
    ASSERT_NE(first, nullptr);
    first->addListener(7);
    for (int frame = 0; frame < 6000 && !manager.getEmitters().empty(); ++frame) {
        manager.update(kFrame);
    }
    ASSERT_TRUE(manager.getEmitters().empty());
    ASSERT_EQ(client.told.size(), 1u);
    EXPECT_EQ(client.told[0].second, first);
    seedRandom(20261218);
    ParticleEmitter* second =
        factory.createEnemyDeath(0.0f, 34.0f, 1.0f, 12, 1, Vector2(6.0f, -4.0f), 0, false, true);
    EXPECT_EQ(second, first);
    expectFrames("death_enemy", {1, 20, 60});
    // An effect of another look takes a new emitter.
    EXPECT_NE(factory.createEnemyDeath(0.0f, 34.0f, 1.0f, 12, 2, Vector2(6.0f, -4.0f), 0, false, true), first);
    manager.clear();
    EXPECT_EQ(client.told.size(), 1u);
}

TEST_F(DeathBurstGL, AMachineBurstSpinsItsLargerShardsForLonger)
{
    seedRandom(20261218);
    (void)factory.createMachineDeath(0.0f, 30.0f, 9, 1);
    expectFrames("death_machine", {1, 20, 60});
}

TEST_F(DeathBurstGL, TheSecretDiamondBurstTakesTheColoursAndGravityOfItsSide)
{
    // Above world y 30 is the down side (kind 1), below it the up side (kind 0), where fragments fall
    // upwards.
    level.tileKind = [](float, float y) { return y < 30.0f ? 1 : 0; };
    for (const float y : {26.0f, 34.0f}) {
        SCOPED_TRACE(y);
        manager.clear();
        seedRandom(7);
        factory.createTripleObjectDeath(0.0f, y);
        expectFrames(y < 30.0f ? "death_secret_down_side" : "death_secret_up_side", {30});
    }
}

} // namespace
