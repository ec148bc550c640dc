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
    };
    const Call calls[] = {
        {"first call builds", 1, &node, &camera, 1},
        {"same frame and key reuses", 1, &node, &camera, 1},
        {"another camera builds", 1, &node, &otherCamera, 2},
        {"the cache holds one entry", 1, &node, &camera, 3},
        {"a new frame builds", 2, &node, &camera, 4},
        {"and reuses within it", 2, &node, &camera, 4},
    };
    void* previous = nullptr;
    for (const Call& c : calls) {
        SCOPED_TRACE(c.label);
        const int before = builds;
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
