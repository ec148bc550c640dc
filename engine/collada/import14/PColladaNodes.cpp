/*
 * Turns the nodes of a COLLADA document into engine nodes, then expands the places where one node
 * instances another. processNodes recurses down the node lists and picks for each node the object
 * of its single instance, a group over several instances, a joint or a plain node. It then sets
 * names, attributes and the local matrix, and records the result as the node's converted object.
 * processNodeInstances finds both the parent and the subtree to clone through those records, so it
 * has to run after processNodes.
 */
#include "collada/dom/domDocument.h"
#include "collada/dom/domEffects.h"
#include "collada/dom/domGeometry.h"
#include "collada/dom/domInstances.h"
#include "collada/dom/domTransforms.h"
#include "collada/import14/PColladaAnimationTargets.h"
#include "collada/import14/PColladaConverted.h"
#include "collada/import14/PColladaLoader1_4.h"
#include "collada/import14/PColladaLoaderExpat.h"
#include "collada/import14/PInstanceVisitors.h"
#include "collada/import14/colladaPrintf.h"
#include "core/PDatabase.h"
#include "core/PUniqueName.h"
#include "core/PUserAttribute.h"
#include "framework/PExtraRenderInstances.h"
#include "scene/PJointNode.h"

#include <cfloat>
#include <cstring>

