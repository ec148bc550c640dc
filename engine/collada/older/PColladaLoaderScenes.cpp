/*
 * Turns the scene part of a COLLADA document into a tree of engine nodes with render instances,
 * lights and cameras on them. readScene makes the root, then convertNode walks an element's
 * children and recurses through convertChildNode, which picks the class of an engine node from
 * what its element instances. instantiate then fills that node from the DAE object it finds, so
 * cameras, lights, meshes and controllers must be in the loader's object table before the scene
 * that uses them is converted. That table takes over the DAE objects, and clonedNodes carries the
 * budget for node copies from one call to the next.
 */
#include "collada/loader/PColladaLoader.h"

#include "animation/PModifier.h"
#include "animation/PModifierNetwork.h"
#include "animation/PModifierNetworkInstance.h"
#include "collada/import14/colladaPrintf.h"
#include "collada/older/DAECamera.h"
#include "collada/older/DAEMaterial.h"
#include "collada/older/DAEMesh.h"
#include "collada/older/DAENode.h"
#include "collada/older/DAESkin.h"
#include "core/PDatabase.h"
#include "core/PUniqueName.h"
#include "framework/detail/ExtraInstanceCreation.h"
#include "render/PRenderDataSource.h"
#include "render/PRenderNode.h"
#include "render/PRenderStreamInstance.h"
#include "render/PRenderType.h"
#include "render/PSegmentSet.h"
#include "render/PShaderInstance.h"
#include "render/PSkinNode.h"
#include "scene/PCameraNode.h"
#include "scene/PJointNode.h"
#include "scene/PLightNode.h"
#include "scene/PRootNode.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <tinyxml.h>
#include <type_traits>

