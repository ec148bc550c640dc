/*
 * Runs the same meshes through modifier networks twice, once with the modifier jobs on a thread
 * pool and once with the pool detached, and requires identical output bytes. The fixture swaps the
 * engine's job setup for its own small pool before each test and detaches it afterwards. A frame
 * helper builds fresh instances, prepares and kicks them, then waits on each one and copies its
 * output. Bytes may only be read once an instance reports completion, so the kick, wait and copy
 * order matters. One test covers plain vertex streams, the other culling packets that also write
 * index memory.
 */
#include "ModifierInstanceTestSupport.h"

#include "animation/PModifierJobs.h"
#include "animation/PModifierNetwork.h"
#include "animation/PModifierNetworkInstance.h"
#include "base/PThreadPool.h"
#include "core/PDataType.h"
#include "render/PRenderDataSource.h"
#include "render/PRenderType.h"
#include "scene/PNode.h"
#include "support/Watchdog.h"

#include <string>
#include <vector>

namespace {

using namespace Ruviv;

constexpr uint32_t kInstanceCount = 6;
// Instance i gets kVertexCount + i vertices, so the six meshes run from 9000 to 9005 and a mix-up
// between instances shows in the comparison.
constexpr uint32_t kVertexCount = 9000;

// Several meshes through the built-in transform, one frame, with the job machinery the engine was
// started with; the output bytes of every instance.
class PModifierNetworkInstanceThreads : public AnimationTest::ModifierInstanceFixture
{
protected:
    // The jobs go to a pool of the test's own, with batches of two jobs, so the pool refuses the
    // later instances of a frame whatever pool the engine made earlier in the process.
    void SetUp() override
    {
        ModifierInstanceFixture::SetUp();
        ASSERT_EQ(pool.start(262144, 256 * 1024), PE_RESULT_NO_ERROR);
        // The job machinery set up at engine start has to go first, so that the initialise below
        // binds to this fixture's pool.
        terminateModifierJobs();
        ASSERT_EQ(initialiseModifierJobs(&pool), PE_RESULT_NO_ERROR);
    }
    void TearDown() override
    {
        // The jobs must let go of the pool while it still exists: it is a member, destroyed only
        // after TearDown returns.
        terminateModifierJobs();
        ModifierInstanceFixture::TearDown();
    }

    // Builds, kicks and collects one frame, returning the bytes in instance order. With
    // kickBetween false the pool is never kicked here, so queued work is left for
    // isProcessComplete to start.
    std::vector<std::vector<uint8_t>> runFrame(bool kickBetween)
    {
        // The number makes object names unique per frame, since every frame adds to the same
        // fixture. It is incremented here, so the first frame is named 0 but prepared as frame 1.
        const std::string frame = std::to_string(frameCount++);
        std::vector<PModifierNetworkInstance*> instances;
        PShaderInstance* shader =
            makeShader(("shader" + frame).c_str(), {&PRenderType::screenVertex, &PRenderType::st});
        for (uint32_t i = 0; i < kInstanceCount; ++i) {
            std::vector<float> positions = AnimationTest::gridPositions(kVertexCount + i);
            PRenderDataSource* source = makeSource(
                ("mesh" + frame + "_" + std::to_string(i)).c_str(), kVertexCount + i,
                {{&PRenderType::vertex, kDataTypeFloat3, positions},
                 {&PRenderType::st, kDataTypeFloat2, std::vector<float>((kVertexCount + i) * 2, 0.0f)}});
            PResult result = PE_RESULT_NO_ERROR;
            instances.push_back(makeInstance(("instance" + frame + "_" + std::to_string(i)).c_str(), {source},
                                             getBuiltInModifierNetwork(0), shader, result));
            EXPECT_EQ(result, PE_RESULT_NO_ERROR);
        }
        for (PModifierNetworkInstance* instance : instances) {
            EXPECT_TRUE(instance->prepareForRender(frameCount, camera));
            EXPECT_TRUE(instance->kick(nullptr, nullptr, nullptr));
        }
        // The last instance ran on this thread whether or not a pool took the others.
        lastBeforeWait = AnimationTest::outputBytes(*instances.back());
        if (kickBetween) {
            pool.kick();
        }
        std::vector<std::vector<uint8_t>> bytes;
        for (PModifierNetworkInstance* instance : instances) {
            // Must come before the copy below, because a pooled instance may still be unprocessed
            // at this point.
            EXPECT_TRUE(instance->isProcessComplete(nullptr));
            bytes.push_back(AnimationTest::outputBytes(*instance));
        }
        return bytes;
    }

