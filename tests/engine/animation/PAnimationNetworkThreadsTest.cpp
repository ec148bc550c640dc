/*
 * Plays animation networks and compares the node matrices they leave behind with poses worked out
 * by hand. One test builds a three-joint character, saves it, loads it into a second database and
 * steps the global time there; the other builds an instance whose scratch need is larger than the
 * thread pool's block and reads a node straight after the update. Both follow the same order: add
 * channels, rebuild the set's targets, create or bind the network over them, advance the time,
 * then update. The time is global and the pool is shared, so the second test restarts the fixture
 * when it is done.
 */
#include "NetworkTestSupport.h"

#include "animation/PAnimation.h"
#include "animation/PAnimationController.h"
#include "animation/PAnimationNetworkInstanceSimpleHierarchy.h"
#include "animation/PAnimationSet.h"
#include "animation/PAnimationTargetBlenderController.h"
#include "animation/PAnimationWeightedBlenderController.h"
#include "animation/PSimpleAnimation.h"
#include "animation/PTimeController.h"
#include "base/PThreadPool.h"
#include "core/PDatabase.h"
#include "core/PLinkHandler.h"
#include "math/VectormathMatrix.h"
#include "math/VectormathQuat.h"
#include "scene/PNode.h"
#include "scene/PRootNode.h"
#include "support/Watchdog.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

using Ruviv::PE_RESULT_NO_ERROR;
using Vectormath::Aos::Matrix3;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Quat;
using Vectormath::Aos::Vector3;

constexpr float kPi = 3.14159265358979f;
// This order is shared by three places: playSavedWalk nests the joints and collects their matrices
// in it, expectedPose returns its matrices in it, and expectPose finds the joint name with m % 3.
// A new joint means changing all of them.
const char* const kJoints[] = {"hips", "spine", "head"};
constexpr uint32_t kScratchUnits = 256;

// The pose the keyframes give at time t of the walk below: hips move linearly through (0, 0, 0),
// (10, 0, 0) and (20, 4, 0) at 0, 1 and 2 s; the spine turns at constant speed from no rotation
// to a half turn about z over 2 s; the head grows from 1 to 3 over 2 s.
std::vector<Matrix4> expectedPose(float t)
{
    // The three hip keys do not lie on one line, so each second has its own formula: t = 0.5 gives
    // (5, 0, 0) and t = 1.5 gives (15, 2, 0).
    const Vector3 hips =
        t <= 1.0f ? Vector3(10.0f * t, 0, 0) : Vector3(10.0f + 10.0f * (t - 1.0f), 4.0f * (t - 1.0f), 0);
    const float angle = 0.5f * kPi * t;
    // A quaternion holds half the angle it turns by, so the angle is halved once more. At t = 2
    // the angle is pi and the result is (0, 0, 1, 0), the spine's last key.
    const Quat spin(0, 0, std::sin(0.5f * angle), std::cos(0.5f * angle));
    const float grow = 1.0f + t;
    return {Matrix4(Matrix3::identity(), hips), Matrix4(Matrix3(spin), Vector3(0.0f)),
            Matrix4::scale(Vector3(grow))};
}

