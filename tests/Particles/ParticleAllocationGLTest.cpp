#include "ParticleGLFixture.h"

#include "Particles/ParticleFactory.h"
#include "Particles/ParticleManager.h"

#include "Foundation/Vector2.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>

namespace {

using ParticleTest::ParticleGL;
using ParticleTest::TableBehavior;

TEST_F(ParticleGL, SteadyFramesOfTwentyEmittersAllocateNothing)
{
    ParticleManager manager;
    client.hasPlayer[0] = client.hasPlayer[1] = true;
    level.recording = false;
    level.solid = {{5, -12}, {9, -8}};
    for (int i = 0; i < 20; ++i) {
        TableBehavior* behaviour = nullptr;
        ParticleEmitter* emitter = make(64, static_cast<float>(i), 10.0f, behaviour).release();
        behaviour->moving = true;
        behaviour->setPhysics(60.0f, 0.98f);
        manager.add(emitter);
    }
    for (int frame = 0; frame < 10; ++frame) {
        manager.removeEmittersOutsideLevel();
        manager.update(1.0f / 60.0f);
    }
    const uint64_t before = TestSupport::allocationCount();
    for (int frame = 0; frame < 600; ++frame) {
        manager.removeEmittersOutsideLevel();
        manager.update(1.0f / 60.0f);
    }
    const uint64_t allocations = TestSupport::allocationCount() - before;
    std::printf("allocations over 600 frames of 20 emitters: %llu\n",
                static_cast<unsigned long long>(allocations));
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(manager.getEmitters().size(), 20u);
}

// Effects made in play, one after another: once each look has been seen twice (a retired emitter
// keeps its finished behaviour, so the second effect's behaviour is built in a block of its own and
// frees the first one's for the third), the next effect of that look (its emitter, render data,
// behaviour and particle storage) takes no block of the heap.
TEST_F(ParticleGL, EffectsMadeAgainAfterTheirFirstHasFinishedAllocateNothing)
{
    ParticleManager manager;
    ParticleFactory factory(&manager);
    level.recording = false;
    const auto makeEffects = [&factory] {
        (void)factory.createFinDeath(0.0f, 10.0f, 1.0f, 3, 1);
        (void)factory.createDiamondDeath(4.0f, 10.0f, 1.0f, 5, 2);
        (void)factory.createFinShplutter(8.0f, 10.0f, 3, 1);
        (void)factory.createEnemyDeath(12.0f, 10.0f, 1.0f, 12, 1, Vector2(6.0f, -4.0f), 0, false, true);
    };
    const auto runToTheEnd = [&manager] {
        for (int frame = 0; frame < 6000 && !manager.getEmitters().empty(); ++frame) {
            manager.removeEmittersOutsideLevel();
            manager.update(1.0f / 60.0f);
        }
    };
    for (int round = 0; round < 2; ++round) {
        makeEffects();
        runToTheEnd();
    }
    ASSERT_TRUE(manager.getEmitters().empty());
    const uint64_t before = TestSupport::allocationCount();
    for (int round = 0; round < 5; ++round) {
        makeEffects();
        EXPECT_EQ(manager.getEmitters().size(), 4u);
        runToTheEnd();
    }
    const uint64_t allocations = TestSupport::allocationCount() - before;
    std::printf("allocations over five rounds of four effects: %llu\n",
                static_cast<unsigned long long>(allocations));
    EXPECT_EQ(allocations, 0u);
    EXPECT_TRUE(manager.getEmitters().empty());
    manager.clear();
}

} // namespace
