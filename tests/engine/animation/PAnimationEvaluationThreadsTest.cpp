/*
 * Evaluates one small animation network twice per step, on the calling thread and on a pool
 * worker, and requires byte-identical results. Two clip controllers feed a weighted blend. In a
 * step the time and the weights change first, then both copies are built on the calling thread,
 * and only then may the two evaluations overlap. The copies share the nodes, while instance data
 * and output slots belong to one copy alone. Instance data lives on from step to step, so a
 * difference in one step would carry into the next.
 */
#include "EvaluationTestSupport.h"

#include "animation/PAnimation.h"
#include "animation/PAnimationChannel.h"
#include "animation/PAnimationController.h"
#include "animation/PAnimationSet.h"
#include "animation/PAnimationWeightedBlenderController.h"
#include "animation/PTimeIntervalController.h"
#include "animation/PTimeScaleOffsetController.h"
#include "base/PThreadPool.h"
#include "core/PLinkHandler.h"
#include "support/Watchdog.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using AnimationTest::Slots;
using Ruviv::PE_RESULT_NO_ERROR;

// Two controllers and their weighted blend: packets, instance data and output slot arrays of one
// evaluation of the network.
struct Frame
{
    // The blend comes last, since run() evaluates the first two nodes and hands their outputs to
    // the third.
    Ruviv::PAnimationDataSource* nodes[3] = {};
    void* packets[3] = {};
    // Points into the vectors given to build(), which must not be resized or destroyed until run()
    // is done.
    void* instanceData[3] = {};
    Ruviv::PAnimationEvaluationContext context;
    Slots outputs[3];

    // Needs nodes and context to be set beforehand: the output arrays take their length from
    // context.entryCount.
    void build(std::vector<uint32_t>* data)
    {
        for (int i = 0; i < 3; ++i) {
            instanceData[i] = data[i].data();
            uint32_t size = 0;
            packets[i] = nodes[i]->buildPacket(nullptr, size, instanceData[i]);
            outputs[i].assign(context.entryCount, Ruviv::PAnimationSlot{});
            // The results are compared with memcmp, so padding and slots that no evaluation writes
            // must start with equal bytes in both copies.
            std::memset(static_cast<void*>(outputs[i].data()), 0,
                        outputs[i].size() * sizeof(Ruviv::PAnimationSlot));
        }
    }
    void run()
    {
        for (int i = 0; i < 2; ++i) {
            (void)nodes[i]->getEvaluateFunction()(outputs[i].data(), nullptr, 0, packets[i], instanceData[i],
                                                  context);
        }
        const Ruviv::PAnimationSlot* inputs[2] = {outputs[0].data(), outputs[1].data()};
        (void)nodes[2]->getEvaluateFunction()(outputs[2].data(), inputs, 2, packets[2], instanceData[2],
                                              context);
    }
};

class FrameJob final : public Ruviv::PThreadPoolJob
{
public:
    explicit FrameJob(Frame& frame) : frame(frame) {}
    void run(void*, size_t) override { frame.run(); }

private:
    // Held by reference, so the frame must stay alive until the pool has finished the job.
    Frame& frame;
};

using PAnimationEvaluationThreads = AnimationTest::AnimationFixture;