class AnimationNetworkThreads : public AnimationTest::NetworkFixture
{
protected:
    // Builds the walking character, saves it in one form and loads it into a fresh database,
    // whose instance then plays it: the joints' local matrices at 0.5 s and at 1.5 s.
    std::vector<Matrix4> playSavedWalk(bool binary)
    {
        Ruviv::PRootNode* character = makeRoot("character");
        Ruviv::PNode* parent = character;
        for (const char* joint : kJoints) {
            // The object name, such as "hipsJoint", differs from the name "hips" that the channel
            // targets. The lookup after loading uses the object name.
            parent = makeNode(parent, (std::string(joint) + "Joint").c_str(), joint);
        }
        auto* set = make<Ruviv::PAnimationSet>("moves");
        Ruviv::PAnimation* walk = addAnimation(set, "walk");
        // Each key has as many floats as its type needs: three for a translation or scale, four
        // (x, y, z, w) for a rotation. The nine floats here are therefore three keys.
        addChannel(walk, "hips", "Translation", {0, 1, 2}, {0, 0, 0, 10, 0, 0, 20, 4, 0});
        addChannel(walk, "spine", "Rotation", {0, 2}, {0, 0, 0, 1, 0, 0, 1, 0});
        addChannel(walk, "head", "Scale", {0, 2}, {1, 1, 1, 3, 3, 3});
        // The targets are rebuilt after the last channel is added and before the network is
        // created over them. EXPECT is used throughout because the ASSERT macros return without a
        // value, which a function returning a vector cannot do.
        EXPECT_EQ(set->rebuildTargets(), PE_RESULT_NO_ERROR);
        EXPECT_EQ(Ruviv::Extra::createSimpleAnimation(database, set, walk, character), PE_RESULT_NO_ERROR);

        // The save comes before any time step, so the loaded instance has to produce the animated
        // matrices itself.
        const std::vector<uint8_t> bytes = AnimationTest::save(database, binary);
        Ruviv::PDatabase* loaded = makeDatabase("loaded");
        EXPECT_EQ(AnimationTest::load(loaded, bytes), PE_RESULT_NO_ERROR);
        std::vector<Matrix4> pose;
        // The steps add up, 0.5 and then 0.5 + 1.0 = 1.5 s, which puts one sample on each side of
        // the middle hip key at 1 s.
        for (float step : {0.5f, 1.0f}) {
            EXPECT_EQ(Ruviv::PTimeController::advanceGlobalTime(step), PE_RESULT_NO_ERROR);
            Ruviv::updateAnimationNetworks(loaded);
            for (const char* joint : kJoints) {
                const auto* node = static_cast<const Ruviv::PNode*>(
                    loaded->findObject((std::string(joint) + "Joint").c_str()));
                EXPECT_NE(node, nullptr) << joint;
                // A missing joint still gets an entry, so the result keeps its six matrices and
                // the later ones are not compared with the wrong joint.
                pose.push_back(node != nullptr ? node->getLocalMatrix() : Matrix4::identity());
            }
        }
        return pose;
    }
};

// Expects the three joints at 0.5 s followed by the same three at 1.5 s, which is how the failure
// message works out joint and time from m. The size check comes first because the loop indexes
// both vectors.
void expectPose(const std::vector<Matrix4>& actual, const std::vector<Matrix4>& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t m = 0; m < actual.size(); ++m) {
        for (int c = 0; c < 4; ++c) {
            for (int r = 0; r < 4; ++r) {
                EXPECT_NEAR(actual[m].getCol(c)[r], expected[m].getCol(c)[r], 1e-5f)
                    << kJoints[m % 3] << " at " << (m < 3 ? "0.5" : "1.5") << " s, column " << c << " row "
                    << r;
            }
        }
    }
}

TEST_F(AnimationNetworkThreads, SavedHierarchyPlaysItsKeyframesInPlaceAndOnWorkers)
{
    std::vector<Matrix4> expected = expectedPose(0.5f);
    const std::vector<Matrix4> later = expectedPose(1.5f);
    expected.insert(expected.end(), later.begin(), later.end());
    playInPlaceAndOnWorkers<Matrix4>(
        kScratchUnits, [this](bool binary) { return playSavedWalk(binary); },
        [&expected](const std::vector<Matrix4>& pose) { expectPose(pose, expected); });
}

