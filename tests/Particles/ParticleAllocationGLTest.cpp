#include "ParticleGLFixture.h"

#include "Particles/ParticleManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>

// Every scalar and array allocation of the program is counted, so a test can see whether a stretch of
// frames allocates.
namespace {
std::atomic<uint64_t> allocationCount{0};

void* countedAllocation(std::size_t size)
{
    allocationCount.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size != 0 ? size : 1)) {
        return p;
    }
    throw std::bad_alloc();
}
} // namespace

void* operator new(std::size_t size)
{
    return countedAllocation(size);
}
void* operator new[](std::size_t size)
{
    return countedAllocation(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    allocationCount.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size != 0 ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept
{
    return operator new(size, tag);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}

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
    const uint64_t before = allocationCount.load();
    for (int frame = 0; frame < 600; ++frame) {
        manager.removeEmittersOutsideLevel();
        manager.update(1.0f / 60.0f);
    }
    const uint64_t allocations = allocationCount.load() - before;
    std::printf("allocations over 600 frames of 20 emitters: %llu\n", static_cast<unsigned long long>(allocations));
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(manager.getEmitters().size(), 20u);
}

} // namespace
