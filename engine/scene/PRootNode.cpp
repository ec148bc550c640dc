#include "scene/PRootNode.h"

#include "base/PScratchHeap.h"
#include "core/PDatabase.h"
#include "scene/PLightNode.h"
#include "scene/PTraversalContext.h"

namespace Ruviv {

namespace {

uint32_t countItems(const PPointerList& list)
{
    uint32_t count = 0;
    for (PPointerList::Iterator it(list); it.isValid(); it.next()) {
        ++count;
    }
    return count;
}

} // namespace

PClassDescriptor PRootNode::classDescriptor("ROOTNODE", &createInstance<PRootNode>, &PNode::classDescriptor,
                                            nullptr, 0);

PRootNode::PRootNode(PDatabase* database, const char* name) : PNode(database, name) {}

PRootNode::~PRootNode()
{
    // Also a root that still has a parent leaves the list: a listed root deleted with its parent's
    // subtree would otherwise stay behind in the list. Not listed answers 5, which is fine here.
    if (getDatabase() != nullptr) {
        (void)getDatabase()->removeScene(this);
    }
}

PResult PRootNode::load(PParser& parser)
{
    // Children are linked without notification while they load, so the lights are found once the
    // whole subtree stands.
    PResult result = PNode::load(parser);
    if (result == PE_RESULT_NO_ERROR) {
        onDescendantAdded(this, this);
    }
    return result;
}

PResult PRootNode::afterLoad()
{
    PResult result = PNode::afterLoad();
    return result == PE_RESULT_NO_ERROR ? getDatabase()->addScene(this) : result;
}

PResult PRootNode::addLight(PNode* light)
{
    if (light == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    if (lights.find(light) != nullptr) {
        return PE_RESULT_INVALID_ARGUMENT;
    }
    return lights.append(light) != nullptr ? PE_RESULT_NO_ERROR : PE_RESULT_OUT_OF_MEMORY;
}

PResult PRootNode::removeLight(const PNode* light)
{
    return lights.remove(light) ? PE_RESULT_NO_ERROR : PE_RESULT_INVALID_ARGUMENT;
}

void PRootNode::onDescendantAdded(PNode*, PNode* child)
{
    for (PNode* n = child; n != nullptr; n = nextInSubtree(n, child)) {
        if (n->isA(&PLightNode::classDescriptor)) {
            (void)addLight(n);
        }
    }
}

void PRootNode::onDescendantRemoved(PNode*, PNode* child)
{
    // The listed lights that lie in the child's subtree go. They are found from the list, by
    // address, because the child may be a node whose destructor is running and no longer knows its
    // own class.
    PPointerList::Iterator it(lights);
    while (it.isValid()) {
        auto* light = static_cast<PNode*>(it.get());
        it.next();
        if (light->isInSubtreeOf(child)) {
            (void)removeLight(light);
        }
    }
}

void PRootNode::onDatabaseTeardown()
{
    lights.clear();
    PNode::onDatabaseTeardown();
}

PTraversalContext* PRootNode::childContext(PTraversalContext* context, uint32_t)
{
    if (context == nullptr) {
        return nullptr;
    }
    PTraversalContext* copy = context->copyTo(nullptr);
    if (copy == nullptr) {
        return context;
    }
    uint32_t capacity = countItems(lights);
    PNode** array = nullptr;
    if (capacity > 0) {
        array = static_cast<PNode**>(getGlobalScratchHeap().allocate(size_t{capacity} * sizeof(PNode*)));
    }
    uint32_t count = 0;
    if (array != nullptr) {
        for (PPointerList::Iterator it(lights); it.isValid() && count < capacity; it.next()) {
            auto* light = static_cast<PNode*>(it.get());
            if (light->isEnabled()) {
                (void)light->computeGlobalMatrixForTraversal(getTraversalStamp(), nullptr, 0);
                array[count++] = light;
            }
        }
    }
    copy->setLights(array, count);
    return copy;
}

} // namespace Ruviv