namespace Ruviv {

namespace {

constexpr const char* kUnnamedNode = "UnnamedCOLLADANode";

// refreshNodeTransforms casts whatever passes here to daeElementTransform, so only element types
// with that base may be listed, and a transform type left out would not be refreshed.
bool isTransform(const daeElement& element)
{
    switch (element.getTypeId()) {
    case daeTypeTranslate:
    case daeTypeRotate:
    case daeTypeScale:
    case daeTypeMatrix:
    case daeTypeLookat:
    case daeTypeSkew:
        return true;
    default:
        return false;
    }
}

// The name of a node's own plain or joint node: its identifier, else (for a joint) its sid or
// "name", else "UnnamedCOLLADANode".
const char* ownNodeName(const domNode& node, bool joint)
{
    if (node.getId()[0] != '\0') {
        return node.getId();
    }
    if (joint && node.getSid()[0] != '\0') {
        return node.getSid();
    }
    if (joint && node.getName()[0] != '\0') {
        return node.getName();
    }
    return kUnnamedNode;
}

// Unlike ownNodeName this prefers "name" to the sid, and it returns an empty string when the node
// has none of the three.
const char* nickname(const domNode& node)
{
    if (node.getId()[0] != '\0') {
        return node.getId();
    }
    return node.getName()[0] != '\0' ? node.getName() : node.getSid();
}

// Null when the object carries no such list. The cast holds because the lookup goes by that
// class's descriptor.
PUserAttributeList* findAttributeList(const PObject& object)
{
    return static_cast<PUserAttributeList*>(object.findUserDataOfType(&PUserAttributeList::classDescriptor));
}

// Walks in document order without recursion, so deep nesting costs no stack. A null root counts 0,
// a root without children 1.
uint64_t countElements(const daeElement* root)
{
    uint64_t count = 0;
    for (const daeElement* element = root; element != nullptr;) {
        ++count;
        if (element->getFirstChild() != nullptr) {
            element = element->getFirstChild();
            continue;
        }
        // After a leaf, climbs to the nearest ancestor that has a next sibling. Stopping at the
        // root keeps the root's own siblings out of the count.
        while (element != nullptr && element != root && element->getNextSibling() == nullptr) {
            element = element->getParent();
        }
        element = element != nullptr && element != root ? element->getNextSibling() : nullptr;
    }
    return count;
}

// Counts the root too, and any clones appended below it by the time of the call.
uint64_t countNodes(const PNode* root)
{
    uint64_t count = 0;
    for (const PNode* node = root; node != nullptr; node = PNode::nextInSubtree(node, root)) {
        ++count;
    }
    return count;
}

} // namespace

// Only <technique_common> supplies an accessor. A <technique> with the profile "COMMON" is
// reported as a probable mistake in the file but not used, so the result is still null.
const domAccessor* PColladaLoader1_4::getSourceAccessor(const domSource* source)
{
    if (source == nullptr) {
        return nullptr;
    }
    if (source->techniqueCommon != nullptr) {
        return source->techniqueCommon->accessor;
    }
    for (uint32_t i = 0; i < source->technique.getCount(); ++i) {
        const domTechnique* technique = source->technique.get(i);
        if (technique != nullptr && std::strcmp(technique->profile.get(), "COMMON") == 0) {
            colladaPrintf("PCollada Import getSourceAccessor: Found a <technique profile=\"COMMON\"> which "
                          "should be a <technique_common>\n");
            break;
        }
    }
    return nullptr;
}

void PColladaLoader1_4::refreshNodeTransforms(domNode& node)
{
    for (daeElement* child = node.getFirstChild(); child != nullptr; child = child->getNextSibling()) {
        if (isTransform(*child)) {
            static_cast<daeElementTransform*>(child)->refresh();
        }
    }
}

daeElement* PColladaLoader1_4::findElement(const char* reference) const
{
    return context != nullptr && reference != nullptr ? context->findElement(reference) : nullptr;
}

PResult PColladaLoader1_4::createRenderInstance(PVisibleRenderNode* node, PRenderDataSource* source,
                                                PShaderInstance* shader)
{
    return Extra::createRenderInstance(node, source, shader);
}

PResult PColladaLoader1_4::createModifiedRenderInstance(PVisibleRenderNode* node, PRenderDataSource* source,
                                                        PShaderInstance* shader, PModifierNetwork* network)
{
    return Extra::createModifierNetworkInstance(node, source, shader, network);
}

PResult PColladaLoader1_4::processNodes(const daeElementList<domNode>& nodes, PNode* parent)
{
    PNode* lastChild = nullptr;
    for (uint32_t i = 0; i < nodes.getCount(); ++i) {
        domNode* node = nodes.get(i);
        if (node == nullptr) {
            continue;
        }
        // The instances are visited twice: the count decides whether a group node is needed before
        // the creator makes anything.
        PInstanceCounter counter(parent);
        (void)visitNodeInstances(*node, counter);
        PNode* engineNode = nullptr;
        if (counter.instanceCount == 1) {
            // A single instance needs no group: its object goes straight under the parent and
            // stands for the node itself. The creator shares lastChild with the appendNodeChild
            // calls of the other branches.
            PInstanceCreator creator(parent, *this, true, &lastChild);
            (void)visitNodeInstances(*node, creator);
            engineNode = creator.getCreated();
        } else if (counter.instanceCount > 1) {
            // The identifier goes in as an argument of "%s", so a percent sign in it is not taken
            // for a format directive.
            engineNode = createNode(database, PUniqueName(database, "%s", ownNodeName(*node, false)).c_str());
            if (engineNode != nullptr) {
                PInstanceCreator creator(engineNode, *this, false);
                (void)visitNodeInstances(*node, creator);
                (void)appendNodeChild(*parent, *engineNode, lastChild);
            }
        } else if (node->type.present && std::strcmp(node->type.get(), "JOINT") == 0) {
            PJointNode* joint =
                createJointNode(database, PUniqueName(database, "%s", ownNodeName(*node, true)).c_str());
            if (joint != nullptr) {
                // Starts with an inverted, empty box, so the first box merged in by minimum and
                // maximum replaces it entirely.
                joint->setBounds(Vectormath::Aos::Point3(FLT_MAX, FLT_MAX, FLT_MAX),
                                 Vectormath::Aos::Point3(-FLT_MAX, -FLT_MAX, -FLT_MAX));
                (void)appendNodeChild(*parent, *joint, lastChild);
            }
            engineNode = joint;
        } else {
            engineNode = createNode(database, PUniqueName(database, "%s", ownNodeName(*node, false)).c_str());
            if (engineNode != nullptr) {
                (void)appendNodeChild(*parent, *engineNode, lastChild);
            }
        }
        // Without an engine object there is no parent for the children, so the node's whole
        // subtree is passed over.
        if (engineNode == nullptr) {
            continue;
        }
        (void)engineNode->setNickname(nickname(*node));
        if (node->getName()[0] != '\0') {
            // The objects of a node's several instances share the node's list.
            const PResult result =
                addUserAttribute(engineNode, "COLLADANodeName", "string", node->getName(), node);
            if (result != PE_RESULT_NO_ERROR) {
                return result;
            }
            PUserAttributeList* list = findAttributeList(*engineNode);
            // Runs before the recursion below, so the document's child nodes are not yet among
            // these children and do not pick up this node's list.
            for (PNode* child = engineNode->getFirstChild(); child != nullptr;
                 child = child->getNextSibling()) {
                if (list != nullptr && findAttributeList(*child) == nullptr) {
                    (void)child->addUserData(list);
                }
            }
        }
        // processNodeInstances later looks up instance parents and targets through this record.
        setConvertedObject(*node, engineNode);
        refreshNodeTransforms(*node);
        Vectormath::Aos::Matrix4 local;
        engineNode->setLocalMatrix(composeNodeMatrix(local, *node, nullptr, 0, 0.0f));
        const PResult result = processUserProperties(engineNode, node->extra);
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
        // The result of the subtree is dropped, so a failure there ends that child list while the
        // siblings of this node are still converted.
        if (node->node.getCount() != 0) {
            (void)processNodes(node->node, engineNode);
        }
    }
    return PE_RESULT_NO_ERROR;
}

PResult PColladaLoader1_4::processNodeInstances()
{
    if (nodeInstances.empty()) {
        return PE_RESULT_NO_ERROR;
    }
    // Clones can multiply: if B instances A twice and C instances B twice, one node each grows to
    // 3 and then 7 when expanded in that order. The limit is therefore tied to the size of the
    // document, and without a context it is 0, which allows no clones.
    const uint64_t cloneLimit =
        kCloneNodesPerElement * countElements(context != nullptr ? context->getRoot() : nullptr);
    uint64_t cloned = 0;
    for (domNodeInstance* instance : nodeInstances) {
        PNode* parent = convertedObject<PNode>(instance != nullptr ? instance->getParent() : nullptr);
        auto* target = instance != nullptr ? daeCast<domNode>(instance->url.getTarget()) : nullptr;
        PNode* source = convertedObject<PNode>(target);
        if (parent == nullptr || source == nullptr) {
            continue;
        }
        // Measured anew for each instance, because earlier rounds may have appended clones inside
        // this source.
        const uint64_t size = countNodes(source);
        // Tested before cloning, so the total never passes the limit. The first subtree that does
        // not fit ends the loop, even if a later one would be small enough.
        if (cloned + size > cloneLimit) {
            colladaPrintf("PCollada Import: instance_node copies stop at %llu nodes; \"%s\" and the "
                          "instances after it are left out\n",
                          static_cast<unsigned long long>(cloned), instance->url.getText());
            break;
        }
        PObject* clone = nullptr;
        if (source->clone(source->getDatabase(), clone) == PE_RESULT_NO_ERROR && clone != nullptr) {
            cloned += size;
            (void)parent->appendChild(static_cast<PNode*>(clone));
        }
    }
    return PE_RESULT_NO_ERROR;
}

} // namespace Ruviv
