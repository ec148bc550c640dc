/*
 * Turns the primitives that match one material binding into render instances on the render node. A
 * primitive arrives with its data source, passes the symbol test, and gets a shader and, where
 * needed, a modifier network, chosen from the effect, the kind of node and the stream types
 * present. Vertex-input bindings come last because they edit the stream maps of the render
 * instances just created. They look a stream up in the base source and use its index on the source
 * drawn, which is a different object only for skinned meshes.
 */
#include "collada/import14/PSegmentInstancer.h"

#include "animation/PModifierNetwork.h"
#include "collada/dom/domBindings.h"
#include "collada/dom/domEffects.h"
#include "collada/dom/domInstances.h"
#include "collada/dom/domParams.h"
#include "collada/import14/PCgPassVisitors.h"
#include "collada/import14/PColladaConverted.h"
#include "collada/import14/PColladaLoader1_4.h"
#include "core/PDatabase.h"
#include "core/PUniqueName.h"
#include "render/PRenderDataSource.h"
#include "render/PRenderStream.h"
#include "render/PRenderStreamInstance.h"
#include "render/PRenderType.h"
#include "render/PShaderGroup.h"
#include "render/PShaderInstance.h"
#include "render/PShaderProgram.h"
#include "render/PSkinNode.h"

#include <cstring>

