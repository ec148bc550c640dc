/*
 * Keeps a singly linked list of render instances on a scene node and queues it when a traversal
 * reaches the node. New instances go in at the head, and the list, the owner and the owning node
 * of an instance have to change together. The direct hook refreshes the inverse matrix and queues
 * the list in one go. The split route refreshes it in isVisibleForTraversal and queues in
 * onForcedVisibleTransform, so the two must run in that order. Both end in render, where a
 * traversal stamp stops a second queueing.
 */
#include "render/PVisibleRenderNode.h"

#include "base/PPrint.h"
#include "core/PDatabase.h"
#include "core/PParser.h"
#include "render/PRenderInstance.h"
#include "render/PVisibleTraversal.h"

namespace Ruviv {

namespace {

// Steps the parser on inside the node's element; false, with the parser's failure or 6 for data
// that ends early, when there is nothing more.
bool stepOn(PParser& parser, const char* name, PResult& result)
{
    if (parser.nextElement(true)) {
        return true;
    }
    // The result is written only on failure, so a caller's earlier value survives a successful
    // step.
    result = parser.getStatus();
    if (result == PE_RESULT_NO_ERROR) {
        printf("PVisibleRenderNode::load : %s: the data ends inside the node's element\n", name);
        result = PE_RESULT_CORRUPT_DATA;
    }
    return false;
}

// Passes over the element the parser stands on, with everything inside it, leaving the parser on
// that element's end.
PResult skipElement(PParser& parser, const char* name)
{
    PResult result = PE_RESULT_NO_ERROR;
    // Depth counts the open elements, starting with the one being skipped. With a single child
    // inside, it goes 1, 2 at the child's start, 1 at its end and 0 at the element's own end. A
    // null current element leaves the count alone.
    for (uint32_t depth = 1; depth > 0;) {
        if (!stepOn(parser, name, result)) {
            return result;
        }
        const PClassDescriptor* current = parser.getCurrentElement();
        if (current == PParser::getEndMarker()) {
            --depth;
        } else if (current != nullptr) {
            ++depth;
        }
    }
    return PE_RESULT_NO_ERROR;
}

} // namespace

PClassDescriptor PVisibleRenderNode::classDescriptor("VISIBLERENDERNODE", &createInstance<PVisibleRenderNode>,
                                                     &PNode::classDescriptor, nullptr, 0);

PVisibleRenderNode::PVisibleRenderNode(PDatabase* database, const char* name)
    : PNode(database, name), lastRenderedStamp(getTraversalStamp())
{
}

PVisibleRenderNode::~PVisibleRenderNode()
{
    // From a destructor this virtual call runs this class's version, so a derived class that
    // overrides it has to clean up in its own destructor.
    deleteRenderInstances();
}

void PVisibleRenderNode::updateInverseGlobal()
{
    // An affine inverse takes the bottom row as 0, 0, 0, 1, so the global matrix must not hold a
    // projection.
    inverseGlobal = Vectormath::Aos::affineInverse(getGlobalMatrix());
}

PResult PVisibleRenderNode::addRenderInstance(PRenderInstance* instance, PRenderInstance** listHead)
{
    if (instance == nullptr || listHead == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    // An instance that is on a list already would be linked twice (a loop, when it is this list).
    if ((instance->getOwner() != nullptr && instance->getOwner() != this) ||
        instance->getOwningNode() != nullptr) {
        return PE_RESULT_INVALID_ARGUMENT;
    }
    // The owner is set first because this step can fail, and at this point nothing has been linked
    // yet.
    PResult result = instance->setOwner(this);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    instance->setOwningNode(this, listHead);
    // The old head has to be stored in the instance before the head is overwritten, or the rest of
    // the list would be lost. Adding C to B, A gives C, B, A.
    instance->setNextRenderInstance(*listHead);
    *listHead = instance;
    return PE_RESULT_NO_ERROR;
}

PResult PVisibleRenderNode::addRenderInstance(PRenderInstance* instance)
{
    return addRenderInstance(instance, &firstInstance);
}

PResult PVisibleRenderNode::removeRenderInstance(PRenderInstance* instance)
{
    PRenderInstance* previous = nullptr;
    PRenderInstance* current = firstInstance;
    // A null instance matches no entry, so the walk runs to the end and answers not found.
    while (current != nullptr && current != instance) {
        previous = current;
        current = current->getNextRenderInstance();
    }
    if (current == nullptr) {
        return PE_RESULT_NOT_FOUND;
    }
    if (previous == nullptr) {
        firstInstance = instance->getNextRenderInstance();
    } else {
        previous->setNextRenderInstance(instance->getNextRenderInstance());
    }
    instance->setNextRenderInstance(nullptr);
    instance->setOwningNode(nullptr, nullptr);
    // The instance is already off the list here, so a failure to clear the owner is answered
    // without putting it back.
    return instance->setOwner(nullptr);
}

PResult PVisibleRenderNode::removeAllRenderInstances()
{
    while (firstInstance != nullptr) {
        PRenderInstance* instance = firstInstance;
        // Unlike in removeRenderInstance, the owner is cleared before unlinking, so an instance
        // that fails here is still at the head of a whole list.
        PResult result = instance->setOwner(nullptr);
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
        firstInstance = instance->getNextRenderInstance();
        instance->setNextRenderInstance(nullptr);
        instance->setOwningNode(nullptr, nullptr);
    }
    return PE_RESULT_NO_ERROR;
}

void PVisibleRenderNode::deleteRenderInstances()
{
    while (firstInstance != nullptr) {
        PRenderInstance* instance = firstInstance;
        // Links are released while the instance is still complete and listed. The next pointer is
        // then read before the delete, since it lives in the instance.
        instance->releaseLinks();
        // Taken off the list here, so the walk ends also if the instance no longer knows its list.
        firstInstance = instance->getNextRenderInstance();
        instance->setNextRenderInstance(nullptr);
        instance->setOwningNode(nullptr, nullptr);
        delete instance;
    }
}

PResult PVisibleRenderNode::moveRenderInstancesTo(PVisibleRenderNode* node)
{
    if (node == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    if (node->getDatabase() != getDatabase()) {
        return PE_RESULT_INVALID_ARGUMENT;
    }
    if (node == this || firstInstance == nullptr) {
        return PE_RESULT_NO_ERROR;
    }
    // One walk does two jobs: it points each instance at its new node and list head, and it finds
    // the tail needed for the splice.
    PRenderInstance* last = firstInstance;
    for (PRenderInstance* instance = firstInstance; instance != nullptr;
         instance = instance->getNextRenderInstance()) {
        instance->setOwningNode(node, &node->firstInstance);
        last = instance;
    }
    // The tail is joined to the receiving list before that list's head is replaced. Moving X, Y to
    // a node holding P, Q gives X, Y, P, Q there.
    last->setNextRenderInstance(node->firstInstance);
    PRenderInstance* first = firstInstance;
    // This node lets go of the list before handing it over, so its destructor cannot delete
    // instances that now belong to the other list.
    firstInstance = nullptr;
    return node->setRenderInstanceList(first);
}

PResult PVisibleRenderNode::setRenderInstanceList(PRenderInstance* first)
{
    // The previous head is dropped without deleting anything. A caller that wants to keep the old
    // instances must have linked them behind the new first one, as moveRenderInstancesTo does.
    firstInstance = first;
    return PE_RESULT_NO_ERROR;
}

PResult PVisibleRenderNode::load(PParser& parser)
{
    PResult result = PNode::load(parser);
    return result == PE_RESULT_NO_ERROR ? loadRenderInstanceList(parser) : result;
}

PResult PVisibleRenderNode::loadRenderInstanceList(PParser& parser)
{
    // The node's load leaves the parser on the first element after the child nodes.
    PResult result = PE_RESULT_NO_ERROR;
    // The loop ends at the first element that is not a kind of render instance and leaves the
    // parser standing on it.
    while (parser.isCurrentElementA(&PRenderInstance::classDescriptor)) {
        PObject* object = nullptr;
        result = getDatabase()->loadObject(parser, object);
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
        if (object == nullptr) {
            // An abstract instance element: passed over whole, so its insides are not read as ours.
            result = skipElement(parser, getName());
        } else if (!object->isA(&PRenderInstance::classDescriptor)) {
            printf("PVisibleRenderNode::loadRenderInstanceList : Expected PRenderInstance, found %s whilst "
                   "loading render instances\n",
                   object->getType()->getElementName());
        } else {
            result = addRenderInstance(static_cast<PRenderInstance*>(object));
        }
        // All three branches share this step to the next element. It is not taken after a failure,
        // and when the step itself fails, stepOn has put the reason in result.
        if (result != PE_RESULT_NO_ERROR || !stepOn(parser, getName(), result)) {
            return result;
        }
    }
    return PE_RESULT_NO_ERROR;
}

PResult PVisibleRenderNode::save(PParser& parser)
{
    PResult result = PNode::save(parser);
    // Loading puts each instance at the head, so a save followed by a load reverses the list: C,
    // B, A is written in that order and comes back as A, B, C. A second round restores it.
    for (PRenderInstance* instance = firstInstance; instance != nullptr && result == PE_RESULT_NO_ERROR;
         instance = instance->getNextRenderInstance()) {
        result = instance->saveElement(parser);
    }
    return result;
}

PResult PVisibleRenderNode::cloneUserData(PObject* clone, PLinkHandler& handler)
{
    PResult result = PNode::cloneUserData(clone, handler);
    auto* node = static_cast<PVisibleRenderNode*>(clone);
    for (PRenderInstance* instance = firstInstance; instance != nullptr && result == PE_RESULT_NO_ERROR;
         instance = instance->getNextRenderInstance()) {
        PObject* copy = nullptr;
        result = instance->cloneWithHandler(clone->getDatabase(), handler, copy);
        if (result == PE_RESULT_NO_ERROR) {
            // The copy is accepted only if no other object owns it and it is on no list yet.
            result = node->addRenderInstance(static_cast<PRenderInstance*>(copy));
        }
    }
    return result;
}

void PVisibleRenderNode::releaseLinks()
{
    PNode::releaseLinks();
    // The instances stay listed and owned; just their own links are released.
    for (PRenderInstance* instance = firstInstance; instance != nullptr;
         instance = instance->getNextRenderInstance()) {
        instance->releaseLinks();
    }
}

PTraversalContext* PVisibleRenderNode::render(PTraversalContext* context, PVisibleTraversal* traversal)
{
    // A node reached twice by one traversal (directly and through a portal) renders once.
    if (lastRenderedStamp == getTraversalStamp()) {
        return context;
    }
    lastRenderedStamp = getTraversalStamp();
    if (context != nullptr) {
        // A null context leaves the last one in place.
        lastContext = context;
    }
    // Only the head is passed, and it is null for a node without instances.
    traversal->queueRenderInstances(firstInstance);
    return context;
}

PTraversalContext* PVisibleRenderNode::onVisibleTransform(PTraversalContext* context,
                                                          PVisibleTraversal* traversal)
{
    if (!isEnabled()) {
        return context;
    }
    // The inverse is refreshed before the stamp test in render, so it is also brought up to date
    // on a repeated visit.
    updateInverseGlobal();
    return render(context, traversal);
}

bool PVisibleRenderNode::isVisibleForTraversal(PVisibleTraversal*)
{
    if (!isEnabled()) {
        return false;
    }
    // Done here because onForcedVisibleTransform does not refresh the inverse. A disabled node
    // returns earlier and keeps its old matrix.
    updateInverseGlobal();
    return true;
}

PTraversalContext* PVisibleRenderNode::onForcedVisibleTransform(PTraversalContext* context,
                                                                PVisibleTraversal* traversal)
{
    // The enabled state is asked again, so a node disabled since the visibility step is not
    // queued.
    return isEnabled() ? render(context, traversal) : context;
}

} // namespace Ruviv
