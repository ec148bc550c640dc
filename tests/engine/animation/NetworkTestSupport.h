#pragma once

#include "AnimationTestSupport.h"

#include "animation/PAnimationDataSource.h"

#include <cstdint>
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

    Ruviv::PAnimation* addAnimation(Ruviv::PAnimationSet* set, const std::string& name);
    // A keyed channel on `target` of `keyType`.
    void addChannel(Ruviv::PAnimation* animation, const char* target, const char* keyType,
                    const std::vector<float>& times, const std::vector<float>& values);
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
