/*
 * Keeps the linked list of named combine functions and supplies the three built-in ones. A combine
 * function receives a result that already equals the inherited context, builds an array of light
 * nodes in the scratch heap, and hands it over with setLights as its last step. Returning before
 * that step therefore leaves the inherited lights in effect. The arrays are not freed here.
 */
#include "scene/PLightInfluenceBehavior.h"

#include "base/PScratchHeap.h"
#include "scene/PLightInfluenceNode.h"
#include "scene/PLightNode.h"
#include "scene/PTraversalContext.h"

#include <cstring>

namespace Ruviv {

namespace {

// Head of the list, newest first. Its null is a constant initialiser, so it is in place before any
// static behaviour in any source file is constructed.
PLightInfluenceBehavior* firstBehavior = nullptr;

// Null also stands for an empty request, so callers treat it as a failure only when the capacity
// they asked for was above zero.
PNode** allocateLights(uint32_t capacity)
{
    if (capacity == 0) {
        return nullptr;
    }
    return static_cast<PNode**>(getGlobalScratchHeap().allocate(size_t{capacity} * sizeof(PNode*)));
}

bool holds(PNode* const* lights, uint32_t count, const PNode* light)
{
    for (uint32_t i = 0; i < count; ++i) {
        if (lights[i] == light) {
            return true;
        }
    }
    return false;
}

// The light, its global matrix brought up to date for the node's traversal, when it is listed and
// enabled; else null.
PNode* usableLight(const PLightInfluenceEntry* entry, uint32_t stamp)
{
    PLightNode* light = entry->light;
    if (light == nullptr || !light->isEnabled()) {
        return nullptr;
    }
    (void)light->computeGlobalMatrixForTraversal(stamp, nullptr, 0);
    return light;
}

// When the scratch heap has no room for the array the result keeps the inherited lights.
void combineReplace(PTraversalContext* result, const PTraversalContext*, PLightInfluenceNode* node)
{
    const uint32_t stamp = node->getTraversalStamp();
    PNode** lights = allocateLights(node->getInfluenceCount());
    if (lights == nullptr && node->getInfluenceCount() > 0) {
        return;
    }
    // Counts the lights actually stored; unset and disabled entries are skipped, so it can end
    // below the capacity.
    uint32_t count = 0;
    for (const PLightInfluenceEntry* e = node->getFirstInfluence(); e != nullptr; e = e->next) {
        if (PNode* light = usableLight(e, stamp)) {
            lights[count++] = light;
        }
    }
    result->setLights(lights, count);
}

// Inherited lights come first and keep their order. With A and B inherited and B and C listed, the
// capacity is 4 and the result is A, B, C if C is enabled.
void combineAdd(PTraversalContext* result, const PTraversalContext* inherited, PLightInfluenceNode* node)
{
    const uint32_t stamp = node->getTraversalStamp();
    const uint32_t inheritedCount = inherited->getLightCount();
    const uint32_t capacity = inheritedCount + node->getInfluenceCount();
    PNode** lights = allocateLights(capacity);
    if (lights == nullptr && capacity > 0) {
        return;
    }
    uint32_t count = 0;
    for (uint32_t i = 0; i < inheritedCount; ++i) {
        lights[count++] = inherited->getLights()[i];
    }
    for (const PLightInfluenceEntry* e = node->getFirstInfluence(); e != nullptr; e = e->next) {
        // The duplicate test comes before usableLight, so a light that is already inherited stays
        // in the result without its enabled state being looked at again.
        if (e->light == nullptr || holds(inherited->getLights(), inheritedCount, e->light)) {
            continue;
        }
        if (PNode* light = usableLight(e, stamp)) {
            lights[count++] = light;
        }
    }
    result->setLights(lights, count);
}

// Removes the listed lights whether or not they are enabled: with A, B and C inherited and B
// listed, A and C remain. No traversal stamp is needed, since no light is introduced here.
void combineSubtract(PTraversalContext* result, const PTraversalContext* inherited, PLightInfluenceNode* node)
{
    const uint32_t inheritedCount = inherited->getLightCount();
    PNode** lights = allocateLights(inheritedCount);
    if (lights == nullptr && inheritedCount > 0) {
        return;
    }
    uint32_t count = 0;
    for (uint32_t i = 0; i < inheritedCount; ++i) {
        PNode* light = inherited->getLights()[i];
        // The cast relies on the inherited list holding nothing but light nodes, which is what the
        // combine functions here put in.
        if (!node->hasInfluence(static_cast<const PLightNode*>(light))) {
            lights[count++] = light;
        }
    }
    result->setLights(lights, count);
}

PLightInfluenceBehavior replaceBehavior("Replace", &combineReplace);
PLightInfluenceBehavior addBehavior("Add", &combineAdd);
PLightInfluenceBehavior subtractBehavior("Subtract", &combineSubtract);

} // namespace

PLightInfluenceBehavior::PLightInfluenceBehavior(const char* name, CombineFunction function)
    : name(name), function(function)
{
    if (name == nullptr) {
        registration = PE_RESULT_INSUFFICIENT_DATA;
        return;
    }
    // Must run before the object is linked in, or it would find itself. An object turned away here
    // can still be used through combine, but find does not return it.
    if (find(name) != nullptr) {
        registration = PE_RESULT_NAME_ALREADY_EXISTS;
        return;
    }
    next = firstBehavior;
    firstBehavior = this;
}

PLightInfluenceBehavior::~PLightInfluenceBehavior()
{
    // Walking the links rather than the objects lets the head be removed like any other element.
    // An object that was never registered is not met, and the list stays as it is.
    for (PLightInfluenceBehavior** link = &firstBehavior; *link != nullptr; link = &(*link)->next) {
        if (*link == this) {
            *link = next;
            return;
        }
    }
}

PLightInfluenceBehavior* PLightInfluenceBehavior::find(const char* name)
{
    if (name == nullptr) {
        return nullptr;
    }
    for (PLightInfluenceBehavior* b = firstBehavior; b != nullptr; b = b->next) {
        if (std::strcmp(b->name, name) == 0) {
            return b;
        }
    }
    return nullptr;
}

PLightInfluenceBehavior& PLightInfluenceBehavior::replace()
{
    return replaceBehavior;
}

PLightInfluenceBehavior& PLightInfluenceBehavior::add()
{
    return addBehavior;
}

PLightInfluenceBehavior& PLightInfluenceBehavior::subtract()
{
    return subtractBehavior;
}

} // namespace Ruviv
