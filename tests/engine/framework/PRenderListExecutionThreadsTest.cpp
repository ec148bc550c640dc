/*
 * Runs 300 modifier network instances through the render-list executor on a worker pool and checks
 * where each result lands and what it holds. The fixture lends the engine one aligned process
 * buffer for the length of a test. Instances are prepared, put into a sort tree and flattened to a
 * list, which is rendered with a recording interface. The outputs are then read straight from the
 * buffer, so it must outlive those checks.
 */
#include "engine/animation/ModifierInstanceTestSupport.h"
#include "support/RecordingRenderInterface.h"

#include "animation/PModifierNetwork.h"
#include "animation/PModifierNetworkInstance.h"
#include "base/PMemory.h"
#include "base/PThreadPool.h"
#include "core/PDataType.h"
#include "framework/PRenderListExecution.h"
#include "render/PDataBlock.h"
#include "render/PRenderDataSource.h"
#include "render/PRenderQueue.h"
#include "render/PRenderStream.h"
#include "render/PRenderType.h"
#include "scene/PCameraNode.h"
#include "scene/PNode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace Ruviv;

// More than the 256 instances expected in the first half of the buffer, so the remaining 44 need a
// second batch.
constexpr uint32_t kInstanceCount = 300;
constexpr uint32_t kProcessBufferSize = 1u << 20;

// Modifier network instances through the render-list executor with the engine's worker pool: the
// built-in clip transform of small meshes, computed into the process buffer in two batches.
class ExecutorWithWorkers : public AnimationTest::ModifierInstanceFixture
{
protected:
    void SetUp() override
    {
        // This program's only test: the engine's pool is made with these workers on first use.
        setWorkerThreadCount(4);
        ModifierInstanceFixture::SetUp();
        buffer = PMemory::allocateAligned(kProcessBufferSize, 128);
        ASSERT_EQ(setProcessBuffer(kProcessBufferSize, buffer), PE_RESULT_NO_ERROR);
    }
    void TearDown() override
    {
        // The engine has to let go of the buffer before it is freed, or it would keep a pointer to
        // freed memory.
        EXPECT_EQ(setProcessBuffer(0, nullptr), PE_RESULT_NO_ERROR);
        PMemory::freeAligned(buffer);
        ModifierInstanceFixture::TearDown();
    }

    void* buffer = nullptr;
};

TEST_F(ExecutorWithWorkers, EveryInstanceComputesItsOwnPartOfTheProcessBuffer)
{
    // Without a pool the run would say nothing about workers, so stop here.
    ASSERT_NE(getThreadPoolQueued(), nullptr);
    PShaderInstance* shader = makeShader("shader", {&PRenderType::screenVertex});
    std::vector<PModifierNetworkInstance*> instances;
    PRenderSortTree tree;
    for (uint32_t i = 0; i < kInstanceCount; ++i) {
        // Sizes cycle through 9 to 13 vertices, so an output placed by a neighbour's size shows
        // up; instance 7 has 9 + 2 = 11.
        const uint32_t vertices = 9 + i % 5;
        PRenderDataSource* source =
            makeSource(("mesh" + std::to_string(i)).c_str(), vertices,
                       {{&PRenderType::vertex, kDataTypeFloat3, AnimationTest::gridPositions(vertices)}});
        PResult result = PE_RESULT_NO_ERROR;
        PModifierNetworkInstance* instance = makeInstance(("instance" + std::to_string(i)).c_str(), {source},
                                                          getBuiltInModifierNetwork(0), shader, result);
        ASSERT_EQ(result, PE_RESULT_NO_ERROR);
        // What the render traversal does before it queues an instance.
        ASSERT_TRUE(instance->preRender(1, camera));
        // The index is the sort key, so the list follows creation order; the check of the buffer
        // halves by index depends on this.
        ASSERT_EQ(tree.insert(instance, i), PE_RESULT_NO_ERROR);
        instances.push_back(instance);
    }
    Extra::DynamicSizeRecord record;
    PRenderQueueEntry* list = tree.flatten(&record);
    ASSERT_GT(record.dynamicVertexBytes, 0u);
    TestSupport::RecordingRenderInterface recorder;
    ASSERT_EQ(Extra::renderInstanceListWithContext(list, camera, 0xFFFFFFFFu, &recorder, record),
              PE_RESULT_NO_ERROR);

    // Two batches, one per half of the buffer: no instance's output overlaps another's, and each
    // holds its own mesh through the clip transform.
    const auto* base = static_cast<const uint8_t*>(buffer);
    const Vectormath::Aos::Matrix4 clip = camera->getViewProjection() * node->getGlobalMatrix();
    std::vector<std::pair<const uint8_t*, const uint8_t*>> ranges;
    for (uint32_t i = 0; i < kInstanceCount; ++i) {
        SCOPED_TRACE(i);
        const PModifierNetworkInstance& instance = *instances[i];
        const PRenderStream* output = instance.getOutputStreams().getStream(0);
        ASSERT_NE(output, nullptr);
        const uint8_t* data = output->getData();
        ASSERT_GE(data, base);
        ASSERT_LE(data + instance.getMemorySizeForProcess(), base + kProcessBufferSize);
        // Instances 0 to 255 must start in the lower 512 KiB, 256 to 299 in the upper.
        EXPECT_EQ(data < base + kProcessBufferSize / 2, i < 256);
        ranges.emplace_back(data, data + instance.getMemorySizeForProcess());
        const std::vector<float> positions = AnimationTest::gridPositions(instance.getMaxElementCount());
        const auto* values = reinterpret_cast<const float*>(data);
        for (uint32_t v = 0; v < instance.getMaxElementCount(); ++v) {
            const Vectormath::Aos::Vector4 expected = AnimationTest::transformPoint(
                clip, positions[3 * v], positions[3 * v + 1], positions[3 * v + 2]);
            for (int c = 0; c < 4; ++c) {
                // Input has three floats a vertex and output four: vertex 2 is made from positions
                // 6 to 8 and compared with values 8 to 11.
                ASSERT_NEAR(values[4 * v + c], expected[c], 1e-4f) << "vertex " << v;
            }
        }
    }
    // Once sorted by start address, comparing neighbours is enough to prove that no two ranges
    // overlap; ranges may touch.
    std::sort(ranges.begin(), ranges.end());
    for (size_t r = 1; r < ranges.size(); ++r) {
        EXPECT_LE(ranges[r - 1].second, ranges[r].first);
    }
}

} // namespace