TEST_F(AnimationNetworkThreads, AnInstanceTooLargeForAWorkerBlockIsEvaluatedInPlace)
{
    TestSupport::runWithWatchdog([&] {
        restart(4, kScratchUnits);
        ASSERT_NE(Ruviv::getThreadPoolQueued(), nullptr);
        Ruviv::PRootNode* root = makeRoot("crowd");
        auto* set = make<Ruviv::PAnimationSet>("set");
        Ruviv::PAnimation* drift = addAnimation(set, "drift");
        // Each channel moves its node from the origin to (1, 1, i) within a second, so the z value
        // tells the 200 nodes apart. The large target count also drives up the scratch need.
        for (int i = 0; i < 200; ++i) {
            const std::string name = "m" + std::to_string(i);
            makeNode(root, (name + "Node").c_str(), name.c_str());
            addChannel(drift, name.c_str(), "Translation", {0, 1}, {0, 0, 0, 1, 1, float(i)});
        }
        ASSERT_EQ(set->rebuildTargets(), PE_RESULT_NO_ERROR);
        auto* clock = make<Ruviv::PTimeController>("clock");
        auto* mix = make<Ruviv::PAnimationWeightedBlenderController>("mix");
        ASSERT_EQ(mix->setAnimationSet(set, Ruviv::getDefaultLinkHandler()), PE_RESULT_NO_ERROR);
        ASSERT_EQ(mix->setInputCount(Ruviv::PAnimationNetworkInstance::kMaxNodeInputs), PE_RESULT_NO_ERROR);
        // Each input plays the same animation on the same clock with weight 1. The z of 99.5
        // expected below is that of a single input, so the blend has to average its inputs, not
        // add them up.
        for (uint32_t i = 0; i < Ruviv::PAnimationNetworkInstance::kMaxNodeInputs; ++i) {
            auto* controller = make<Ruviv::PAnimationController>(("c" + std::to_string(i)).c_str());
            ASSERT_EQ(controller->setAnimationSet(set, Ruviv::getDefaultLinkHandler()), PE_RESULT_NO_ERROR);
            ASSERT_EQ(controller->setAnimation(drift, Ruviv::getDefaultLinkHandler()), PE_RESULT_NO_ERROR);
            ASSERT_EQ(controller->setTimeController(clock, Ruviv::getDefaultLinkHandler()),
                      PE_RESULT_NO_ERROR);
            ASSERT_EQ(mix->setBlenderInput(i, controller, Ruviv::getDefaultLinkHandler()),
                      PE_RESULT_NO_ERROR);
            ASSERT_EQ(mix->setWeight(i, 1.0f), PE_RESULT_NO_ERROR);
        }
        auto* blender = make<Ruviv::PAnimationTargetBlenderController>("blender");
        ASSERT_EQ(blender->setAnimationSet(set, Ruviv::getDefaultLinkHandler()), PE_RESULT_NO_ERROR);
        ASSERT_EQ(blender->setDataSource(mix, Ruviv::getDefaultLinkHandler()), PE_RESULT_NO_ERROR);
        auto* instance = make<Ruviv::PAnimationNetworkInstanceSimpleHierarchy>("instance");
        ASSERT_EQ(instance->bind(blender, root), PE_RESULT_NO_ERROR);
        const size_t bytes = size_t(instance->getScratchNeed()) * sizeof(Ruviv::PAnimationSlot);
        // The need is counted in slots and the pool's size in bytes, hence the multiplication. If
        // this did not hold, the instance would fit a worker block and the test would no longer
        // cover the case it is for.
        ASSERT_GT(bytes, Ruviv::getThreadPoolQueued()->getScratchSize());
        useScratch(instance->getScratchNeed());

        ASSERT_EQ(Ruviv::PTimeController::advanceGlobalTime(0.5f), PE_RESULT_NO_ERROR);
        ASSERT_EQ(instance->update(), PE_RESULT_NO_ERROR);
        // The last node's z at half a second is 199 * 0.5 = 99.5. It is read before waitForJob on
        // purpose: waiting first would hide an evaluation that was still running when update
        // returned.
        const auto* last = static_cast<const Ruviv::PNode*>(database->findObject("m199Node"));
        EXPECT_NEAR(last->getLocalMatrix().getTranslation().getZ(), 99.5f, 1e-3f)
            << "evaluated before update returned";
        EXPECT_EQ(instance->waitForJob(), PE_RESULT_NO_ERROR);
    });
    // A failed ASSERT above returns from the lambda alone, so this restart still follows it.
    restart(0, kScratchUnits);
}

} // namespace
