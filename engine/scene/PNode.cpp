#include "scene/PNode.h"

#include "base/PMemory.h"
#include "base/PPrint.h"
#include "core/PDatabase.h"
#include "core/PDatabaseClone.h"
#include "core/PDataType.h"
#include "core/PLinkHandler.h"
#include "core/PParser.h"
#include "scene/PTraversalDelete.h"

#include <cstring>

namespace Ruviv {

using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Point3;
using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;

namespace {

// What the node loads on one thread know of each other: the node whose children are being read and
// the parser reading them, handed to the next node that parser loads (a load that another one starts
// has a parser of its own, and its nodes are no children of that node), and whether a node below the
// node loading on its own formed no global matrix as it was loaded.
struct NodeLoadState
{
    const PNode* loadingParent = nullptr;
    const PParser* parser = nullptr;
    bool globalMatrixMissed = false;
};
constinit thread_local NodeLoadState nodeLoadState;

// The node whose child `parser` is about to load, taken by that child; null for a node loaded on its
// own.
const PNode* takeLoadingParent(const PParser& parser)
{
    if (nodeLoadState.parser != &parser) {
        return nullptr;
    }
    const PNode* parent = nodeLoadState.loadingParent;
    nodeLoadState.loadingParent = nullptr;
    return parent;
}

uint32_t stopTraversalAttributeId = 0;
uint32_t nodeMaskAttributeId = 0;
uint32_t nicknameAttributeId = 0;
uint32_t isEnabledAttributeId = 0;

const PAttributeDescriptor kNodeAttributes[] = {
    {"stopTraversal", &stopTraversalAttributeId, PAttributeType::Integer},
    {"nodeMask", &nodeMaskAttributeId, PAttributeType::Integer},
    {"nickname", &nicknameAttributeId, PAttributeType::String},
    {"isEnabled", &isEnabledAttributeId, PAttributeType::Integer},
};

char* copyText(const char* text)
{
    size_t size = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(PMemory::allocate(size));
    if (copy != nullptr) {
        std::memcpy(copy, text, size);
    }
    return copy;
}

// Steps the parser on inside the element of the node `name`. False when it has no more elements:
// result is then the parser's failure, or 6 for data that ends before the element does.
bool stepInside(PParser& parser, bool wantEnds, const char* name, PResult& result)
{
    if (parser.nextElement(wantEnds)) {
        return true;
    }
    result = parser.getStatus();
    if (result == PE_RESULT_NO_ERROR) {
        printf("PNode::load : %s: the data ends inside the node's element\n", name);
        result = PE_RESULT_CORRUPT_DATA;
    }
    return false;
}

// Passes over the element whose start the parser stands on, with everything inside it, and leaves
// the parser on that element's end. `name` is the node whose element holds it.
PResult skipElement(PParser& parser, const char* name)
{
    PResult result = PE_RESULT_NO_ERROR;
    for (uint32_t depth = 1; depth > 0;) {
        if (!stepInside(parser, true, name, result)) {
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

const PDataType* floatDataType()
{
    return getRenderDataType(kDataTypeFloat);
}

// Writes one element holding float data arrays (each `counts[i]` floats from `arrays[i]`).
PResult writeFloatElement(PParser& parser, const PClassDescriptor* element, const float* const* arrays,
                          const uint32_t* counts, uint32_t arrayCount)
{
    PResult result = parser.beginElement(element);
    for (uint32_t i = 0; i < arrayCount && result == PE_RESULT_NO_ERROR; ++i) {
        result = parser.writeData(floatDataType(), arrays[i], counts[i]);
    }
    return result == PE_RESULT_NO_ERROR ? parser.endElement(element) : result;
}

} // namespace

PClassDescriptor PNode::classDescriptor("NODE", &createInstance<PNode>, &PObject::classDescriptor,
                                        kNodeAttributes,
                                        sizeof(kNodeAttributes) / sizeof(kNodeAttributes[0]));
PClassDescriptor PNode::transformClass("TRANSFORM", nullptr, nullptr, nullptr, 0);
PClassDescriptor PNode::boundingBoxClass("BOUNDINGBOX", nullptr, nullptr, nullptr, 0);

PNode::PNode(PDatabase* database, const char* name) : PObject(database, name) {}

PNode::~PNode()
{
    (void)detach();
    if (firstChild != nullptr) {
        // Every link of the subtree is released before any node of it goes, so no node is deleted
        // while another one still links to it.
        releaseSubtreeLinks();
        PTraversalDelete deleter;
        (void)deleter.traverseFrom(this, nullptr);
    }
    PMemory::freeAligned(nickname);
}

PNode* PNode::getParent() const
{
    PObject* owner = getOwner();
    return owner != nullptr && owner->isA(&classDescriptor) ? static_cast<PNode*>(owner) : nullptr;
}

PNode* PNode::getLastChild() const
{
    PNode* last = firstChild;
    while (last != nullptr && last->nextSibling != nullptr) {
        last = last->nextSibling;
    }
    return last;
}

PNode* PNode::getTopmostAncestor()
{
    PNode* top = this;
    while (PNode* parent = top->getParent()) {
        top = parent;
    }
    return top;
}

bool PNode::isInSubtreeOf(const PNode* node) const
{
    for (const PNode* n = this; n != nullptr; n = n->getParent()) {
        if (n == node) {
            return true;
        }
    }
    return false;
}

PNode** PNode::findLink(const PNode* child)
{
    for (PNode** link = &firstChild; *link != nullptr; link = &(*link)->nextSibling) {
        if (*link == child) {
            return link;
        }
    }
    return nullptr;
}

void PNode::unlinkFromList(PNode** link)
{
    PNode* child = *link;
    *link = child->nextSibling;
    child->nextSibling = nullptr;
}

PResult PNode::checkNewChild(const PNode* child) const
{
    if (child == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    // A child that is this node or one of its ancestors would close a cycle that every walk of the
    // tree would follow for ever.
    if (child->getDatabase() != getDatabase() || isInSubtreeOf(child)) {
        return PE_RESULT_INVALID_ARGUMENT;
    }
    return PE_RESULT_NO_ERROR;
}

void PNode::notifyAdded(PNode* child)
{
    for (PNode* n = this; n != nullptr; n = n->getParent()) {
        n->onDescendantAdded(this, child);
    }
}

void PNode::notifyRemoved(PNode* child)
{
    for (PNode* n = this; n != nullptr; n = n->getParent()) {
        n->onDescendantRemoved(this, child);
    }
}

PResult PNode::linkChild(PNode* child)
{
    PResult result = checkNewChild(child);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    (void)child->detach();
    child->nextSibling = firstChild;
    firstChild = child;
    result = child->setParent(this);
    if (result != PE_RESULT_NO_ERROR) {
        if (PNode** link = findLink(child)) {
            unlinkFromList(link);
        }
    }
    return result;
}

PResult PNode::addChild(PNode* child)
{
    PResult result = linkChild(child);
    if (result == PE_RESULT_NO_ERROR) {
        notifyAdded(child);
    }
    return result;
}

PResult PNode::insertChildAfter(PNode* after, PNode* child)
{
    if (after == nullptr || after->getParent() != this || child == after) {
        return PE_RESULT_INVALID_ARGUMENT;
    }
    PResult result = checkNewChild(child);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    (void)child->detach();
    child->nextSibling = after->nextSibling;
    after->nextSibling = child;
    result = child->setParent(this);
    if (result != PE_RESULT_NO_ERROR) {
        if (PNode** link = findLink(child)) {
            unlinkFromList(link);
        }
        return result;
    }
    notifyAdded(child);
    return PE_RESULT_NO_ERROR;
}

PResult PNode::appendChild(PNode* child)
{
    PNode* last = getLastChild();
    if (last == nullptr) {
        return addChild(child);
    }
    if (last == child) {
        return PE_RESULT_NO_ERROR;
    }
    return insertChildAfter(last, child);
}

bool PNode::removeChild(PNode* child)
{
    PNode** link = child != nullptr ? findLink(child) : nullptr;
    if (link == nullptr) {
        return false;
    }
    *link = child->nextSibling;
    (void)child->setParent(nullptr);
    child->nextSibling = nullptr;
    notifyRemoved(child);
    return true;
}

bool PNode::detach()
{
    PNode* parent = getParent();
    return parent != nullptr && parent->removeChild(this);
}

PResult PNode::moveToFront()
{
    PNode* parent = getParent();
    if (parent == nullptr || parent->firstChild == this) {
        return PE_RESULT_NO_ERROR;
    }
    PNode** link = parent->findLink(this);
    if (link == nullptr) {
        return PE_RESULT_INSUFFICIENT_DATA;
    }
    *link = nextSibling;
    nextSibling = parent->firstChild;
    parent->firstChild = this;
    return PE_RESULT_NO_ERROR;
}

PResult PNode::moveToBack()
{
    PNode* parent = getParent();
    if (parent == nullptr || nextSibling == nullptr) {
        return PE_RESULT_NO_ERROR;
    }
    PNode** link = parent->findLink(this);
    if (link == nullptr) {
        return PE_RESULT_INSUFFICIENT_DATA;
    }
    PNode* last = nextSibling;
    *link = nextSibling;
    while (last->nextSibling != nullptr) {
        last = last->nextSibling;
    }
    last->nextSibling = this;
    nextSibling = nullptr;
    return PE_RESULT_NO_ERROR;
}

PNode* PNode::nextInSubtree(const PNode* node, const PNode* root)
{
    if (node->firstChild != nullptr) {
        return node->firstChild;
    }
    for (const PNode* n = node; n != nullptr && n != root; n = n->getParent()) {
        if (n->nextSibling != nullptr) {
            return n->nextSibling;
        }
    }
    return nullptr;
}

void PNode::releaseSubtreeLinks()
{
    for (PNode* n = this; n != nullptr; n = nextInSubtree(n, this)) {
        n->releaseLinks();
    }
}

PResult PNode::setNickname(const char* text)
{
    char* copy = nullptr;
    if (text != nullptr) {
        copy = copyText(text);
        if (copy == nullptr) {
            return PE_RESULT_OUT_OF_MEMORY;
        }
    }
    PMemory::freeAligned(nickname);
    nickname = copy;
    return PE_RESULT_NO_ERROR;
}

void PNode::computeGlobalMatrixFromParent()
{
    const PNode* parent = getParent();
    globalMatrix =
        parent != nullptr ? Matrix4::affineMultiply(parent->globalMatrix, localMatrix) : localMatrix;
}

void PNode::updateGlobalMatrix()
{
    if (PNode* parent = getParent()) {
        parent->updateGlobalMatrix();
    }
    computeGlobalMatrixFromParent();
}

void PNode::setGlobalMatrix(const Matrix4& matrix)
{
    if (PNode* parent = getParent()) {
        parent->updateGlobalMatrix();
        localMatrix = Vectormath::Aos::affineInverse(parent->globalMatrix) * matrix;
    } else {
        localMatrix = matrix;
    }
    computeGlobalMatrixFromParent();
}

Matrix4 PNode::lookAtFrame(const Point3& eye, const Point3& target, const Vector3& up)
{
    const Vector3 forward = normalize(target - eye);
    const Vector3 right = normalize(cross(forward, up));
    const Vector3 trueUp = normalize(cross(right, forward));
    return Matrix4(Vectormath::Aos::Matrix3(right, trueUp, -forward), Vector3(eye));
}

void PNode::lookAt(const Point3& eye, const Point3& target, const Vector3& up)
{
    setGlobalMatrix(lookAtFrame(eye, target, up));
}

PTraversalContext* PNode::computeGlobalMatrixForTraversal(uint32_t stamp, PTraversalContext* context,
                                                          uint32_t flag)
{
    PNode* parent = getParent();
    if (parent != nullptr && parent->traversalStamp != stamp) {
        context = parent->computeGlobalMatrixForTraversal(stamp, context, flag);
    }
    computeGlobalMatrixFromParent();
    return childContext(context, flag);
}

PResult PNode::cloneUserData(PObject* clone, PLinkHandler& handler)
{
    PResult result = PObject::cloneUserData(clone, handler);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    // The clone was made from this object's class descriptor, so it is a node.
    return copyNode(static_cast<PNode*>(clone), handler);
}

PResult PNode::copyNode(PNode* clone, PLinkHandler& handler)
{
    clone->localMatrix = localMatrix;
    clone->boundsMinimum = boundsMinimum;
    clone->boundsMaximum = boundsMaximum;
    clone->traversalStamp = traversalStamp;
    clone->stopTraversal = stopTraversal;
    clone->enabled = enabled;
    clone->nodeMask = nodeMask;
    PResult result = clone->setNickname(nickname);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    PNode* previous = nullptr;
    for (PNode* child = firstChild; child != nullptr; child = child->nextSibling) {
        PObject* copy = nullptr;
        result = handler.cloneObject(child, clone->getDatabase(), copy);
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
        auto* childClone = static_cast<PNode*>(copy);
        // Behind the clone's last child: normally the child added before, unless its class moved
        // it away from the end when its parent was set.
        PNode* last = previous;
        if (last == nullptr || last->nextSibling != nullptr || last->getParent() != clone) {
            last = clone->getLastChild();
        }
        result = last == nullptr ? clone->addChild(childClone) : clone->insertChildAfter(last, childClone);
        if (result != PE_RESULT_NO_ERROR) {
            // A copy the default handler made is this clone's alone; a database clone keeps its
            // copies recorded and deletes nothing.
            if (&handler == &getDefaultLinkHandler()) {
                delete childClone;
            }
            return result;
        }
        previous = childClone;
    }
    return PE_RESULT_NO_ERROR;
}

PResult PNode::clone(PDatabase* target, PObject*& clone)
{
    clone = nullptr;
    PDatabase* destination = target != nullptr ? target : getDatabase();
    PSceneCloner cloner(getDatabase(), destination);
    PObject* copy = nullptr;
    PResult result = cloner.cloneObject(this, destination, copy);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    result = cloner.resolveLinks();
    if (result != PE_RESULT_NO_ERROR) {
        // The cloner only forgets its records when it goes; it never reads them again.
        delete copy;
        return result;
    }
    clone = copy;
    return PE_RESULT_NO_ERROR;
}

PResult PNode::load(PParser& parser)
{
    int32_t value = 0;
    if (parser.getAttributeValue(stopTraversalAttributeId, &value)) {
        stopTraversal = value != 0;
    }
    if (parser.getAttributeValue(nodeMaskAttributeId, &value)) {
        nodeMask = static_cast<uint32_t>(value);
    }
    const char* text = nullptr;
    if (parser.readStringAttribute(nicknameAttributeId, text)) {
        PResult result = setNickname(text);
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
    }
    enabled = !parser.getAttributeValue(isEnabledAttributeId, &value) || value != 0;

    // A node loaded on its own (not as a child) answers for its subtree: its flag stays set only
    // when every node below it formed its global matrix as it was loaded. A child's flag is read and
    // cleared as it is linked.
    const PNode* parent = takeLoadingParent(parser);
    const bool onItsOwn = parent == nullptr;
    const bool missedBefore = nodeLoadState.globalMatrixMissed;
    if (onItsOwn) {
        nodeLoadState.globalMatrixMissed = false;
    }
    PResult result = PObject::load(parser);
    if (result == PE_RESULT_NO_ERROR) {
        result = loadTransformAndBounds(parser, parent);
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = loadChildren(parser);
    }
    if (onItsOwn) {
        globalMatrixFromLoad = globalMatrixFromLoad && !nodeLoadState.globalMatrixMissed;
        nodeLoadState.globalMatrixMissed = missedBefore;
    }
    return result;
}

PResult PNode::afterLoad()
{
    // The matrices the load formed stand as long as the node is still without parent: then each
    // node's global matrix is its parent's times its local one, as the walk below would make it,
    // and the walk over memory the load has long left is saved.
    const bool formedByLoad = globalMatrixFromLoad;
    globalMatrixFromLoad = false;
    if (formedByLoad && getParent() == nullptr) {
        return PE_RESULT_NO_ERROR;
    }
    computeGlobalMatrixFromParent();
    // The walk carries the parent of the node it stands on, so that only a step back up asks a node
    // for its parent.
    PNode* parent = this;
    for (PNode* node = firstChild; node != nullptr;) {
        // The node met next is mostly the first child or the next sibling: its matrices are asked
        // for while this node's product is formed.
        if (PNode* ahead = node->firstChild != nullptr ? node->firstChild : node->nextSibling) {
            __builtin_prefetch(&ahead->localMatrix);
            __builtin_prefetch(&ahead->globalMatrix, 1);
        }
        node->globalMatrix = Matrix4::affineMultiply(parent->globalMatrix, node->localMatrix);
        if (node->firstChild != nullptr) {
            parent = node;
            node = node->firstChild;
            continue;
        }
        while (node->nextSibling == nullptr && parent != this && parent != nullptr) {
            node = parent;
            parent = node->getParent();
        }
        node = parent != nullptr ? node->nextSibling : nullptr;
    }
    return PE_RESULT_NO_ERROR;
}

void PNode::onDatabaseTeardown()
{
    // Siblings mostly stand next to each other in memory and are met one after the other, while their
    // parent is met far from them: the last listed child lets go of them all while they are at hand.
    // The others look only at the siblings behind them, so the parent is reached once per list, and
    // not at all once it let go of its children itself.
    releaseListedChildren();
    for (const PNode* sibling = nextSibling; sibling != nullptr; sibling = sibling->nextSibling) {
        if (sibling->isListed()) {
            return;
        }
    }
    if (PNode* parent = getParent()) {
        parent->releaseListedChildren();
    }
}

void PNode::releaseListedChildren()
{
    // Every node goes, so nobody needs to hear of a child leaving: the child is only unlinked, and its
    // destructor then finds neither parent nor siblings to walk.
    PNode** link = &firstChild;
    while (PNode* child = *link) {
        if (child->isListed() && child->getOwner() == this) {
            *link = child->nextSibling;
            child->nextSibling = nullptr;
            (void)child->setOwner(nullptr);
        } else {
            link = &child->nextSibling;
        }
    }
}

// The parser stands where the object's part of the element ended; leaves it on the end of
// "BOUNDINGBOX".
PResult PNode::loadTransformAndBounds(PParser& parser, const PNode* parent)
{
    if (parser.getStatus() != PE_RESULT_NO_ERROR) {
        return parser.getStatus();
    }
    if (!parser.isCurrentElement(&transformClass)) {
        printf("PNode::load : %s: expected TRANSFORM\n", getName());
        return PE_RESULT_CORRUPT_DATA;
    }
    float m[16];
    PResult result = parser.readData(floatDataType(), m, 16);
    if (result != PE_RESULT_NO_ERROR || !stepInside(parser, false, getName(), result)) {
        return result;
    }
    const Matrix4 local(Vector4(m[0], m[1], m[2], m[3]), Vector4(m[4], m[5], m[6], m[7]),
                        Vector4(m[8], m[9], m[10], m[11]), Vector4(m[12], m[13], m[14], m[15]));
    localMatrix = local;
    // The global matrix while the node is at hand, from the copy on the stack rather than the one
    // just stored: its parent's was formed before its children were read.
    globalMatrix = parent != nullptr ? Matrix4::affineMultiply(parent->globalMatrix, local) : local;
    globalMatrixFromLoad = true;
    if (!parser.isCurrentElement(&boundingBoxClass)) {
        printf("PNode::load : %s: expected BOUNDINGBOX\n", getName());
        return PE_RESULT_CORRUPT_DATA;
    }
    float minimum[3];
    float maximum[3];
    result = parser.readData(floatDataType(), minimum, 3);
    if (result == PE_RESULT_NO_ERROR) {
        result = parser.readData(floatDataType(), maximum, 3);
    }
    if (result != PE_RESULT_NO_ERROR || !stepInside(parser, true, getName(), result)) {
        return result;
    }
    boundsMinimum = Point3(minimum[0], minimum[1], minimum[2]);
    boundsMaximum = Point3(maximum[0], maximum[1], maximum[2]);
    return PE_RESULT_NO_ERROR;
}

// Loads the child nodes up to the node's own end or the first element that is not a node.
PResult PNode::loadChildren(PParser& parser)
{
    PResult result = PE_RESULT_NO_ERROR;
    for (;;) {
        if (!stepInside(parser, true, getName(), result)) {
            return result;
        }
        if (!parser.isCurrentElementA(&classDescriptor)) {
            return PE_RESULT_NO_ERROR;
        }
        PObject* object = nullptr;
        // This node goes to the node the element makes; what stood before comes back after, for a
        // load that another load's node started and whose own node has not taken its parent yet.
        const PNode* outerParent = nodeLoadState.loadingParent;
        const PParser* outerParser = nodeLoadState.parser;
        nodeLoadState.loadingParent = this;
        nodeLoadState.parser = &parser;
        result = getDatabase()->loadObject(parser, object);
        nodeLoadState.loadingParent = outerParent;
        nodeLoadState.parser = outerParser;
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
        if (object == nullptr) {
            // A node class that cannot be created from a file: its element is passed over whole, so
            // that its insides are not taken for this node's.
            result = skipElement(parser, getName());
        } else if (!object->isA(&classDescriptor)) {
            printf("PNode::load : Expected PNode, found %s whilst loading node children\n",
                   object->getType()->getElementName());
        } else {
            auto* child = static_cast<PNode*>(object);
            nodeLoadState.globalMatrixMissed = nodeLoadState.globalMatrixMissed || !child->globalMatrixFromLoad;
            child->globalMatrixFromLoad = false;
            result = linkChild(child);
            if (result != PE_RESULT_NO_ERROR) {
                delete child;
            }
        }
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
    }
}

PResult PNode::save(PParser& parser)
{
    const int32_t stop = stopTraversal ? 1 : 0;
    PResult result = parser.setAttributeValue(stopTraversalAttributeId, PAttributeType::Integer, &stop);
    if (result == PE_RESULT_NO_ERROR && nodeMask != 0) {
        const auto mask = static_cast<int32_t>(nodeMask);
        result = parser.setAttributeValue(nodeMaskAttributeId, PAttributeType::Integer, &mask);
    }
    if (result == PE_RESULT_NO_ERROR && nickname != nullptr) {
        result = parser.setAttributeValue(nicknameAttributeId, PAttributeType::String, nickname);
    }
    if (result == PE_RESULT_NO_ERROR && !enabled) {
        const int32_t disabled = 0;
        result = parser.setAttributeValue(isEnabledAttributeId, PAttributeType::Integer, &disabled);
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = PObject::save(parser);
    }
    if (result == PE_RESULT_NO_ERROR) {
        float m[16];
        for (int column = 0; column < 4; ++column) {
            for (int row = 0; row < 4; ++row) {
                m[column * 4 + row] = localMatrix.getElem(column, row);
            }
        }
        const float* arrays[] = {m};
        const uint32_t counts[] = {16};
        result = writeFloatElement(parser, &transformClass, arrays, counts, 1);
    }
    if (result == PE_RESULT_NO_ERROR) {
        const float minimum[3] = {boundsMinimum.getX(), boundsMinimum.getY(), boundsMinimum.getZ()};
        const float maximum[3] = {boundsMaximum.getX(), boundsMaximum.getY(), boundsMaximum.getZ()};
        const float* arrays[] = {minimum, maximum};
        const uint32_t counts[] = {3, 3};
        result = writeFloatElement(parser, &boundingBoxClass, arrays, counts, 2);
    }
    for (PNode* child = firstChild; child != nullptr && result == PE_RESULT_NO_ERROR;
         child = child->nextSibling) {
        result = child->saveElement(parser);
    }
    return result;
}

PResult PNode::setParent(PNode* parent)
{
    return setOwner(parent);
}

PTraversalContext* PNode::onVisibleTransform(PTraversalContext* context, PVisibleTraversal*)
{
    return context;
}

bool PNode::isVisibleForTraversal(PVisibleTraversal*)
{
    return false;
}

PTraversalContext* PNode::onForcedVisibleTransform(PTraversalContext* context, PVisibleTraversal*)
{
    return context;
}

bool PNode::isVisibleRenderNode() const
{
    return false;
}

PTraversalContext* PNode::childContext(PTraversalContext* context, uint32_t)
{
    return context;
}

PTraversalContext* PNode::onTraversalVisit(PTraversal*, PTraversalContext* context)
{
    return context;
}

PTraversalContext* PNode::onVisibleRender(PVisibleTraversal*, PTraversalContext* context)
{
    return context;
}

void PNode::onDescendantAdded(PNode*, PNode*) {}

void PNode::onDescendantRemoved(PNode*, PNode*) {}

} // namespace Ruviv
