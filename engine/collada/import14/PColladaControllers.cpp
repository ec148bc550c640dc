/*
 * Turns the skin controllers placed in a document into skeletons, skinned segment sets and
 * material instances. processControllerInstances walks the loader's list of placements, resolves
 * the mesh and the skin's tables, and has the tables checked before other steps index them. Joints
 * are linked per placement, each with a skeleton of its own, while the skinned segment set is
 * built once per controller and found again through the controller's converted object. Material
 * bindings come last and go through a morph builder or the mesh's primitives. The skin nodes must
 * already be the converted objects of their instance elements, and scene nodes and meshes must be
 * converted, or the lookups here find nothing.
 */
#include "collada/dom/domControllers.h"
#include "collada/dom/domDocument.h"
#include "collada/dom/domGeometry.h"
#include "collada/dom/domInstances.h"
#include "collada/import14/PColladaConverted.h"
#include "collada/import14/PColladaLoader1_4.h"
#include "collada/import14/PColladaMorphs.h"
#include "collada/import14/PColladaSkins.h"
#include "collada/import14/PSegmentInstancer.h"
#include "collada/import14/colladaPrintf.h"
#include "core/PDatabase.h"
#include "core/PLinkHandler.h"
#include "core/PUniqueName.h"
#include "render/PSegmentSet.h"
#include "render/PSkinNode.h"
#include "scene/PJointNode.h"
#include "scene/PSkeleton.h"

#include <cstring>
#include <string>

