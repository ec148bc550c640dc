#include "animation/PModifierSetupCache.h"

#include "ModifierTestSupport.h"
#include "base/PFrameAllocator.h"

#include <gtest/gtest.h>

namespace {

using namespace Ruviv;

using PModifierSetupCacheTest = AnimationTest::ModifierFixture;

void fillWithCount(void* block, const void* context)
{
    int& builds = *static_cast<int*>(const_cast<void*>(context));
    *static_cast<int*>(block) = ++builds;
}

TEST_F(PModifierSetupCacheTest, OneBlockPerFrameAndKey)
{
    PModifierSetupCache cache;
    int builds = 0;
    const int node = 0, camera = 0, otherCamera = 0;
    struct Call
    {
        const char* label;
        uint32_t stamp;
        const void* first;
        const void* second;
        int expectedBuilds;
        // What happens to the per-frame memory before the call.
        enum { kNothing, kNextFrame, kSetUpAgain } before = kNothing;
    };
    const Call calls[] = {
        {"first call builds", 1, &node, &camera, 1},
        {"same frame and key reuses", 1, &node, &camera, 1},
        {"another camera builds", 1, &node, &otherCamera, 2},
        {"the cache holds one entry", 1, &node, &camera, 3},
        {"a new frame builds", 2, &node, &camera, 4},
        {"and reuses within it", 2, &node, &camera, 4},
        // The per-frame memory moved on while the stamp stayed: the block may be handed out again.
        {"a new frame of the per-frame memory builds", 2, &node, &camera, 5, Call::kNextFrame},
        // As when the engine is set up again and its stamps start over: the old block was freed.
        {"per-frame memory set up again builds", 2, &node, &camera, 6, Call::kSetUpAgain},
        {"and reuses after it", 2, &node, &camera, 6},
    };
    void* previous = nullptr;
    for (const Call& c : calls) {
        SCOPED_TRACE(c.label);
        const int before = builds;
        if (c.before == Call::kNextFrame) {
            beginFrameAllocation();
        } else if (c.before == Call::kSetUpAgain) {
            ASSERT_EQ(initialiseFrameAllocator(16384), PE_RESULT_NO_ERROR);
        }
        void* block = getCachedParameterBlock(cache, c.stamp, c.first, c.second, 64, &fillWithCount, &builds);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(builds, c.expectedBuilds);
        if (builds == before) {
            EXPECT_EQ(block, previous);
        }
        EXPECT_EQ(*static_cast<int*>(block), builds);
        previous = block;
    }
}

} // namespace
