#pragma once

#include "base/PError.h"

#include <cstdint>

namespace Ruviv {

class PColladaLoader1_4;
class PNode;
class daeElement;
class domCamera;
class domController;
class domGeometry;
class domLight;
class domNode;

// Visits the instances of one node by the kind of element each instance names.
class PInstanceVisitor
{
public:
    explicit PInstanceVisitor(PNode* parentNode) : parentNode(parentNode) {}
    virtual ~PInstanceVisitor() = default;

    PNode* getParentNode() const { return parentNode; }

    virtual PResult visitNode(domNode& node) = 0;
    virtual PResult visitLight(domLight& light) = 0;
    virtual PResult visitGeometry(domGeometry& geometry) = 0;
    virtual PResult visitController(domController& controller) = 0;
    virtual PResult visitCamera(domCamera& camera) = 0;

    // The instance element being visited.
    daeElement* currentInstance = nullptr;
    // The node whose instances are visited.
    domNode* currentNode = nullptr;

private:
    PNode* parentNode;
};

// Counts the instances whose "url" names a node, light, geometry, controller or camera.
class PInstanceCounter final : public PInstanceVisitor
{
public:
    using PInstanceVisitor::PInstanceVisitor;

    PResult visitNode(domNode&) override { return count(); }
    PResult visitLight(domLight&) override { return count(); }
    PResult visitGeometry(domGeometry&) override { return count(); }
    PResult visitController(domController&) override { return count(); }
    PResult visitCamera(domCamera&) override { return count(); }

    uint32_t instanceCount = 0;

private:
    PResult count()
    {
        ++instanceCount;
        return PE_RESULT_NO_ERROR;
    }
};

// Makes the engine object of each instance under the parent node and keeps it as the instance's
// converted object: a render node for a geometry with a mesh or spline, a skin node for a skin
// controller, a render node for a morph controller, a plain node for a node, a camera node and a
// light node (both converted whole, animated targets included). Instances the later steps finish
// are listed with the loader. A kind without what it needs gives 9 (5 for a controller of neither
// kind) and makes nothing.
class PInstanceCreator final : public PInstanceVisitor
{
public:
    // With useNodeName, an object is named after the current node's "id" when that is not empty,
    // else after the instanced element's.
    // lastChild (may be null) is the caller's record of the child it last appended to the parent.
    PInstanceCreator(PNode* parentNode, PColladaLoader1_4& loader, bool useNodeName,
                     PNode** lastChild = nullptr)
        : PInstanceVisitor(parentNode), loader(loader), useNodeName(useNodeName), lastChild(lastChild)
    {
    }

    PResult visitNode(domNode& node) override;
    PResult visitLight(domLight& light) override;
    PResult visitGeometry(domGeometry& geometry) override;
    PResult visitController(domController& controller) override;
    PResult visitCamera(domCamera& camera) override;

    // Stores the object and makes it the converted object of the current instance.
    void setCreated(PNode* object);
    PNode* getCreated() const { return created; }

private:
    // The name the rule above gives before it is made unique; "UnnamedCOLLADANode" when it is empty.
    const char* baseName(const daeElement& instanced) const;
    // Appends the object to the parent's children when it was made, then setCreated.
    void attach(PNode* object);
    void appendToParent(PNode& object);

    PNode* created = nullptr;
    PColladaLoader1_4& loader;
    bool useNodeName;
    PNode** lastChild;
    PNode* ownLastChild = nullptr;
};

// Makes the child the parent's last child. last is the child appended there before (or null):
// while it is still the last one, the new child goes right after it without walking the list, so
// a parent of many children fills in linear time. last becomes the child when it was appended.
PResult appendNodeChild(PNode& parent, PNode& child, PNode*& last);

// Visits the node's "instance_camera", "instance_controller", "instance_geometry",
// "instance_light" and "instance_node" lists in that order, each entry by the type of the element
// its "url" resolves to (entries that resolve to nothing or to another type are passed over); the
// first non-zero result ends the walk and is returned.
PResult visitNodeInstances(domNode& node, PInstanceVisitor& visitor);

} // namespace Ruviv
