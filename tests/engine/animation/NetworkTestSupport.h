#pragma once

#include "AnimationTestSupport.h"

#include "animation/PAnimationDataSource.h"
#include "base/PThreadPool.h"
#include "support/Watchdog.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace Ruviv {
class PAnimation;
class PAnimationSet;
class PNode;
class PRootNode;
} // namespace Ruviv

namespace AnimationTest {

// The engine with the scene, render and animation modules, and a shared scratch for in-place
// evaluation.
class NetworkFixture : public AnimationFixture
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Gives the instances `units` slots of shared scratch.
    void useScratch(uint32_t units);
    // Restarts the engine with `workers` worker threads for the animation jobs (0: in place) and
    // `units` slots of shared scratch.
    void restart(uint32_t workers, uint32_t units);

    // For both file forms, play(binary) runs once in place and once on four workers; check sees
    // each run's samples, and the workers must give the bytes of the evaluation in place. Runs under
    // the watchdog; the engine evaluates in place afterwards.
    template <typename T>
    void playInPlaceAndOnWorkers(uint32_t units, const std::function<std::vector<T>(bool binary)>& play,
                                 const std::function<void(const std::vector<T>&)>& check)
    {
        TestSupport::runWithWatchdog([&] {
            for (bool binary : {true, false}) {
                SCOPED_TRACE(binary ? "binary file" : "XML file");
                restart(0, units);
                ASSERT_EQ(Ruviv::getThreadPoolQueued(), nullptr);
                const std::vector<T> inPlace = play(binary);
                check(inPlace);

                restart(4, units);
                ASSERT_NE(Ruviv::getThreadPoolQueued(), nullptr);
                const std::vector<T> onWorkers = play(binary);
                check(onWorkers);
                ASSERT_EQ(inPlace.size(), onWorkers.size());
                EXPECT_EQ(std::memcmp(inPlace.data(), onWorkers.data(), inPlace.size() * sizeof(T)), 0)
                    << "workers give the same bytes as the evaluation in place";
            }
        });
        restart(0, units);
    }

    Ruviv::PAnimation* addAnimation(Ruviv::PAnimationSet* set, const std::string& name);
    // A keyed channel on `target` of `keyType`.
    void addChannel(Ruviv::PAnimation* animation, const char* target, const char* keyType,
                    const std::vector<float>& times, const std::vector<float>& values);
    // A channel on `target` of `keyType` with one key of zeros: it gives the set the target.
    void addTarget(Ruviv::PAnimation* animation, const char* target, const char* keyType);
    // A scene root of the fixture's database.
    Ruviv::PRootNode* makeRoot(const char* name);
    // A node below `parent` with a nickname (null: none).
    template <typename T = Ruviv::PNode>
    T* makeNode(Ruviv::PNode* parent, const char* name, const char* nickname)
    {
        T* node = make<T>(name);
        attach(parent, node, nickname);
        return node;
    }

private:
    void attach(Ruviv::PNode* parent, Ruviv::PNode* node, const char* nickname);

    std::vector<Ruviv::PAnimationSlot> scratch;
};

} // namespace AnimationTest
