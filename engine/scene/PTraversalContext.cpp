/*
 * Makes walk contexts in scratch memory and copies them shallowly, so no context is deleted on its
 * own.
 */
#include "scene/PTraversalContext.h"

#include "base/PScratchHeap.h"

#include <new>

namespace Ruviv {

PTraversalContext* PTraversalContext::create()
{
    void* memory = getGlobalScratchHeap().allocate(sizeof(PTraversalContext));
    // The scratch heap gives raw memory, so the constructor is run on it in place.
    return memory != nullptr ? new (memory) PTraversalContext() : nullptr;
}

PTraversalContext* PTraversalContext::copyTo(PTraversalContext* target) const
{
    if (target == nullptr) {
        target = create();
        if (target == nullptr) {
            return nullptr;
        }
    }
    target->level = level;
    target->lightCount = lightCount;
    target->lights = lights;
    return target;
}

} // namespace Ruviv
