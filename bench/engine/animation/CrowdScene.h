#pragma once

#include "animation/PAnimation.h"
#include "animation/PAnimationChannel.h"
#include "animation/PAnimationChannelDataBlock.h"
#include "animation/PAnimationNetworkInstance.h"
#include "animation/PAnimationSet.h"
#include "animation/PSimpleAnimation.h"
#include "core/PAnimationChannelType.h"
#include "core/PDatabase.h"
#include "core/PDatabaseIterator.h"
#include "scene/PNode.h"
#include "scene/PRootNode.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace Bench {

// A channel `name` of `keys` keys of `keyType` a thirtieth of a second apart, its values turning
// with the key and `seed` (the keys' first components are sin, the last cos, of the angle), with
// its time and value blocks "name-times" and "name-values".
inline Ruviv::PAnimationChannel* makeChannel(Ruviv::PDatabase* database, const std::string& name,
                                             const char* keyType, uint32_t seed, uint32_t keys)
{
    Ruviv::PAnimationChannelDataBlock* times = nullptr;
    Ruviv::PAnimationChannelDataBlock* values = nullptr;
    Ruviv::PAnimationChannel* channel = nullptr;
    (void)database->createObject((name + "-times").c_str(), times);
    (void)database->createObject((name + "-values").c_str(), values);
    (void)database->createObject(name.c_str(), channel);
    (void)times->setKeyCount(Ruviv::PAnimationChannelType::find("Time"), keys);
    (void)values->setKeyCount(Ruviv::PAnimationChannelType::find(keyType), keys);
    const uint32_t n = values->getComponentCount();
    for (uint32_t k = 0; k < keys; ++k) {
        times->getKeys()[k] = static_cast<float>(k) / 30.0f;
        const float angle = 0.05f * static_cast<float>(k + seed);
        const float key[4] = {std::sin(angle), 0.0f, 0.0f, std::cos(angle)};
        std::memcpy(values->getKeys() + size_t(k) * n, key, sizeof(float) * n);
    }
    (void)channel->setTimeBlock(times);
    (void)channel->setValueBlock(values);
    return channel;
}

// A crowd built into a database of a started engine (scene and animation modules): `characters`
// characters of `joints` joints, each its own node hierarchy with a simple animation chain
// (interval controller, animation controller, target blender, network instance) playing one clip
// of `keys` keys with a rotation and a translation channel per joint.
class CrowdScene
{
public:
    CrowdScene(Ruviv::PDatabase* database, uint32_t characters, uint32_t joints, uint32_t keys)
    {
        (void)database->createObject("set", set);
        Ruviv::PAnimation* walk = nullptr;
        (void)database->createObject("walk", walk);
        for (uint32_t j = 0; j < joints; ++j) {
            const std::string joint = "joint" + std::to_string(j);
            (void)walk->addChannel(makeChannel(database, joint + "r", "Rotation", j, keys), joint.c_str());
            (void)walk->addChannel(makeChannel(database, joint + "t", "Translation", j, keys), joint.c_str());
        }
        (void)set->addAnimation(walk);
        (void)set->rebuildTargets();
        for (uint32_t c = 0; c < characters; ++c) {
            Ruviv::PRootNode* root = nullptr;
            (void)database->createObject(("character" + std::to_string(c)).c_str(), root);
            Ruviv::PNode* parent = root;
            for (uint32_t j = 0; j < joints; ++j) {
                Ruviv::PNode* node = nullptr;
                (void)database->createObject(("c" + std::to_string(c) + "j" + std::to_string(j)).c_str(),
                                             node);
                (void)node->setNickname(("joint" + std::to_string(j)).c_str());
                (void)parent->addChild(node);
                parent = node;
            }
            (void)Ruviv::Extra::createSimpleAnimation(database, set, walk, root);
        }
        for (Ruviv::PDatabaseListableIterator<Ruviv::PAnimationNetworkInstance> it(database); it.isValid();
             it.next()) {
            instances.push_back(it.getCurrent());
        }
    }

    // What a harness that sizes the scratch itself reads: the largest need of the crowd's instances.
    uint32_t largestScratchNeed() const
    {
        uint32_t need = 0;
        for (const Ruviv::PAnimationNetworkInstance* instance : instances) {
            need = std::max(need, instance->getScratchNeed());
        }
        return need;
    }

    Ruviv::PAnimationSet* set = nullptr;
    std::vector<Ruviv::PAnimationNetworkInstance*> instances;
};

} // namespace Bench