namespace Ruviv {

using PCollada::DAEBase;
using PCollada::DAENode;

namespace {

// Null answers false, so callers can pass the result of a lookup unchecked and static_cast once
// this is true.
template <typename T> bool isKind(const DAEBase* object)
{
    return object != nullptr && object->isA(&T::classDescriptor);
}

// Gives null both for a null node and for a node of another class; a derived class passes, because
// isA accepts it. The instantiate methods read that null as a node made for something else.
template <typename T> T* nodeAs(PNode* node)
{
    return node != nullptr && node->isA(&T::classDescriptor) ? static_cast<T*>(node) : nullptr;
}

// The transform object of a node child's name, or null for another name.
std::unique_ptr<PCollada::DAENodeTransform> makeTransform(const char* name)
{
    if (std::strcmp(name, "translate") == 0) {
        return std::make_unique<PCollada::DAENodeTranslate>();
    }
    if (std::strcmp(name, "rotate") == 0) {
        return std::make_unique<PCollada::DAENodeRotate>();
    }
    if (std::strcmp(name, "scale") == 0) {
        return std::make_unique<PCollada::DAENodeScale>();
    }
    if (std::strcmp(name, "skew") == 0) {
        return std::make_unique<PCollada::DAENodeSkew>();
    }
    if (std::strcmp(name, "matrix") == 0) {
        return std::make_unique<PCollada::DAENodeMatrix>();
    }
    if (std::strcmp(name, "lookat") == 0) {
        return std::make_unique<PCollada::DAENodeLookat>();
    }
    // convertNode skips an element for which this is null, without an error.
    return nullptr;
}

// Counts the node itself plus its descendants by recursing over the children: a node with two
// children, one of which has a child of its own, gives 1 + 2 + 1 = 4. instantiateNode takes the
// sum as the cost of a copy.
uint64_t countSubtree(const PNode* node)
{
    uint64_t count = 1;
    for (const PNode* child = node->getFirstChild(); child != nullptr; child = child->getNextSibling()) {
        count += countSubtree(child);
    }
    return count;
}

// A render instance of class T on the node, named uniquely from the base name, drawing the data
// source with the shader instance (and network, for a network instance).
template <typename T>
PResult buildInstance(PVisibleRenderNode* node, const char* baseName, PRenderDataSource* source,
                      PShaderInstance* shaderInstance, PModifierNetwork* network)
{
    // The lambda sets up the new instance step by step; the first failure skips the remaining
    // steps and is what buildNodeRenderInstance gets back.
    return Extra::detail::buildNodeRenderInstance<T>(node, baseName, [&](T* instance) {
        PResult result = Extra::detail::linkSources(instance, source, nullptr, source);
        // Decided at compile time, so the other instance class needs no setNetwork;
        // instantiateGeometry passes a null network for it.
        if constexpr (std::is_same_v<T, PModifierNetworkInstance>) {
            if (result == PE_RESULT_NO_ERROR) {
                result = instance->setNetwork(network, true);
            }
        }
        return result == PE_RESULT_NO_ERROR ? instance->setShaderInstance(shaderInstance, true) : result;
    });
}

std::string instanceName(const PNode* node, const char* format, uint32_t place)
{
    // snprintf cuts the result to 511 characters, so a very long node name loses its tail and the
    // number with it. A node "wheel" in place 2 with the format "%s/instance%u" gives
    // "wheel/instance2".
    char baseName[512];
    (void)std::snprintf(baseName, sizeof(baseName), format,
                        node->getName() != nullptr ? node->getName() : "unnamed", place);
    return baseName;
}

// The material's shader instance of the segment in that place of the mesh's set, or null; the
// material itself, when it is one, in material.
PShaderInstance* segmentShaderInstance(const PCollada::DAEMesh* mesh, uint32_t place,
                                       const PCollada::DAEMaterial*& material)
{
    const PCollada::DAESegment* segment = mesh->segmentOfPlace(place);
    const DAEBase* object = segment != nullptr ? segment->material : nullptr;
    // Set apart from the result: a material without a shader instance still comes back here, so
    // the caller can apply its common parameters to a default shader instance.
    material =
        isKind<PCollada::DAEMaterial>(object) ? static_cast<const PCollada::DAEMaterial*>(object) : nullptr;
    return material != nullptr ? material->shaderInstance : nullptr;
}

// A network of the skinning modifier that fits the source and the world-to-screen transform.
PModifierNetwork* makeSkinToLocalNetwork(PDatabase* database, bool skinnedNormals)
{
    PModifierNetwork* network = nullptr;
    (void)database->createObject(PUniqueName(database, "skinToLocalModifier").c_str(), network);
    // The skinning modifier in place 0 comes before the screen transform in place 1 that is
    // connected to it; prepare comes last, once both are set and linked. A null network goes back
    // to instantiateSkin, which reports it as out of memory.
    if (network != nullptr) {
        (void)network->setModifierCount(2);
        (void)network->setModifier(0, PModifier::findModifier(skinnedNormals ? "Skin" : "SkinVertex"));
        (void)network->setModifier(1, PModifier::findModifier("WorldScreenTransform"));
        (void)network->connectInput(1, 0, 0, 0);
        (void)network->prepare();
    }
    return network;
}

} // namespace

PResult PColladaLoader::readCamera(PDatabase* database, const TiXmlElement* element)
{
    auto camera = std::make_unique<PCollada::DAECamera>();
    const PResult result = camera->read(element, database, this);
    // The table takes the camera over only after a successful read; otherwise the unique_ptr
    // deletes it and the caller gets the read's error.
    if (result == PE_RESULT_NO_ERROR) {
        (void)addDAEBaseObject(camera.release());
    }
    return result;
}

PResult PColladaLoader::readLight(PDatabase* database, const TiXmlElement* element)
{
    auto light = std::make_unique<PCollada::DAELight>();
    const PResult result = light->read(element, database, this);
    // As with cameras, a light that fails to read is deleted here and does not enter the table.
    if (result == PE_RESULT_NO_ERROR) {
        (void)addDAEBaseObject(light.release());
    }
    return result;
}

PResult PColladaLoader::readScene(PDatabase* database, const TiXmlElement* element)
{
    // Made without an engine node, because the root's name comes from the identifier, which is
    // asked for only after the read.
    auto scene = std::make_unique<DAENode>(nullptr, false);
    PResult result = scene->read(element, database, this);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    const PUniqueName unnamed(database, "RuvivUnnamedScene");
    const char* identifier = getObjectIdentifier(scene.get());
    PRootNode* root = createRootNode(database, identifier != nullptr ? identifier : unnamed.c_str());
    if (root == nullptr) {
        return PE_RESULT_OUT_OF_MEMORY;
    }
    // Must be set before convertNode runs: finding a PRootNode here is how convertNode knows that
    // the node has already been read and entered, and does neither a second time.
    scene->engineNode = root;
    (void)database->addScene(root);
    // The plain pointer is taken before release empties the unique_ptr, as convertNode still needs
    // the node.
    DAENode* node = scene.get();
    (void)addDAEBaseObject(scene.release());
    return convertNode(database, element, node);
}

PResult PColladaLoader::convertNode(PDatabase* database, const TiXmlElement* element, DAENode* node)
{
    // A scene's node is read and entered by readScene.
    if (nodeAs<PRootNode>(node->engineNode) == nullptr) {
        (void)node->read(element, database, this);
        (void)addDAEBaseObject(node);
    }
    // Children are handled in document order. The first error ends the walk and leaves what was
    // converted so far in the tree; elements with unknown names are passed over.
    for (const TiXmlElement* child = element->FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement()) {
        const char* name = child->Value();
        PResult result = PE_RESULT_NO_ERROR;
        if (std::strcmp(name, "node") == 0) {
            result = convertChildNode(database, child, node);
        } else if (std::strcmp(name, "boundingbox") == 0) {
            result = readBoundingBox(child, node);
        } else if (std::strcmp(name, "instance") == 0) {
            result = instantiate(database, child, node);
        } else if (std::strcmp(name, "perspective") == 0) {
            result = readPerspective(child, node);
        } else if (std::unique_ptr<PCollada::DAENodeTransform> transform = makeTransform(name)) {
            // A transform that does not read is left out; the node keeps the others.
            if (transform->read(child, database, this) == PE_RESULT_NO_ERROR) {
                // The order of appending is the order in the document. It has to be kept, since a
                // rotation followed by a translation gives another matrix than the reverse.
                node->appendTransform(std::move(transform));
            }
        }
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
    }
    // Done after the loop, because transforms may stand anywhere among the children and the matrix
    // needs all of them.
    if (node->engineNode != nullptr) {
        node->engineNode->setLocalMatrix(node->evaluateMatrix());
    }
    return PE_RESULT_NO_ERROR;
}

PResult PColladaLoader::convertChildNode(PDatabase* database, const TiXmlElement* element, DAENode* parent)
{
    const char* identifier = getElementIdentifier(element);
    const char* name = identifier != nullptr && identifier[0] != '\0' ? identifier : "unnamed";
    // The "%s" keeps a percent sign in the identifier from being read as a format. Two elements
    // called "arm" get different engine names here, while the nickname set further down is "arm"
    // for both.
    const PUniqueName engineName(database, "%s", name);
    const char* type = element->Attribute("type");
    // A missing type counts as "NODE"; any value other than "NODE" and "JOINT" is corrupt data.
    const bool joint = type != nullptr && std::strcmp(type, "JOINT") == 0;
    if (type != nullptr && !joint && std::strcmp(type, "NODE") != 0) {
        return PE_RESULT_CORRUPT_DATA;
    }
    // Only the first instance element decides the class of the engine node. The instantiate
    // methods test that class again, so a further instance of another kind in the same element can
    // fail there.
    const TiXmlElement* instance = element->FirstChildElement("instance");
    const char* url = instance != nullptr ? instance->Attribute("url") : nullptr;
    // The instanced object: the url without its first character.
    const DAEBase* target = url != nullptr && url[0] != '\0' ? findDAEObject(url + 1) : nullptr;
    // Tested before anything is created, so a refused element leaves no engine node behind. A
    // joint may instance nothing but a mesh.
    if (instance != nullptr && (target == nullptr || (joint && !isKind<PCollada::DAEMesh>(target)))) {
        return PE_RESULT_NOT_FOUND;
    }
    PNode* engineNode = nullptr;
    if (joint) {
        engineNode = createJointNode(database, engineName.c_str());
        if (engineNode != nullptr && instance != nullptr) {
            // The joint's mesh is drawn by a separate render node below the joint, which
            // instantiateGeometry later finds by searching the joint's children.
            const PUniqueName meshName(database, "%s/meshinstance", engineName.c_str());
            if (PRenderNode* render = createRenderNode(database, meshName.c_str())) {
                (void)engineNode->addChild(render);
            }
        }
    } else if (instance == nullptr || isKind<DAENode>(target)) {
        // A plain node also serves for an instanced node, since instantiateNode hangs the copy
        // below it.
        engineNode = createNode(database, engineName.c_str());
    } else if (isKind<PCollada::DAEMesh>(target)) {
        // A mesh that a controller skins needs a skin node even when the document instances the
        // mesh itself, because instantiate sends it down the skin path.
        const char* meshId = target->getId();
        engineNode = findSkinController(meshId) != nullptr
                         ? static_cast<PNode*>(createSkinNode(database, engineName.c_str()))
                         : createRenderNode(database, engineName.c_str());
    } else if (isKind<PCollada::DAEController>(target)) {
        engineNode = createSkinNode(database, engineName.c_str());
    } else if (isKind<PCollada::DAECamera>(target)) {
        engineNode = createCameraNode(database, engineName.c_str());
    } else if (isKind<PCollada::DAELight>(target)) {
        engineNode = createLightNode(database, engineName.c_str());
    } else {
        return PE_RESULT_CORRUPT_DATA;
    }
    if (engineNode == nullptr) {
        return PE_RESULT_OUT_OF_MEMORY;
    }
    (void)engineNode->setNickname(name);
    // Attached before its own children are converted, so after an error further down the node
    // still belongs to the parent's tree.
    if (parent->engineNode != nullptr) {
        (void)parent->engineNode->addChild(engineNode);
    }
    // convertNode enters the node in the table, which then owns it.
    return convertNode(database, element, new DAENode(engineNode, joint));
}

PResult PColladaLoader::readBoundingBox(const TiXmlElement* element, DAENode* node)
{
    const char* minimum = PCollada::getElementText(element->FirstChildElement("min"));
    const char* maximum = PCollada::getElementText(element->FirstChildElement("max"));
    // An incomplete box is ignored, not an error, and the node keeps the bounds it has.
    if (minimum == nullptr || maximum == nullptr || node->engineNode == nullptr) {
        return PE_RESULT_NO_ERROR;
    }
    // Zero at the start matters, because sscanf leaves the numbers it can't read untouched: "1 2"
    // gives 1, 2, 0.
    float low[3] = {};
    float high[3] = {};
    (void)std::sscanf(minimum, "%f %f %f", &low[0], &low[1], &low[2]);
    (void)std::sscanf(maximum, "%f %f %f", &high[0], &high[1], &high[2]);
    node->engineNode->setBounds(Vectormath::Aos::Point3(low[0], low[1], low[2]),
                                Vectormath::Aos::Point3(high[0], high[1], high[2]));
    return PE_RESULT_NO_ERROR;
}

PResult PColladaLoader::readPerspective(const TiXmlElement*, DAENode*)
{
    return PE_RESULT_CORRUPT_DATA;
}

PResult PColladaLoader::instantiate(PDatabase* database, const TiXmlElement* element, DAENode* node)
{
    DAEBase* target = findDAEObject(element->Attribute("url"));
    if (target == nullptr) {
        return PE_RESULT_INSUFFICIENT_INFORMATION;
    }
    // Recorded before the kind of the target is tested, so the list also holds nodes whose
    // instancing fails below.
    target->instancingNodes.push_back(node);
    if (isKind<PCollada::DAEMesh>(target)) {
        auto* mesh = static_cast<PCollada::DAEMesh*>(target);
        // The same test as in convertChildNode, which chose the node's class by it. The two must
        // agree: instantiateSkin accepts only a skin node, and instantiateGeometry wants a render
        // node or a joint with one below it.
        PCollada::DAEController* controller = findSkinController(mesh->getId());
        return controller != nullptr ? queueSkinInstance(mesh, controller, node)
                                     : instantiateGeometry(database, mesh, node);
    }
    if (isKind<PCollada::DAEController>(target)) {
        auto* controller = static_cast<PCollada::DAEController*>(target);
        // A controller refers to its mesh through its target; when that is absent or no mesh,
        // there is nothing to skin and the load stops with an error.
        DAEBase* mesh = findDAEObject(controller->target);
        return isKind<PCollada::DAEMesh>(mesh)
                   ? queueSkinInstance(static_cast<PCollada::DAEMesh*>(mesh), controller, node)
                   : PE_RESULT_INSUFFICIENT_INFORMATION;
    }
    if (isKind<PCollada::DAECamera>(target)) {
        return instantiateCamera(static_cast<PCollada::DAECamera*>(target), node);
    }
    if (isKind<PCollada::DAELight>(target)) {
        return instantiateLight(static_cast<PCollada::DAELight*>(target), node);
    }
    if (isKind<DAENode>(target)) {
        return instantiateNode(static_cast<DAENode*>(target), node);
    }
    return PE_RESULT_NO_ERROR;
}

PResult PColladaLoader::instantiateGeometry(PDatabase* database, PCollada::DAEMesh* mesh, DAENode* node)
{
    PRenderNode* render = nodeAs<PRenderNode>(node->engineNode);
    // For a joint, the first render node among its direct children takes the instances, which is
    // the "meshinstance" node unless another render node precedes it.
    if (render == nullptr && nodeAs<PJointNode>(node->engineNode) != nullptr) {
        for (PNode* child = node->engineNode->getFirstChild(); child != nullptr && render == nullptr;
             child = child->getNextSibling()) {
            render = nodeAs<PRenderNode>(child);
        }
    }
    if (render == nullptr) {
        return PE_RESULT_CORRUPT_DATA;
    }
    PSegmentSet* set = mesh->segmentSet;
    // The place i also counts segments without a data source, so that it keeps matching the mesh's
    // segments and their materials. Names then have gaps: with no source in place 1, "instance0"
    // is followed by "instance2". A failure part way leaves the instances built before it on the
    // node.
    for (uint32_t i = 0; set != nullptr && i < set->getSegmentCount(); ++i) {
        PRenderDataSource* source = set->getRenderDataSource(i);
        if (source == nullptr) {
            continue;
        }
        const PCollada::DAEMaterial* common = nullptr;
        PShaderInstance* shaderInstance = segmentShaderInstance(mesh, i, common);
        const std::string name = instanceName(render, "%s/instance%u", i);
        PResult result = PE_RESULT_NO_ERROR;
        // A segment whose material brings no shader instance gets a default one, with the
        // material's common parameters if there is a material, and is drawn through built-in
        // network 0. A shader instance of the material's own draws the source directly, without a
        // network.
        if (shaderInstance == nullptr) {
            // A stream number below the stream count means that the source has the stream, so the
            // default shader is textured only when there are texture coordinates.
            const bool textured = source->findStream(&PRenderType::st, 0) < source->getStreamCount();
            result = mesh->makeDefaultShaderInstance(database, shaderInstance, textured);
            if (result == PE_RESULT_NO_ERROR && common != nullptr) {
                (void)common->applyCommonParameters(shaderInstance);
            }
            if (result == PE_RESULT_NO_ERROR) {
                result = buildInstance<PModifierNetworkInstance>(render, name.c_str(), source, shaderInstance,
                                                                 getBuiltInModifierNetwork(0));
            }
        } else {
            result =
                buildInstance<PRenderStreamInstance>(render, name.c_str(), source, shaderInstance, nullptr);
        }
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
    }
    (void)mesh->setNodeBounds(render, &PRenderType::vertex);
    return PE_RESULT_NO_ERROR;
}

PResult PColladaLoader::instantiateSkin(PDatabase* database, PCollada::DAEMesh* mesh,
                                        PCollada::DAEController* controller, DAENode* node)
{
    PSkinNode* skinNode = nodeAs<PSkinNode>(node->engineNode);
    if (skinNode == nullptr) {
        return PE_RESULT_CORRUPT_DATA;
    }
    PCollada::DAESkin* skin = controller->skin;
    if (skin == nullptr) {
        return PE_RESULT_INVALID_ARGUMENT;
    }
    PResult result = PE_RESULT_NO_ERROR;
    PSegmentSet* set = skin->createSkinnedSegmentSet(mesh, database, &result);
    // A null set without an error also ends here: the node stays without instances and the load
    // goes on.
    if (set == nullptr || result != PE_RESULT_NO_ERROR) {
        return result;
    }
    for (uint32_t i = 0; i < set->getSegmentCount(); ++i) {
        PRenderDataSource* source = set->getRenderDataSource(i);
        if (source == nullptr) {
            continue;
        }
        const bool skinnedNormals =
            source->findStream(&PRenderType::skinnableNormal, 0) < source->getStreamCount();
        const PCollada::DAEMaterial* material = nullptr;
        PShaderInstance* shaderInstance = segmentShaderInstance(mesh, i, material);
        // The material's own shader instance is used only if the source has skinnable normals. A
        // segment with such a shader but no normals therefore gets the default shader instance and
        // a network starting with "SkinVertex".
        const bool madeDefault = shaderInstance == nullptr || !skinnedNormals;
        if (madeDefault) {
            const bool textured = source->findStream(&PRenderType::st, 0) < source->getStreamCount();
            // Puts the default in place of the material's shader instance, if there was one;
            // material is still set, so its common parameters carry over.
            result = mesh->makeDefaultShaderInstance(database, shaderInstance, textured);
            if (result != PE_RESULT_NO_ERROR) {
                return result;
            }
            if (material != nullptr) {
                (void)material->applyCommonParameters(shaderInstance);
            }
        }
        // Each segment with a default shader instance gets a network object of its own, while the
        // others share a built-in one.
        PModifierNetwork* network = madeDefault ? makeSkinToLocalNetwork(database, skinnedNormals)
                                                : getBuiltInModifierNetwork(skinnedNormals ? 6 : 7);
        if (network == nullptr) {
            return PE_RESULT_OUT_OF_MEMORY;
        }
        result = buildInstance<PModifierNetworkInstance>(
            skinNode, instanceName(skinNode, "%s/segment%u/instance", i).c_str(), source, shaderInstance,
            network);
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
    }
    // Joints are bound after all instances are built, and the bounds are set only if the binding
    // succeeds. The bounds come from the skinned set made above, not from the mesh's own set.
    result = skin->bindJoints(this, skinNode);
    if (result == PE_RESULT_NO_ERROR) {
        (void)setNodeBoundsFromSegmentSet(skinNode, &PRenderType::skinnableVertex, set);
    }
    return result;
}

PResult PColladaLoader::instantiateLight(PCollada::DAELight* light, DAENode* node)
{
    // Only a node that convertChildNode created for a light passes; a light instanced in an
    // element that became another kind of node ends the load.
    PLightNode* lightNode = nodeAs<PLightNode>(node->engineNode);
    if (lightNode == nullptr) {
        return PE_RESULT_UNKNOWN_ERROR;
    }
    (void)lightNode->setType(static_cast<PLightType>(light->lightType));
    lightNode->setColor(
        Vectormath::Aos::Vector4(light->color[0], light->color[1], light->color[2], light->color[3]));
    return PE_RESULT_NO_ERROR;
}

PResult PColladaLoader::instantiateCamera(PCollada::DAECamera* camera, DAENode* node)
{
    PCameraNode* cameraNode = nodeAs<PCameraNode>(node->engineNode);
    if (cameraNode == nullptr) {
        return PE_RESULT_UNKNOWN_ERROR;
    }
    cameraNode->setIsPerspective(camera->perspective);
    if (camera->perspective) {
        // A field of view of 0 counts as not given and leaves the camera node's own value in
        // place.
        if (camera->yFieldOfView != 0.0f) {
            cameraNode->setFOV(camera->yFieldOfView);
        }
    } else {
        // The four sides matter only to an orthographic camera; the near and far planes below
        // apply to both kinds.
        cameraNode->setOrthographic(camera->left, camera->right, camera->bottom, camera->top);
    }
    cameraNode->setNearPlane(camera->nearPlane);
    cameraNode->setFarPlane(camera->farPlane);
    return PE_RESULT_NO_ERROR;
}

PResult PColladaLoader::instantiateNode(DAENode* copied, DAENode* node)
{
    if (copied->engineNode == nullptr || node->engineNode == nullptr) {
        return PE_RESULT_INVALID_ARGUMENT;
    }
    // Nodes that instance nodes that instance nodes multiply: the copies of one load stop at a
    // number of nodes in proportion to the document's size.
    const uint64_t size = countSubtree(copied->engineNode);
    // The whole subtree is charged before copying, so a refused copy costs nothing. With a limit
    // of 100 and 90 nodes made, 10 more still pass and 11 do not. The limit is needed because ten
    // levels that each instance the level below twice turn about thirty elements into 2047 nodes.
    if (clonedNodes + size > kClonedNodesPerElement * elementCount) {
        colladaPrintf("Ruviv::PColladaLoader: node copies stop at %llu nodes\n",
                      static_cast<unsigned long long>(clonedNodes));
        return PE_RESULT_OUT_OF_MEMORY;
    }
    PObject* clone = nullptr;
    // The clone holds what is below the copied node at this moment; engine nodes added there later
    // do not reach it.
    if (copied->engineNode->clone(copied->engineNode->getDatabase(), clone) != PE_RESULT_NO_ERROR ||
        clone == nullptr) {
        return PE_RESULT_OUT_OF_MEMORY;
    }
    // Added only once the clone exists, so a failed clone does not use up the budget.
    clonedNodes += size;
    (void)node->engineNode->addChild(static_cast<PNode*>(clone));
    return PE_RESULT_NO_ERROR;
}

} // namespace Ruviv
