/*
 * Builds a playback chain out of database objects, each linked to the one made before it. Data
 * flows in creation order: the interval controller turns the global clock into a looping time, the
 * animation controller samples the animation at that time, the blender takes the controller as its
 * data source, and the network instance binds the blender to the node hierarchy. The batch
 * function repeats this for each combination of set, animation and scene root, and stops at the
 * first failure.
 */
#include "animation/PSimpleAnimation.h"

#include "animation/PAnimation.h"
#include "animation/PAnimationController.h"
#include "animation/PAnimationNetworkInstanceSimpleHierarchy.h"
#include "animation/PAnimationSet.h"
#include "animation/PAnimationTargetBlenderController.h"
#include "animation/PTimeIntervalController.h"
#include "base/PPointerList.h"
#include "core/PDatabase.h"
#include "core/PDatabaseIterator.h"
#include "core/PLinkHandler.h"
#include "core/PUniqueName.h"
#include "scene/PNode.h"

namespace Ruviv::Extra {

namespace {

// Makes `base` unique within the database before creating the object under it, so repeated calls
// with the same base do not collide. `object` is cleared first, so it is null when no name could
// be built.
template <typename T> PResult createNamed(PDatabase* database, const char* base, T*& object)
{
    object = nullptr;
    const PUniqueName name(database, "%s", base);
    return name.c_str() != nullptr ? database->createObject(name.c_str(), object) : PE_RESULT_OUT_OF_MEMORY;
}

} // namespace

PResult createSimpleAnimation(PDatabase* database, PAnimationSet* set, PAnimation* animation, PNode* root)
{
    if (database == nullptr || set == nullptr || animation == nullptr || root == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    float start = 0.0f;
    float end = 0.0f;
    // The range is read before anything is created, so an animation without one leaves the
    // database unchanged.
    PResult result = animation->getTimeRange(start, end);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    PLinkHandler& handler = getDefaultLinkHandler();

    PTimeIntervalController* interval = nullptr;
    result = createNamed(database, "simpleTimeIntervalController", interval);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    interval->setLocalBase(start);
    // The interval gets no parent and keeps its start time, so it follows the global clock. For an
    // animation from 2 to 5 the base is 2 and the range 3: at global time 4 it gives 2 + (4 mod 3)
    // = 3.
    interval->setLocalRange(end - start);

    PAnimationController* controller = nullptr;
    result = createNamed(database, "simpleAnimationController", controller);
    // Each later step runs only while `result` is still good, so the first failure is the one
    // returned.
    if (result == PE_RESULT_NO_ERROR) {
        result = controller->setAnimationSet(set, handler);
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = controller->setAnimation(animation, handler);
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = controller->setTimeController(interval, handler);
    }
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }

    PAnimationTargetBlenderController* blender = nullptr;
    result = createNamed(database, "simpleAnimationTargetBlenderController", blender);
    if (result == PE_RESULT_NO_ERROR) {
        result = blender->setAnimationSet(set, handler);
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = blender->setDataSource(controller, handler);
    }
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }

    PAnimationNetworkInstanceSimpleHierarchy* instance = nullptr;
    result = createNamed(database, "simpleAnimationNetworkInstance", instance);
    return result == PE_RESULT_NO_ERROR ? instance->bind(blender, root) : result;
}

PResult createSimpleAnimationsForDatabase(PDatabase* database)
{
    if (database == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    for (PDatabaseListableIterator<PAnimationSet> it(database); it.isValid(); it.next()) {
        PAnimationSet* set = it.getCurrent();
        for (uint32_t i = 0; i < set->getAnimationCount(); ++i) {
            PAnimation* animation = set->getAnimation(i);
            if (animation == nullptr) {
                continue;
            }
            for (PPointerList::Iterator scene(database->getScenes()); scene.isValid(); scene.next()) {
                // A scene entry that is not a node is skipped and counts as success. Each root
                // gets its own chain, so two roots play the same animation through separate
                // controllers.
                auto* root = linkCast<PNode>(static_cast<PObject*>(scene.get()));
                const PResult result = root != nullptr ? createSimpleAnimation(database, set, animation, root)
                                                       : PE_RESULT_NO_ERROR;
                if (result != PE_RESULT_NO_ERROR) {
                    return result;
                }
            }
        }
    }
    return PE_RESULT_NO_ERROR;
}

} // namespace Ruviv::Extra
