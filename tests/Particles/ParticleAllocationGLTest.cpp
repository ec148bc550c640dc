#include "ParticleGLFixture.h"

#include "Particles/ParticleManager.h"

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

} // namespace