    // The same with culling meshes of many packets, each instance with index memory of its own.
    std::vector<std::vector<uint8_t>> runPacketFrame()
    {
        const std::string frame = std::to_string(frameCount++);
        // The culling network and the node bounds are made on the first call and reused by later
        // ones, so both frames cull against the same setup.
        if (cull == nullptr) {
            cull = makeCullNetwork("cull");
            node->setBounds(Vectormath::Aos::Point3(-1.0f, -1.0f, -1.0f),
                            Vectormath::Aos::Point3(4.0f, 2.0f, 1.0f));
        }
        PShaderInstance* shader = makeShader(("packetShader" + frame).c_str(), {&PRenderType::screenVertex});
        std::vector<PModifierNetworkInstance*> instances;
        // Sized up front and kept until the function returns, because jobs may write through these
        // pointers until every wait below is done.
        std::vector<std::vector<uint16_t>> indexMemory(kInstanceCount);
        for (uint32_t i = 0; i < kInstanceCount; ++i) {
            PRenderDataSource* source =
                makePacketSource(("packets" + frame + "_" + std::to_string(i)).c_str(),
                                 AnimationTest::stripPackets(300 + 7 * i));
            PResult result = PE_RESULT_NO_ERROR;
            instances.push_back(makeInstance(("packetInstance" + frame + "_" + std::to_string(i)).c_str(),
                                             {source}, cull, shader, result));
            EXPECT_EQ(result, PE_RESULT_NO_ERROR);
            // getIndexCountForProcess gives a negative number for these instances, so it is
            // negated to get the number of 16-bit indices to reserve. Without the negation the
            // cast to size_t would ask for an enormous buffer.
            indexMemory[i].assign(static_cast<size_t>(-instances.back()->getIndexCountForProcess()), 0);
        }
        for (uint32_t i = 0; i < kInstanceCount; ++i) {
            EXPECT_TRUE(instances[i]->prepareForRender(frameCount, camera));
            EXPECT_TRUE(instances[i]->kick(nullptr, nullptr, indexMemory[i].data()));
        }
        pool.kick();
        std::vector<std::vector<uint8_t>> bytes;
        for (PModifierNetworkInstance* instance : instances) {
            EXPECT_TRUE(instance->isProcessComplete(nullptr));
            bytes.push_back(AnimationTest::producedBytes(*instance));
        }
        return bytes;
    }

    PModifierNetwork* cull = nullptr;
    // Declared in the fixture so that it outlives every job of a test.
    PThreadPoolQueued pool{4, 2};
    std::vector<uint8_t> lastBeforeWait;
    uint32_t frameCount = 0;
};

TEST_F(PModifierNetworkInstanceThreads, PooledEvaluationMatchesInlineByteForByte)
{
    TestSupport::runWithWatchdog([&] {
        ASSERT_TRUE(areModifierJobsPooled());
        // This frame is the reference for the two that follow. Each builds new instances under new
        // names, so equality also shows that the result does not depend on the frame number.
        const std::vector<std::vector<uint8_t>> pooled = runFrame(true);
        // The pool refused all but the first two jobs; the last instance ran before any wait.
        EXPECT_EQ(lastBeforeWait, pooled.back());
        // Without the kick the waits start the batch themselves.
        EXPECT_EQ(runFrame(false), pooled);
        terminateModifierJobs();
        ASSERT_FALSE(areModifierJobsPooled());
        EXPECT_EQ(runFrame(false), pooled);
        // Attached again so the test ends in the state SetUp left, which TearDown then undoes.
        ASSERT_EQ(initialiseModifierJobs(&pool), PE_RESULT_NO_ERROR);
    });
}

TEST_F(PModifierNetworkInstanceThreads, PooledPacketEvaluationMatchesInlineByteForByte)
{
    TestSupport::runWithWatchdog([&] {
        ASSERT_TRUE(areModifierJobsPooled());
        const std::vector<std::vector<uint8_t>> pooled = runPacketFrame();
        terminateModifierJobs();
        ASSERT_FALSE(areModifierJobsPooled());
        const std::vector<std::vector<uint8_t>> inlined = runPacketFrame();
        ASSERT_EQ(initialiseModifierJobs(&pool), PE_RESULT_NO_ERROR);
        // Stops here on a size mismatch, since the loop indexes both vectors by the same i.
        ASSERT_EQ(inlined.size(), pooled.size());
        for (size_t i = 0; i < pooled.size(); ++i) {
            // Two empty results would compare equal, so each instance must have produced something
            // for the match to mean anything.
            EXPECT_FALSE(pooled[i].empty());
            EXPECT_EQ(pooled[i], inlined[i]) << "instance " << i;
        }
    });
}

} // namespace
