/*
 * Creates the render instances for the document's geometry instances. Nodes and segment sets must
 * have been converted before, since they are read back from their DOM elements. With a
 * bind_material, its bindings are handed to an instancer that visits the mesh's primitives;
 * without one, the segments get a default shader and a built-in modifier network chosen from their
 * streams. In both cases the node's bounds are then set from the segment set. The binding step is
 * a template over the instancer type, so two kinds of instancer share it.
 */
#include "animation/PModifierNetwork.h"
#include "collada/dom/domDocument.h"
#include "collada/dom/domEffects.h"
#include "collada/dom/domGeometry.h"
#include "collada/dom/domInstances.h"
#include "collada/import14/PColladaConverted.h"
#include "collada/import14/PColladaLoader1_4.h"
#include "collada/import14/PSegmentInstancer.h"
#include "collada/import14/colladaPrintf.h"
#include "core/PDatabase.h"
#include "core/PUniqueName.h"
#include "render/PRenderDataSource.h"
#include "render/PRenderType.h"
#include "render/PSegmentSet.h"
#include "render/PShaderGroup.h"
#include "render/PSkinNode.h"
#include "render/PVisibleRenderNode.h"

#include <type_traits>

namespace Ruviv {

namespace {

// Built-in modifier networks by slot.
constexpr uint32_t kTransform = 0;
constexpr uint32_t kTransformLight = 1;

// An index not below the stream count means the stream was not found. A null type counts as
// absent, so a failed findRenderType simply reads as "no such stream".
bool hasStreamOfType(const PRenderDataSource& source, const PRenderType* type)
{
    return type != nullptr && source.findStream(type, 0) < source.getStreamCount();
}

} // namespace

template <typename Instancer>
PResult PColladaLoader1_4::processMaterialBindings(const daeElementList<domMaterialInstance>& bindings,
                                                   PVisibleRenderNode* node, domMesh& mesh,
                                                   PColladaLoader1_4& loader)
{
    for (uint32_t i = 0; i < bindings.getCount(); ++i) {
        domMaterialInstance* binding = bindings.get(i);
        if (binding == nullptr || !binding->symbol.present) {
            continue;
        }
        domMaterial* material = daeCast<domMaterial>(binding->target.getTarget());
        // The messages do not end the round: a null material makes the effect null too, which
        // leads to the fallback or the skip below.
        if (material == nullptr) {
            if (binding->target.getText()[0] == '\0') {
                colladaPrintf("PColladaLoader1_4::processMaterialBindings: Found unset material link\n");
            } else {
                colladaPrintf(
                    "PColladaLoader1_4::processMaterialBindings: Found material link (%s) but material "
                    "with that name not found\n",
                    binding->target.getText());
            }
        }
        domEffectInstance* effectInstance = material != nullptr ? material->instanceEffect : nullptr;
        auto* effect =
            effectInstance != nullptr ? daeCast<domEffect>(effectInstance->url.getTarget()) : nullptr;
        // The type test is fixed for each instantiation. With PSegmentSkinInstancer it is false,
        // so a binding without an effect falls to the next test and its primitives get nothing
        // from this method.
        if (effect == nullptr && std::is_same<Instancer, PSegmentInstancer>::value) {
            // Without a material and its effect the primitives of the symbol are still drawn, with
            // the default shaders their streams choose, rather than left out of the picture.
            colladaPrintf("PColladaLoader1_4::processMaterialBindings: Material %s of symbol %s has no "
                          "effect; its primitives are drawn with the default shaders\n",
                          binding->target.getText()[0] != '\0' ? binding->target.getText() : "(unset)",
                          binding->symbol.text != nullptr ? binding->symbol.text : "");
            Instancer fallback(node, nullptr, binding->symbol.text, nullptr, nullptr, loader);
            (void)visitMeshPrimitives(mesh, fallback);
            continue;
        }
        if (effect == nullptr) {
            continue;
        }
        // A non-null effect was reached through effectInstance, so taking the address of its
        // setparam needs no further null test.
        Instancer instancer(node, effect, binding->symbol.text, &effectInstance->setparam, &binding->bind,
                            loader);
        // The material and vertex inputs have to be set before visitMeshPrimitives runs, as the
        // instancer does its work during that visit.
        instancer.setMaterial(material);
        instancer.setVertexInputs(&binding->bindVertexInput);
        (void)visitMeshPrimitives(mesh, instancer);
    }
    return PE_RESULT_NO_ERROR;
}

// The template's body is in this source file, so other source files can link only to the types
// instantiated here; a further instancer type needs its own line.
template PResult PColladaLoader1_4::processMaterialBindings<PSegmentInstancer>(
    const daeElementList<domMaterialInstance>&, PVisibleRenderNode*, domMesh&, PColladaLoader1_4&);
template PResult PColladaLoader1_4::processMaterialBindings<PSegmentSkinInstancer>(
    const daeElementList<domMaterialInstance>&, PVisibleRenderNode*, domMesh&, PColladaLoader1_4&);

PResult PColladaLoader1_4::processGeometryInstances(PDatabase* target)
{
    const PRenderType* vertexType = PRenderType::findRenderType("Vertex");
    const PRenderType* normalType = PRenderType::findRenderType("Normal");
    const PRenderType* stType = PRenderType::findRenderType("ST");
    for (daeElement* entry : geometryInstances) {
        auto* instance = daeCast<domGeometryInstance>(entry);
        PVisibleRenderNode* node = convertedObject<PVisibleRenderNode>(instance);
        auto* geometry = instance != nullptr ? daeCast<domGeometry>(instance->url.getTarget()) : nullptr;
        // An instance without a converted node or a mesh is skipped silently; a mesh whose segment
        // set is missing is reported below.
        if (node == nullptr || geometry == nullptr || geometry->mesh == nullptr) {
            continue;
        }
        PSegmentSet* segmentSet = convertedObject<PSegmentSet>(geometry);
        if (segmentSet == nullptr) {
            colladaPrintf(
                "PColladaLoader1_4::processGeometryInstances: Geometry %s is missing or is invalid\n",
                geometry->getId());
            continue;
        }
        // The default shaders are for a missing bind_material alone. One that is present without a
        // technique_common creates no render instances, though the node's bounds are still set.
        if (const domBindMaterial* bindMaterial = instance->bindMaterial) {
            if (bindMaterial->techniqueCommon != nullptr) {
                const PResult result = processMaterialBindings<PSegmentInstancer>(
                    bindMaterial->techniqueCommon->instanceMaterial, node, *geometry->mesh, *this);
                if (result != PE_RESULT_NO_ERROR) {
                    return result;
                }
            }
        } else {
            if (segmentSet->getSegmentCount() != 0) {
                colladaPrintf(
                    "PColladaLoader1_4::processGeometryInstances: No <bind_material> element found on "
                    "geometry %s - will be processed in software\n",
                    geometry->getId());
            }
            for (uint32_t i = 0; i < segmentSet->getSegmentCount(); ++i) {
                PRenderDataSource* source = segmentSet->getRenderDataSource(i);
                if (source == nullptr) {
                    continue;
                }
                const bool hasNormal = hasStreamOfType(*source, normalType);
                const bool hasST = hasStreamOfType(*source, stType);
                // ST counts 2 and Normal counts 1: neither gives 0, normals alone 1, ST alone 2,
                // both 3. A segment with both thus uses shader 3 and, because of its normals, the
                // kTransformLight network.
                const int32_t shaderIndex = (hasST ? 2 : 0) + (hasNormal ? 1 : 0);
                // The PUniqueName temporary lives until the end of this full expression, so its
                // c_str() stays valid for the call but must not be kept in a variable.
                PShaderInstance* shader = createDefaultShaderInstance(
                    shaderIndex, target, PUniqueName(target, "sampleMaterial").c_str(), nullptr);
                PModifierNetwork* network =
                    getBuiltInModifierNetwork(hasNormal ? kTransformLight : kTransform);
                if (shader != nullptr && network != nullptr) {
                    (void)createModifiedRenderInstance(node, source, shader, network);
                }
            }
        }
        (void)setNodeBoundsFromSegmentSet(node, vertexType, segmentSet);
    }
    return PE_RESULT_NO_ERROR;
}

} // namespace Ruviv