namespace Ruviv {

namespace {

// Built-in modifier networks by slot.
constexpr uint32_t kTransform = 0;
constexpr uint32_t kTransformLight = 1;
constexpr uint32_t kSkinTransformLocal = 6;
constexpr uint32_t kSkinVertexTransformLocal = 7;
constexpr uint32_t kSkinTangentTransformLocal = 8;
// The default shader group drawn when the effect brings none.
constexpr int32_t kFallbackShader = 1;
// "vertices" inputs lead to sources; a document whose inputs lead back to "vertices" again is
// followed no deeper than this.
constexpr uint32_t kMaxInputNesting = 8;

// An index equal to the stream count means not found, so only a smaller one is a hit. A type name
// that is not registered counts as an absent stream.
bool hasStreamOfType(const PRenderDataSource& source, const char* typeName)
{
    const PRenderType* type = PRenderType::findRenderType(typeName);
    return type != nullptr && source.findStream(type, 0) < source.getStreamCount();
}

// The input of the list (or, through inputs naming a "vertices", of its inputs) with that
// semantic and set; the first in depth-first order.
domInput* findMatchingInput(const daeElementList<domInput>& inputs, const char* semantic, int32_t set,
                            uint32_t depth)
{
    for (uint32_t i = 0; i < inputs.getCount(); ++i) {
        domInput* input = inputs.get(i);
        if (input == nullptr) {
            continue;
        }
        // An input without a set compares as -1. boundStreamIndex asks for set 0 when the binding
        // gives none, so it matches an input with an explicit set 0 but not one without a set.
        const int32_t inputSet = input->set.present ? input->set.value : -1;
        if (std::strcmp(input->semantic.get(), semantic) == 0 && inputSet == set) {
            return input;
        }
        auto* vertices = daeCast<domVertices>(input->source.getTarget());
        // The first call has depth 0, so inputs at depth 8 are still compared but their targets
        // are no longer entered. This limit is what ends the recursion when a "vertices" leads
        // back to itself.
        if (vertices != nullptr && depth < kMaxInputNesting) {
            if (domInput* found = findMatchingInput(vertices->input, semantic, set, depth + 1)) {
                return found;
            }
        }
    }
    return nullptr;
}

// The stream index in base of the stream the binding's input made; the stream count when none.
uint32_t boundStreamIndex(const domBindVertexInput& binding, const daeElementList<domInput>& inputs,
                          const PRenderDataSource& base)
{
    const int32_t set = binding.inputSet.present ? binding.inputSet.value : 0;
    const domInput* input = findMatchingInput(inputs, binding.inputSemantic.get(), set, 0);
    // The stream is recognised by identity, not by type or name, so base has to be the source that
    // holds the streams converted from these inputs. A skinned source would not do.
    const PRenderStream* stream = convertedObject<PRenderStream>(input);
    if (stream == nullptr) {
        return base.getStreamCount();
    }
    for (uint32_t j = 0; j < base.getStreamCount(); ++j) {
        if (base.getStream(j) == stream) {
            return j;
        }
    }
    return base.getStreamCount();
}

// Makes the new stream pairs of a render instance take effect.
void rebindStreams(PRenderStreamInstance& instance)
{
    instance.clearStreamMap();
    (void)instance.buildStreamMap();
}

} // namespace

PRenderDataSource* PSegmentInstancer::getInstancedSource(daeElementPolygon& primitive)
{
    return convertedObject<PRenderDataSource>(&primitive);
}

// The skinning has to fill this field before the walk. A primitive it left at null makes
// visitPrimitive return the error.
PRenderDataSource* PSegmentSkinInstancer::getInstancedSource(daeElementPolygon& primitive)
{
    return primitive.skinnedDataSource;
}

PResult PSegmentInstancer::visitPrimitive(daeElementPolygon& primitive,
                                          const daeElementList<domInput>& inputs)
{
    PRenderDataSource* source = getInstancedSource(primitive);
    // This test comes ahead of the material comparison, so a primitive without a data source ends
    // the walk even when its material is not the symbol.
    if (source == nullptr) {
        return PE_RESULT_UNKNOWN_ERROR;
    }
    // The first source is drawn; the converted one goes along as base, for finding streams by
    // their inputs.
    return instancePrimitive(source, convertedObject<PRenderDataSource>(&primitive), primitive.material.text,
                             inputs);
}

PResult PSegmentInstancer::instancePrimitive(PRenderDataSource* source, PRenderDataSource* base,
                                             const char* materialText, const daeElementList<domInput>& inputs)
{
    // A primitive of another material is no error: returning 0 lets the walk go on to the next
    // one.
    if (materialText == nullptr || symbol == nullptr || std::strcmp(materialText, symbol) != 0 ||
        renderNode == nullptr) {
        return PE_RESULT_NO_ERROR;
    }
    PDatabase* database = renderNode->getDatabase();
    const bool skinned = renderNode->isA(&PSkinNode::classDescriptor);
    // The shader is null both without an effect and when the effect gives no instance, so the
    // branches below test the effect first to tell the two apart.
    PShaderInstance* shader = effect != nullptr ? createShaderInstance(database) : nullptr;
    PModifierNetwork* network = nullptr;
    if (effect == nullptr) {
        // No material to draw with: the default shader the streams call for, as a geometry
        // instance without a binding gets.
        // The default groups read screen positions, which only the plain transform networks give.
        if (skinned) {
            return PE_RESULT_NO_ERROR;
        }
        const bool hasNormal = hasStreamOfType(*source, "Normal");
        const bool hasST = hasStreamOfType(*source, "ST");
        // ST adds 2 and Normal adds 1 to the group number: both streams give 3, ST alone 2, Normal
        // alone 1 and neither 0.
        shader = createDefaultShaderInstance((hasST ? 2 : 0) + (hasNormal ? 1 : 0), database,
                                             PUniqueName(database, "sampleMaterial").c_str(), nullptr);
        if (shader == nullptr) {
            return PE_RESULT_NO_ERROR;
        }
        network = getBuiltInModifierNetwork(hasNormal ? kTransformLight : kTransform);
    } else if (shader == nullptr) {
        // This case is tested before the skinned one, so a skin node also goes through the plain
        // network here, which gives the screen positions the default groups read.
        shader = createDefaultShaderInstance(kFallbackShader, database,
                                             PUniqueName(database, "sampleMaterial").c_str(), nullptr);
        network = getBuiltInModifierNetwork(kTransformLight);
    } else if (skinned) {
        const bool skinnableNormal = hasStreamOfType(*source, "SkinnableNormal");
        const bool skinnableTangent = hasStreamOfType(*source, "SkinnableTangent");
        // A shader without a group cannot be asked, so it is taken to read tangents. With a group,
        // one stream input of type Tangent is needed.
        bool shaderUsesTangent = true;
        if (const PShaderGroup* group = shader->getShaderGroup()) {
            const PRenderType* tangent = PRenderType::findRenderType("Tangent");
            shaderUsesTangent = false;
            for (uint32_t k = group->getStreamInputCount(); k-- > 0;) {
                if (tangent != nullptr && group->getStreamInput(k)->renderType == tangent) {
                    shaderUsesTangent = true;
                    break;
                }
            }
        }
        // Without skinnable normals slot 7 is used, whatever the tangents. With them, slot 8 needs
        // both a SkinnableTangent stream and a shader that reads it; a mesh with tangents under a
        // shader that ignores them gets slot 6.
        if (!skinnableNormal) {
            network = getBuiltInModifierNetwork(kSkinVertexTransformLocal);
        } else if (skinnableTangent && shaderUsesTangent) {
            network = getBuiltInModifierNetwork(kSkinTangentTransformLocal);
        } else {
            network = getBuiltInModifierNetwork(kSkinTransformLocal);
        }
    }
    // Has to be read before the new instance is created: bindVertexInputs walks from the node's
    // first render instance and stops at this one. That relies on new instances going to the front
    // of the list. On a node that had none it is null and the walk runs to the end.
    const PRenderInstance* previousFirst = renderNode->getFirstRenderInstance();
    if (network != nullptr) {
        (void)loader.createModifiedRenderInstance(renderNode, source, shader, network);
    } else {
        (void)loader.createRenderInstance(renderNode, source, shader);
    }
    if (vertexInputs != nullptr && vertexInputs->getCount() != 0 && base != nullptr) {
        bindVertexInputs(source, base, inputs, previousFirst);
    }
    return PE_RESULT_NO_ERROR;
}

void PSegmentInstancer::bindVertexInputs(PRenderDataSource* source, PRenderDataSource* base,
                                         const daeElementList<domInput>& inputs,
                                         const PRenderInstance* previousFirst)
{
    // A Cg profile takes precedence over COMMON. An effect with neither keeps its stream maps as
    // they were created.
    const bool cg = effect->profileCG.getCount() != 0;
    if (!cg && effect->profileCOMMON.getCount() == 0) {
        return;
    }
    const PRenderType* st = PRenderType::findRenderType("ST");
    for (uint32_t v = 0; v < vertexInputs->getCount(); ++v) {
        const domBindVertexInput* binding = vertexInputs->get(v);
        if (binding == nullptr) {
            continue;
        }
        const char* name = nullptr;
        if (cg) {
            name = ruvivParameterName(binding->extra);
            if (name == nullptr) {
                continue;
            }
            // The group's inputs are compared by the part after the last dot: "IN.uv1" becomes
            // "uv1", while a name without a dot is used whole.
            if (const char* dot = std::strrchr(name, '.')) {
                name = dot + 1;
            }
        } else if (std::strcmp(binding->semantic.get(), "TEX0") != 0 ||
                   std::strcmp(binding->inputSemantic.get(), "TEXCOORD") != 0) {
            continue;
        }
        const uint32_t j = boundStreamIndex(*binding, inputs, *base);
        // The index was found in base but is used on source from here on, so both must hold the
        // shared streams in the same order. The second test covers a source with fewer streams
        // than base.
        if (j >= base->getStreamCount() || j >= source->getStreamCount()) {
            continue;
        }
        for (PRenderInstance* instance = renderNode->getFirstRenderInstance();
             instance != nullptr && instance != previousFirst; instance = instance->getNextRenderInstance()) {
            if (!instance->isA(&PRenderStreamInstance::classDescriptor)) {
                continue;
            }
            auto* streamInstance = static_cast<PRenderStreamInstance*>(instance);
            const PShaderGroup* group = streamInstance->getShaderGroup();
            if (cg) {
                // Here k is the position of the shader input and j that of the data stream. The
                // first input with the name is pointed at stream j; without one the entries stay
                // as they are.
                for (uint32_t k = 0; group != nullptr && k < group->getStreamInputCount(); ++k) {
                    const char* input = group->getStreamInput(k)->name;
                    if (input != nullptr && std::strcmp(input, name) == 0) {
                        (void)streamInstance->setStreamMapEntry(k, 0, j);
                        break;
                    }
                }
            } else {
                // No shader input name is known in the COMMON case, so each bound ST stream that
                // reads from source 0 is pointed at stream j. Entries fed by another source are
                // kept.
                for (uint32_t k = 0; k < streamInstance->getStreamCount(); ++k) {
                    const PRenderStream* bound = streamInstance->getArrayEntry(k);
                    if (bound != nullptr && bound->getRenderType() == st &&
                        streamInstance->getStreamMapEntry(k).sourceIndex == 0) {
                        (void)streamInstance->setStreamMapEntry(k, 0, j);
                    }
                }
            }
            rebindStreams(*streamInstance);
        }
    }
}

} // namespace Ruviv