namespace Ruviv {

namespace {

using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector4;

constexpr uint32_t kMatrixFloats = 16;

// The first input of the list whose semantic is that text.
domInput* findInput(const daeElementList<domInput>& inputs, const char* semantic)
{
    // An input with an empty semantic is passed over before the comparison. The first match is
    // returned whatever its source resolves to, so the caller has to cast the source itself.
    for (uint32_t i = 0; i < inputs.getCount(); ++i) {
        domInput* input = inputs.get(i);
        if (input != nullptr && input->semantic.get()[0] != '\0' &&
            std::strcmp(input->semantic.get(), semantic) == 0) {
            return input;
        }
    }
    return nullptr;
}

// The source of the first joints input of that semantic whose source is a "source" element.
domSource* findJointsSource(const domJoints& joints, const char* semantic)
{
    for (uint32_t i = 0; i < joints.input.getCount(); ++i) {
        const domInput* input = joints.input.get(i);
        if (input != nullptr && input->semantic.get()[0] != '\0' &&
            std::strcmp(input->semantic.get(), semantic) == 0) {
            // Unlike findInput, a match whose link leads to another kind of element does not end
            // the search; a later input of the same semantic can still supply the source.
            if (auto* source = daeCast<domSource>(input->source.getTarget())) {
                return source;
            }
        }
    }
    return nullptr;
}

// Sixteen floats read as the rows of a matrix.
Matrix4 matrixFromRows(const float* f)
{
    // The Matrix4 constructor takes columns, so the four rows go in as columns and the transpose
    // puts them right: f[3], the last float of the first row, ends up in row 0, column 3, which is
    // the x translation. The caller must supply sixteen readable floats.
    return transpose(Matrix4(Vector4(f[0], f[1], f[2], f[3]), Vector4(f[4], f[5], f[6], f[7]),
                             Vector4(f[8], f[9], f[10], f[11]), Vector4(f[12], f[13], f[14], f[15])));
}

// Below the node: its children by sid first, then child by child below each.
domNode* findNodeBySid(const domNode& node, const char* sid)
{
    // The node's own sid is not tested here, so a caller that accepts the node itself must compare
    // it first, as linkSkinJoints does for a skeleton root.
    for (uint32_t i = 0; i < node.node.getCount(); ++i) {
        domNode* child = node.node.get(i);
        if (child != nullptr && std::strcmp(child->getSid(), sid) == 0) {
            return child;
        }
    }
    // This is not a search level by level: with children A and B, the whole subtree of A is
    // searched before the children of B, so A/C/x wins over B/x when both carry the sid.
    for (uint32_t i = 0; i < node.node.getCount(); ++i) {
        if (const domNode* child = node.node.get(i)) {
            if (domNode* found = findNodeBySid(*child, sid)) {
                return found;
            }
        }
    }
    return nullptr;
}

// The first node of the subtree, from its root on, whose nickname equals the name up to its
// first '#'; none for a name that starts with '#'.
PNode* findNodeByNickname(PNode* root, const char* name)
{
    // For "arm#2" the text looked for is "arm". The name must not be null, since strcspn reads it
    // at once.
    const std::string wanted(name, std::strcspn(name, "#"));
    if (wanted.empty()) {
        return nullptr;
    }
    // A null root skips the loop and gives null, which lets callers pass the result of a
    // conversion lookup without testing it.
    for (PNode* node = root; node != nullptr; node = PNode::nextInSubtree(node, root)) {
        if (node->getNickname() != nullptr && wanted == node->getNickname()) {
            return node;
        }
    }
    return nullptr;
}

// How many entries of the list place the controller.
uint32_t countInstances(const std::vector<daeElement*>& instances, const domController& controller)
{
    uint32_t count = 0;
    // Placements are matched by the identity of the element their url resolves to, so entries of
    // another type or with an unresolved link add nothing.
    for (daeElement* entry : instances) {
        const auto* instance = daeCast<domControllerInstance>(entry);
        count += instance != nullptr && instance->url.getTarget() == &controller ? 1 : 0;
    }
    return count;
}

// The tables a skin is read through: names, inverse bind matrices and vertex weights.
struct SkinTables
{
    // The pointers refer to elements of the document, and null means the skin does not supply that
    // part.
    domSource* jointSource = nullptr;
    domSource* inverseBindSource = nullptr;
    const daeNameArray* names = nullptr;
    // True when the names came from the source's idref array, so they are element ids and
    // linkSkinJoints looks them up in the document instead of by sid below the skeleton roots.
    bool idref = false;
    domSource* weightSource = nullptr;
    // Set only when both vertex inputs lead to sources and vcount, v and the count are present;
    // checkSkinTables and skinController dereference them without testing again.
    bool hasWeights = false;
};

// The conversion trusts these tables once they pass: every name the count promises is there,
// every joint has sixteen floats, and every "v" pair and weight index lies inside its array.
bool checkSkinTables(const domController& controller, const domSkin& skin, const SkinTables& tables)
{
    const char* id = controller.getId();
    if (tables.names != nullptr) {
        const int32_t count = tables.names->count.value;
        // The sign is tested before the cast, as a negative count would otherwise turn into a huge
        // unsigned one. More names than the count are accepted; the surplus is not read.
        if (count < 0 || static_cast<uint64_t>(count) > tables.names->getNames().size()) {
            colladaPrintf(
                "PCollada Import: skin \"%s\" lists %d joints but names %zu; the controller is skipped\n", id,
                count, tables.names->getNames().size());
            return false;
        }
        const domFloat_Array* matrices =
            tables.inverseBindSource != nullptr ? tables.inverseBindSource->floatArray : nullptr;
        // Three joints need 48 floats. The product is taken in 64 bits so that a large count
        // cannot wrap to a small number and pass. A missing matrix array is no failure here; the
        // caller then builds no skeleton.
        if (matrices != nullptr &&
            uint64_t{kMatrixFloats} * static_cast<uint64_t>(count) > matrices->getValues().size()) {
            colladaPrintf(
                "PCollada Import: skin \"%s\" has %zu inverse bind floats for %d joints; the controller is "
                "skipped\n",
                id, matrices->getValues().size(), count);
            return false;
        }
    }
    if (!tables.hasWeights) {
        return true;
    }
    const domVertexWeights& weights = *skin.vertexWeights;
    const std::vector<uint32_t>& counts = weights.vcount->getValues();
    if (weights.count.value < 0 || static_cast<uint64_t>(weights.count.value) != counts.size()) {
        colladaPrintf(
            "PCollada Import: skin \"%s\" has %zu vcount values for count %d; the controller is skipped\n",
            id, counts.size(), weights.count.value);
        return false;
    }
    // Summed in 64 bits, because large vcount values could wrap a 32-bit total and slip past the
    // size test below.
    uint64_t pairs = 0;
    for (const uint32_t count : counts) {
        pairs += count;
    }
    const std::vector<uint32_t>& v = weights.v->getValues();
    // Each influence takes two values, a joint and a weight index: vcount 2 1 makes 3 pairs and
    // needs 6 values. Extra values at the end are allowed.
    if (2 * pairs > v.size()) {
        colladaPrintf(
            "PCollada Import: skin \"%s\" needs %llu \"v\" values and has %zu; the controller is skipped\n",
            id, static_cast<unsigned long long>(2 * pairs), v.size());
        return false;
    }
    const domFloat_Array* values = tables.weightSource->floatArray;
    // Weight indices sit at the odd positions, so for 3 pairs v[1], v[3] and v[5] are tested.
    // Without a float array the loop does not run, and skinController likewise builds no
    // influences then.
    for (uint64_t i = 1; values != nullptr && i < 2 * pairs; i += 2) {
        if (v[i] >= values->getValues().size()) {
            colladaPrintf("PCollada Import: skin \"%s\" names weight %u of %zu; the controller is skipped\n",
                          id, v[i], values->getValues().size());
            return false;
        }
    }
    return true;
}

// The joint names of a skin with their inverse bind matrices.
struct SkinJointSource
{
    const domSource* source = nullptr;
    const daeNameArray* names = nullptr;
    const domFloat_Array* inverseBind = nullptr;
    bool idref = false;
};

// Gives one skin node a skeleton and fills its joint slots by name. Lookup goes from the strictest
// match to the loosest: sid below the instance's skeleton roots (or element id for idref names),
// then nickname below those roots, then nickname below the skin node's parent. A joint that is not
// found, or is not a joint node, only prints a message and leaves its slot unset, while a failed
// call ends the loop and is returned. checkSkinTables must have passed, since names and matrices
// are read by the count alone.
PResult linkSkinJoints(PColladaLoader1_4& loader, domControllerInstance& instance,
                       const SkinJointSource& joints, PSkinNode& skinNode)
{
    PDatabase* database = loader.getDatabase();
    PSkeleton* skeleton = nullptr;
    PResult result =
        database->createObject(PUniqueName(database, "%s", joints.source->getId()).c_str(), skeleton);
    // A missing object counts as a failure even when the result reports none, so the caller never
    // receives success without a skeleton.
    if (skeleton == nullptr) {
        return result != PE_RESULT_NO_ERROR ? result : PE_RESULT_OUT_OF_MEMORY;
    }
    const auto n = static_cast<uint32_t>(joints.names->count.value);
    // Both counts are set before the loop, which writes matrix i and joint i by index.
    result = skeleton->setMatrixCount(n);
    if (result == PE_RESULT_NO_ERROR) {
        result = skinNode.setJointCount(n);
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = skinNode.setSkeleton(skeleton, getDefaultLinkHandler());
    }
    const std::vector<float>& matrices = joints.inverseBind->getValues();
    for (uint32_t i = 0; i < n && result == PE_RESULT_NO_ERROR; ++i) {
        const char* name = joints.names->getNameAt(i) != nullptr ? joints.names->getNameAt(i) : "";
        // Joint i owns the floats from 16 * i on, so joint 2 reads 32 to 47. The matrix is set
        // before the node is looked up, so the skeleton has it even when the joint is missing.
        result =
            skeleton->setInverseBindMatrix(i, matrixFromRows(matrices.data() + uint64_t{kMatrixFloats} * i));
        if (result != PE_RESULT_NO_ERROR) {
            break;
        }
        PNode* node = nullptr;
        // Roots are tried in document order until one yields a converted node; an element that
        // matches but was never converted leaves node null, and the next root is tried.
        for (uint32_t s = 0; !joints.idref && node == nullptr && s < instance.skeleton.getCount(); ++s) {
            const domSkeleton* link = instance.skeleton.get(s);
            const auto* root = link != nullptr ? daeCast<domNode>(link->getLink().getTarget()) : nullptr;
            if (root == nullptr) {
                continue;
            }
            // The root is compared first because findNodeBySid starts at its children. The test
            // for an empty sid keeps a root without one from matching an empty name.
            node = std::strcmp(root->getSid(), name) == 0 && root->getSid()[0] != '\0'
                       ? convertedObject<PNode>(root)
                       : convertedObject<PNode>(findNodeBySid(*root, name));
        }
        if (joints.idref && node == nullptr) {
            // A node is named by its identifier only when that name was free, so the identifier
            // leads to the element and the element to its node.
            node = convertedObject<PNode>(loader.findElement(name));
        }
        // Reached by sid names and idref names alike when the element lookup gave no node.
        for (uint32_t s = 0; node == nullptr && s < instance.skeleton.getCount(); ++s) {
            const domSkeleton* link = instance.skeleton.get(s);
            node = link != nullptr
                       ? findNodeByNickname(convertedObject<PNode>(link->getLink().getTarget()), name)
                       : nullptr;
        }
        if (node == nullptr && skinNode.getParent() != nullptr) {
            node = findNodeByNickname(skinNode.getParent(), name);
        }
        if (auto* joint = linkCast<PJointNode>(node)) {
            result = skinNode.setJoint(i, joint, getDefaultLinkHandler());
        } else if (node != nullptr) {
            // A skin node links joint nodes only; the node is named so the file can be mended.
            colladaPrintf("Unable to find joint %s, but found node of a non-joint type to use\n", name);
        } else {
            colladaPrintf("Unable to find joint %s\n", name);
        }
    }
    return result;
}

// Builds the controller's segment set with as many segments as the mesh's converted set, then lets
// a PSegmentSkinner fill it as visitMeshPrimitives walks the mesh. Without usable weights or names
// the set stays as created but is still registered. bindShape is written only when a skinner runs
// and the skin has a bind shape matrix; otherwise the caller's value stands. A non-null
// weightSource promises that vcount and v exist and have passed checkSkinTables.
PResult skinController(PColladaLoader1_4& loader, domController& controller, domGeometry& geometry,
                       bool hasNames, const domMorph* morph, PSkeleton* skeleton, PSkinNode& skinNode,
                       const domSource* weightSource, Matrix4& bindShape, PSegmentSet*& skinned)
{
    PDatabase* database = loader.getDatabase();
    const PSegmentSet* baseSet = convertedObject<PSegmentSet>(&geometry);
    PResult result = database->createObject(PUniqueName(database, "%s", controller.getId()).c_str(), skinned);
    if (skinned == nullptr) {
        return result != PE_RESULT_NO_ERROR ? result : PE_RESULT_OUT_OF_MEMORY;
    }
    result = skinned->setSegmentCount(baseSet != nullptr ? baseSet->getSegmentCount() : 0);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    const domSkin& skin = *controller.skin;
    if (weightSource != nullptr && hasNames && weightSource->floatArray != nullptr) {
        const domVertexWeights& vertexWeights = *skin.vertexWeights;
        PSkinInfluences influences;
        const std::vector<uint32_t>& counts = vertexWeights.vcount->getValues();
        influences.entryCount = static_cast<uint32_t>(counts.size());
        // These pointers lead into the document's own arrays, which must stay unchanged while the
        // skinner uses them.
        influences.counts = counts.data();
        influences.pairs = vertexWeights.v->getValues().data();
        influences.weights = weightSource->floatArray->getValues().data();
        influences.starts.resize(counts.size());
        // Starts count single v values, not pairs: counts 2, 1, 3 give starts 0, 4, 6 and a
        // largest count of 3.
        uint32_t start = 0;
        for (uint32_t e = 0; e < influences.entryCount; ++e) {
            influences.starts[e] = start;
            start += 2 * counts[e];
            influences.largestCount = std::max(influences.largestCount, counts[e]);
        }
        PSegmentSkinner skinner(skinned, skeleton, &skinNode, influences);
        skinner.rigid = morph == nullptr;
        if (skin.bindShapeMatrix != nullptr) {
            skinner.bindShapeMatrix = matrixFromRows(skin.bindShapeMatrix->getValues());
            bindShape = skinner.bindShapeMatrix;
        }
        (void)visitMeshPrimitives(*geometry.mesh, skinner);
        // A controller placed more than once shares its renumbered indices with every skeleton, so
        // its joints are kept as they are.
        if (skinner.rigid && countInstances(loader.getControllerInstances(), controller) == 1) {
            result = skinner.removeUnusedJoints();
        }
    }
    // From here on later placements of the controller find this set and skip the build. The early
    // returns above leave the controller unregistered.
    setConvertedObject(controller, skinned);
    return result;
}

} // namespace

// Handles each placement in list order. An entry without a skin node or a skin, or with tables
// that fail the check, is skipped and the rest go on; a skin without joints, vertex weights or a
// mesh ends the whole pass with an error, as does a failed creation or link.
PResult PColladaLoader1_4::processControllerInstances()
{
    for (daeElement* entry : controllerInstances) {
        auto* instance = daeCast<domControllerInstance>(entry);
        PSkinNode* skinNode = convertedObject<PSkinNode>(instance);
        auto* controller = instance != nullptr ? daeCast<domController>(instance->url.getTarget()) : nullptr;
        if (skinNode == nullptr || controller == nullptr || controller->skin == nullptr) {
            continue;
        }
        domSkin& skin = *controller->skin;
        if (skin.joints == nullptr || skin.vertexWeights == nullptr) {
            colladaPrintf("PCollada Import: skin \"%s\" has no joints or vertex weights\n",
                          controller->getId());
            return PE_RESULT_UNKNOWN_ERROR;
        }
        domMorph* morph = controller->morph;
        auto* geometry = daeCast<domGeometry>(skin.sourceLink.getTarget());
        if (geometry == nullptr) {
            // A skin may lie over a morph controller instead of a geometry. The mesh is then the
            // morph's own source, and that morph replaces any the skin's controller carries.
            if (const auto* under = daeCast<domController>(skin.sourceLink.getTarget());
                under != nullptr && under->morph != nullptr) {
                morph = under->morph;
                geometry = daeCast<domGeometry>(morph->sourceLink.getTarget());
            }
        }
        if (geometry == nullptr || geometry->mesh == nullptr) {
            colladaPrintf("PCollada Import: skin \"%s\" has no mesh to skin\n", controller->getId());
            return PE_RESULT_UNKNOWN_ERROR;
        }
        SkinTables tables;
        tables.jointSource = findJointsSource(*skin.joints, "JOINT");
        tables.inverseBindSource = findJointsSource(*skin.joints, "INV_BIND_MATRIX");
        if (tables.jointSource != nullptr) {
            tables.names = tables.jointSource->nameArray;
            // The name array takes precedence; idrefs are used only when the source has no names.
            if (tables.names == nullptr) {
                tables.names = tables.jointSource->idrefArray;
                tables.idref = tables.names != nullptr;
            }
        }
        const domVertexWeights& vertexWeights = *skin.vertexWeights;
        const domInput* jointInput = findInput(vertexWeights.input, "JOINT");
        const domInput* weightInput = findInput(vertexWeights.input, "WEIGHT");
        tables.weightSource =
            weightInput != nullptr ? daeCast<domSource>(weightInput->source.getTarget()) : nullptr;
        tables.hasWeights = jointInput != nullptr &&
                            daeCast<domSource>(jointInput->source.getTarget()) != nullptr &&
                            tables.weightSource != nullptr && vertexWeights.vcount != nullptr &&
                            vertexWeights.v != nullptr && vertexWeights.count.present;
        // Must come before linkSkinJoints and skinController, which index the arrays without
        // bounds tests.
        if (!checkSkinTables(*controller, skin, tables)) {
            continue;
        }
        const domFloat_Array* inverseBind =
            tables.inverseBindSource != nullptr ? tables.inverseBindSource->floatArray : nullptr;
        // A skeleton needs both names and matrices. With names alone the mesh is still skinned,
        // but with a null skeleton.
        const bool hasSkeleton = tables.names != nullptr && inverseBind != nullptr;
        if (hasSkeleton) {
            const PResult result = linkSkinJoints(
                *this, *instance,
                SkinJointSource{tables.jointSource, tables.names, inverseBind, tables.idref}, *skinNode);
            if (result != PE_RESULT_NO_ERROR) {
                return result;
            }
        } else if (tables.names != nullptr) {
            colladaPrintf(
                "PCollada Import: skin \"%s\" has no inverse bind matrices; its joints get no bounds\n",
                controller->getId());
        }
        Matrix4 bindShape = Matrix4::identity();
        auto* skinned = convertedObject<PSegmentSet>(controller);
        // Only the first placement to get this far builds the set; the joints above were linked
        // for this placement regardless.
        if (skinned == nullptr) {
            const PResult result =
                skinController(*this, *controller, *geometry, tables.names != nullptr, morph,
                               hasSkeleton ? skinNode->getSkeleton() : nullptr, *skinNode,
                               tables.hasWeights ? tables.weightSource : nullptr, bindShape, skinned);
            if (result != PE_RESULT_NO_ERROR) {
                return result;
            }
        }
        const domBindMaterial* bindMaterial = instance->bindMaterial;
        // Without a material binding nothing is instanced for this placement, though its joints
        // and the shared segment set are already in place.
        if (bindMaterial == nullptr) {
            continue;
        }
        if (morph != nullptr) {
            // The morph draws the skin: a malformed one draws nothing, and the skin goes on.
            PMorphBuilder builder(*morph, bindShape, skinned);
            (void)builder.readTargets(*this);
            (void)builder.build(bindMaterial, skinNode, *this);
        } else if (bindMaterial->techniqueCommon != nullptr) {
            const PResult result = processMaterialBindings<PSegmentSkinInstancer>(
                bindMaterial->techniqueCommon->instanceMaterial, skinNode, *geometry->mesh, *this);
            if (result != PE_RESULT_NO_ERROR) {
                return result;
            }
        }
    }
    return PE_RESULT_NO_ERROR;
}

} // namespace Ruviv
