/*
 * Walks the instance lists of a scene node and makes an engine object for what each instance
 * refers to. visitNodeInstances hands the lists to visitInstanceList, which resolves each url and
 * calls the visitor method for the target's type. PInstanceCreator then picks a unique name, has
 * the loader create the node, attaches it to the parent and lists the instance for later steps.
 * currentNode and currentInstance carry the context between walker and visitor, so they must be
 * set before a visit method runs.
 */
#include "collada/import14/PInstanceVisitors.h"

#include "collada/dom/domControllers.h"
#include "collada/dom/domDocument.h"
#include "collada/dom/domEffects.h"
#include "collada/dom/domGeometry.h"
#include "collada/dom/domIdentityElements.h"
#include "collada/dom/domInstances.h"
#include "collada/import14/PColladaConverted.h"
#include "collada/import14/PColladaLoader1_4.h"
#include "collada/import14/PColladaMorphs.h"
#include "core/PDatabase.h"
#include "core/PUniqueName.h"
#include "render/PRenderNode.h"
#include "render/PSkinNode.h"

namespace Ruviv {

namespace {

constexpr const char* kUnnamedNode = "UnnamedCOLLADANode";

// Null and empty text are treated alike, so the name handed to PUniqueName has at least one
// character.
const char* nonEmpty(const char* text)
{
    return text != nullptr && text[0] != '\0' ? text : kUnnamedNode;
}

// The type of the target picks the method, not the list the instance came from, so a controller
// reached through a geometry instance still goes to visitController.
template <typename T> PResult visitInstanceList(const daeElementList<T>& list, PInstanceVisitor& visitor)
{
    for (uint32_t i = 0; i < list.getCount(); ++i) {
        T* instance = list.get(i);
        // Set before the dispatch because the visit methods read it to record the converted object
        // and to list the instance.
        visitor.currentInstance = instance;
        daeElement* target = instance != nullptr ? instance->url.getTarget() : nullptr;
        if (target == nullptr) {
            continue;
        }
        PResult result = PE_RESULT_NO_ERROR;
        if (auto* geometry = daeCast<domGeometry>(target)) {
            result = visitor.visitGeometry(*geometry);
        } else if (auto* controller = daeCast<domController>(target)) {
            result = visitor.visitController(*controller);
        } else if (auto* camera = daeCast<domCamera>(target)) {
            result = visitor.visitCamera(*camera);
        } else if (auto* light = daeCast<domLight>(target)) {
            result = visitor.visitLight(*light);
        } else if (auto* node = daeCast<domNode>(target)) {
            result = visitor.visitNode(*node);
        }
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
    }
    return PE_RESULT_NO_ERROR;
}

} // namespace

PResult visitNodeInstances(domNode& node, PInstanceVisitor& visitor)
{
    visitor.currentNode = &node;
    PResult result = visitInstanceList(node.instanceCamera, visitor);
    if (result == PE_RESULT_NO_ERROR) {
        result = visitInstanceList(node.instanceController, visitor);
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = visitInstanceList(node.instanceGeometry, visitor);
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = visitInstanceList(node.instanceLight, visitor);
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = visitInstanceList(node.instanceNode, visitor);
    }
    return result;
}

const char* PInstanceCreator::baseName(const daeElement& instanced) const
{
    if (useNodeName && currentNode != nullptr && currentNode->getId()[0] != '\0') {
        return currentNode->getId();
    }
    return nonEmpty(instanced.getId());
}

// Also runs with null when creation failed; the instance's converted object is then set to null as
// well.
void PInstanceCreator::setCreated(PNode* object)
{
    created = object;
    if (currentInstance != nullptr) {
        setConvertedObject(*currentInstance, object);
    }
}

PResult appendNodeChild(PNode& parent, PNode& child, PNode*& last)
{
    // The record may be out of date, as the child could have been moved or followed by another
    // since. It is used only while that child is still under this parent with no sibling after it;
    // otherwise appendChild does the work.
    const bool stillLast = last != nullptr && last != &child && last->getParent() == &parent &&
                           last->getNextSibling() == nullptr;
    const PResult result = stillLast ? parent.insertChildAfter(last, &child) : parent.appendChild(&child);
    // A failed insertion keeps the old record, which still describes the parent's list.
    if (result == PE_RESULT_NO_ERROR) {
        last = &child;
    }
    return result;
}

// An object without a parent node stays unattached. The caller's record is preferred, so that it
// stays current after this creator is gone.
void PInstanceCreator::appendToParent(PNode& object)
{
    if (getParentNode() != nullptr) {
        (void)appendNodeChild(*getParentNode(), object, lastChild != nullptr ? *lastChild : ownLastChild);
    }
}

void PInstanceCreator::attach(PNode* object)
{
    if (object != nullptr) {
        appendToParent(*object);
    }
    setCreated(object);
}

PResult PInstanceCreator::visitGeometry(domGeometry& geometry)
{
    // A geometry with neither mesh nor spline makes no node, and the error ends the walk of the
    // instances.
    if (geometry.mesh == nullptr && findChildOfType<domSpline>(geometry) == nullptr) {
        return PE_RESULT_UNKNOWN_ERROR;
    }
    PDatabase* database = loader.getDatabase();
    PRenderNode* node =
        loader.createRenderNode(database, PUniqueName(database, "%s", baseName(geometry)).c_str());
    attach(node);
    // A spline gets its render node, but only mesh geometries are listed with the loader as
    // geometry instances.
    if (node != nullptr && geometry.mesh != nullptr) {
        loader.appendGeometryInstance(currentInstance);
    }
    return PE_RESULT_NO_ERROR;
}

// The skin is tested first, so a controller that has both skin and morph is treated as a skin.
PResult PInstanceCreator::visitController(domController& controller)
{
    PDatabase* database = loader.getDatabase();
    if (controller.skin != nullptr) {
        // A skin takes the node's identifier whenever the node has one, whatever the flag.
        const char* name = currentNode != nullptr && currentNode->hasId() ? nonEmpty(currentNode->getId())
                                                                          : nonEmpty(controller.getId());
        PSkinNode* node = loader.createSkinNode(database, PUniqueName(database, "%s", name).c_str());
        attach(node);
        if (node != nullptr) {
            loader.appendControllerInstance(currentInstance);
        }
        return PE_RESULT_NO_ERROR;
    }
    if (controller.morph != nullptr) {
        const char* name = useNodeName && currentNode != nullptr && currentNode->hasId()
                               ? nonEmpty(currentNode->getId())
                               : nonEmpty(controller.getId());
        PRenderNode* node = loader.createRenderNode(database, PUniqueName(database, "%s", name).c_str());
        attach(node);
        // Morphs are processed here at once, not listed for later. The cast fails when the
        // controller was reached through another kind of instance; the node then stays without
        // morph processing.
        if (auto* instance = daeCast<domControllerInstance>(currentInstance);
            node != nullptr && instance != nullptr) {
            (void)processMorphControllerInstance(loader, node, *instance);
        }
        return PE_RESULT_NO_ERROR;
    }
    return PE_RESULT_INVALID_ARGUMENT;
}

PResult PInstanceCreator::visitNode(domNode& node)
{
    PDatabase* database = loader.getDatabase();
    PNode* made = loader.createNode(database, PUniqueName(database, "%s", baseName(node)).c_str());
    attach(made);
    if (made != nullptr) {
        // Only a real node instance is listed; the plain node made above stays attached either
        // way.
        if (auto* instance = daeCast<domNodeInstance>(currentInstance)) {
            loader.appendNodeInstance(instance);
        }
    }
    return PE_RESULT_NO_ERROR;
}

} // namespace Ruviv