TEST_F(PAnimationEvaluationThreads, WorkerEvaluationMatchesEvaluationInPlace)
{
    auto* set = make<Ruviv::PAnimationSet>("set");
    Ruviv::PAnimationController* controllers[2] = {};
    auto* blend = make<Ruviv::PAnimationWeightedBlenderController>("blend");
    for (int a = 0; a < 2; ++a) {
        const std::string tag = std::to_string(a);
        auto* animation = make<Ruviv::PAnimation>(("clip" + tag).c_str());
        for (int joint = 0; joint < 12; ++joint) {
            std::vector<float> times;
            std::vector<float> rotations;
            std::vector<float> translations;
            // The key count grows with the joint: 30 keys ending at 29/30 s for joint 0, 41 keys
            // ending at 40/30 s for joint 11. The local range of 1.2 set below thus lies past the
            // last key of some channels and before that of others.
            for (int k = 0; k < 30 + joint; ++k) {
                const float angle = 0.1f * float(k * (joint + 1 + a));
                times.push_back(float(k) / 30.0f);
                // The squares of sine and cosine sum to 1, so the key has unit length whatever the
                // angle.
                rotations.insert(rotations.end(), {std::sin(angle), 0, 0, std::cos(angle)});
                translations.insert(translations.end(), {float(k), float(joint), float(a)});
            }
            // Both clips use the same joint names, so the blend has two sources for a joint. Only
            // the names of the channel objects carry the clip's tag.
            const std::string name = "j" + std::to_string(joint);
            ASSERT_EQ(animation->addChannel(AnimationTest::makeChannel(database, tag + name + "r", "Rotation",
                                                                       times, rotations),
                                            name.c_str()),
                      PE_RESULT_NO_ERROR);
            ASSERT_EQ(animation->addChannel(AnimationTest::makeChannel(database, tag + name + "t",
                                                                       "Translation", times, translations),
                                            name.c_str()),
                      PE_RESULT_NO_ERROR);
        }
        ASSERT_EQ(set->addAnimation(animation), PE_RESULT_NO_ERROR);
        auto* clock = make<Ruviv::PTimeScaleOffsetController>(("clock" + tag).c_str());
        // Scales of 1 and 1.5 make the two clips sample different times.
        clock->setScale(1.0f + 0.5f * float(a));
        auto* window = make<Ruviv::PTimeIntervalController>(("window" + tag).c_str());
        window->setLocalRange(1.2f);
        ASSERT_EQ(window->setParent(clock, Ruviv::getDefaultLinkHandler()), PE_RESULT_NO_ERROR);
        controllers[a] = make<Ruviv::PAnimationController>(("controller" + tag).c_str());
        ASSERT_EQ(controllers[a]->setAnimationSet(set, Ruviv::getDefaultLinkHandler()), PE_RESULT_NO_ERROR);
        ASSERT_EQ(controllers[a]->setInput(0, window), PE_RESULT_NO_ERROR);
    }
    // Runs once both clips are in the set with their 48 channels (2 clips, 12 joints, 2 channels
    // per joint).
    ASSERT_EQ(set->rebuildTargets(), PE_RESULT_NO_ERROR);
    for (int a = 0; a < 2; ++a) {
        ASSERT_EQ(controllers[a]->setAnimation(set->getAnimation(a), Ruviv::getDefaultLinkHandler()),
                  PE_RESULT_NO_ERROR);
    }
    ASSERT_EQ(blend->setAnimationSet(set, Ruviv::getDefaultLinkHandler()), PE_RESULT_NO_ERROR);
    ASSERT_EQ(blend->setInputCount(2), PE_RESULT_NO_ERROR);
    ASSERT_EQ(blend->setInput(0, controllers[0]), PE_RESULT_NO_ERROR);
    ASSERT_EQ(blend->setInput(1, controllers[1]), PE_RESULT_NO_ERROR);

    // The pool's submitter is the watched thread.
    TestSupport::runWithWatchdog([&] {
        Ruviv::PThreadPool pool(2, 8);
        ASSERT_EQ(pool.start(4096, 0), PE_RESULT_NO_ERROR);
        ASSERT_GT(pool.getWorkerCount(), 0u);
        Frame inPlace;
        Frame worker;
        std::vector<uint32_t> inPlaceData[3];
        std::vector<uint32_t> workerData[3];
        Ruviv::PAnimationDataSource* nodes[3] = {controllers[0], controllers[1], blend};
        for (int i = 0; i < 3; ++i) {
            // Turns bytes into words with room to spare: 10 bytes give 3 words, and 0 bytes still
            // give 1, so data() points at real storage.
            inPlaceData[i].assign(nodes[i]->getInstanceDataSize() / 4 + 1, 0);
            workerData[i] = inPlaceData[i];
            inPlace.nodes[i] = worker.nodes[i] = nodes[i];
        }
        inPlace.context = worker.context = AnimationTest::contextOf(set);
        for (int step = 0; step < 120; ++step) {
            SCOPED_TRACE(testing::Message() << "frame " << step);
            // Forward steps, and now and then a jump back that the binary search must find.
            ASSERT_EQ(Ruviv::PTimeController::advanceGlobalTime(step % 17 == 16 ? 0.9f : 1.0f / 30.0f),
                      PE_RESULT_NO_ERROR);
            ASSERT_EQ(blend->setWeight(0, float(step % 10) / 10.0f), PE_RESULT_NO_ERROR);
            ASSERT_EQ(blend->setWeight(1, 1.0f), PE_RESULT_NO_ERROR);
            inPlace.build(inPlaceData);
            worker.build(workerData);
            FrameJob job(worker);
            ASSERT_EQ(pool.submit(&job), PE_RESULT_NO_ERROR);
            // No ASSERT may stand between submit() and wait(): it would leave the lambda and
            // destroy the job and the frame while a worker still uses them.
            inPlace.run();
            pool.wait(&job);
            for (int i = 0; i < 3; ++i) {
                ASSERT_EQ(std::memcmp(inPlace.outputs[i].data(), worker.outputs[i].data(),
                                      inPlace.outputs[i].size() * sizeof(Ruviv::PAnimationSlot)),
                          0)
                    << i;
                // The state left behind must agree too, because the next step starts from it.
                ASSERT_EQ(inPlaceData[i], workerData[i]) << i;
            }
            // Two output arrays that nobody wrote would also compare equal, so the blend must have
            // produced entry 0.
            EXPECT_TRUE(inPlace.outputs[2][0].isPresent());
        }
    });
}

} // namespace
