/*
 * Turns a COLLADA morph controller into render instances whose vertices are blended from a base
 * geometry and its targets by modifier networks. A PMorphBuilder does the work in two steps:
 * readTargets resolves the geometries and their segment sets, then build makes a shader, a network
 * and an instance for the segments of the base, so build has nothing to do unless readTargets
 * filled those lists first. Index 0 is the base in the geometries, the segment sets and the
 * weights alike, and target i takes weight value i - 1. One weights object serves the segments of
 * a render node and is also registered as an animated target, so that animation import can sample
 * the same weights over time.
 */
#include "collada/import14/PColladaMorphs.h"

#include "animation/PModifier.h"
#include "animation/PModifierMorph.h"
#include "animation/PModifierNetwork.h"
#include "animation/PModifierNetworkInstance.h"
#include "animation/PMorphModifierWeightsUserDataObject.h"
#include "collada/dom/domControllers.h"
#include "collada/dom/domDocument.h"
#include "collada/dom/domEffects.h"
#include "collada/dom/domGeometry.h"
#include "collada/dom/domInstances.h"
#include "collada/import14/PColladaAnimationTargets.h"
#include "collada/import14/PColladaConverted.h"
#include "collada/import14/PColladaLoader1_4.h"
#include "collada/import14/PColladaSkins.h"
#include "collada/import14/PSegmentInstancer.h"
#include "collada/import14/colladaPrintf.h"
#include "core/PAnimationChannelType.h"
#include "core/PDataType.h"
#include "core/PDatabase.h"
#include "core/PLinkHandler.h"
#include "core/PUniqueName.h"
#include "render/PDataBlock.h"
#include "render/PRenderDataSource.h"
#include "render/PRenderStream.h"
#include "render/PRenderType.h"
#include "render/PSegmentSet.h"
#include "render/PShaderGroup.h"
#include "render/PShaderInstance.h"
#include "render/PShaderProgram.h"
#include "render/PSkinNode.h"
#include "render/PVisibleRenderNode.h"

#include <cstring>

namespace Ruviv {

namespace {

using Vectormath::Aos::Matrix4;

// Built-in modifier networks by slot.
constexpr uint32_t kTransform = 0;
constexpr uint32_t kTransformLight = 1;
constexpr uint32_t kSkinTransform = 3;
constexpr uint32_t kSkinTransformLight = 4;
// The Local slots are used with a shader made from the document's material; the four above go with
// the default shader that createSegmentNetwork makes when there is none.
constexpr uint32_t kSkinTransformLocal = 6;
constexpr uint32_t kSkinVertexTransformLocal = 7;
constexpr uint32_t kSkinTangentTransformLocal = 8;
// The tree code also has this 4 written out in its (m + 3) / 4 divisions, here in
// countMorphTreeModifiers and addMorphTree, so the three must change together.
constexpr uint32_t kMaxTreeInputs = 4;

const domAccessor* accessorOf(const domSource* source)
{
    return PColladaLoader1_4::getSourceAccessor(source);
}

// Null when the source has no accessor or when the accessor points at something other than a float
// array; callers take that as "no weights".
const domFloat_Array* weightArrayOf(const domSource* source)
{
    const domAccessor* accessor = accessorOf(source);
    return accessor != nullptr ? daeCast<domFloat_Array>(accessor->source.getTarget()) : nullptr;
}

bool hasStream(const PRenderDataSource& source, const PRenderType* type)
{
    // An index that is not below the stream count is how findStream reports that the type is
    // missing.
    return source.findStream(type, 0) < source.getStreamCount();
}

// Gives the set's positions, normals and tangents their skinnable types and moves them into the
// bind pose; streams already skinnable were moved by an earlier morph sharing the set.
void makeSkinnable(PSegmentSet& set, const Matrix4& matrix)
{
    // The type is changed before the points are moved, and the move is skipped if the change
    // fails. The new type is therefore the mark that a stream has been moved, which keeps a
    // geometry used by two morphs from getting the matrix twice.
    for (uint32_t s = 0; s < set.getSegmentCount(); ++s) {
        const PRenderDataSource* source = set.getRenderDataSource(s);
        for (uint32_t i = 0; source != nullptr && i < source->getStreamCount(); ++i) {
            PRenderStream* stream = source->getStream(i);
            const PRenderType* skinnable =
                stream != nullptr ? skinnableTypeOf(stream->getRenderType()) : nullptr;
            PDataBlock* block = stream != nullptr ? stream->getDataBlock() : nullptr;
            if (skinnable == nullptr || block == nullptr ||
                block->setStreamRenderType(static_cast<uint32_t>(stream->getSubStream()), skinnable) !=
                    PE_RESULT_NO_ERROR) {
                continue;
            }
            applyBindShapeMatrix(*stream, matrix);
        }
    }
}

// The "material" of the base primitive whose converted object is the data source; null for none.
const char* findPrimitiveMaterial(domMesh& mesh, const PRenderDataSource& source)
{
    // The conversion left each primitive's data source as its user object, so comparing that
    // pointer finds the primitive a segment came from, whichever of the seven kinds it is.
    struct Finder final : PSegmentVisitor
    {
        explicit Finder(const PRenderDataSource& source) : source(source) {}
        PResult match(daeElementPolygon& element)
        {
            if (element.getUserObject() == &source) {
                material = element.material.get();
                // Means "found" here, not a failure, which is why the result of the visit is
                // dropped below.
                return PE_RESULT_SET_ONCE;
            }
            return PE_RESULT_NO_ERROR;
        }
        PResult visitTristrips(domTristrips& e) override { return match(e); }
        PResult visitTrifans(domTrifans& e) override { return match(e); }
        PResult visitTriangles(domTriangles& e) override { return match(e); }
        PResult visitPolylist(domPolylist& e) override { return match(e); }
        PResult visitPolygons(domPolygons& e) override { return match(e); }
        PResult visitLinestrips(domLinestrips& e) override { return match(e); }
        PResult visitLines(domLines& e) override { return match(e); }

        const PRenderDataSource& source;
        const char* material = nullptr;
    };
    Finder finder(source);
    (void)visitMeshPrimitives(mesh, finder);
    return finder.material;
}

bool hasOutput(const PModifierNetwork& network, const PRenderType* type)
{
    for (uint32_t i = 0; i < network.getOutputCount(); ++i) {
        if (network.getOutput(i)->renderType == type) {
            return true;
        }
    }
    return false;
}

// A geometry may hold vertices alone and leave its primitives to another mesh of the same morph;
// this tells the two kinds apart for findTemplateMesh.
bool hasPrimitives(const domGeometry* geometry)
{
    if (geometry == nullptr || geometry->mesh == nullptr) {
        return false;
    }
    PSegmentCounter counter;
    (void)visitMeshPrimitives(*geometry->mesh, counter);
    return counter.segmentCount != 0;
}

// The record's weights at the time: the base's first, then one per weight value, sampled
// through the binding when animating. Normalised weights leave the base what the targets do not
// take; relative ones keep the base at 1. Nothing without the weight values; at most the record's
// value count of floats.
void readWeightsAt(const colladaAnimatedTarget& record, float* out,
                   const PDaeAnimationOverrideBinding* binding, int animating, float time, bool relative)
{
    const domFloat_Array* array = weightArrayOf(daeCast<domSource>(record.element));
    if (array == nullptr || record.valueCount == 0) {
        return;
    }
    // The record counts the base, the array does not: value i belongs to out[i + 1]. With
    // valueCount 3 and values 0.25 and 0.5 the result is 0.25, 0.25, 0.5 when normalised and 1,
    // 0.25, 0.5 when relative. A shorter array leaves the floats after its last value unwritten.
    const std::vector<float>& values = array->getValues();
    out[0] = 1.0f;
    for (uint32_t i = 0; i + 1 < record.valueCount && i < values.size(); ++i) {
        // The binding is asked by the index in the weight array, without the base; the stored
        // value goes along as an argument. The base's share is taken from the sampled weight, so a
        // normalised sum stays 1 at every time.
        const float w = binding != nullptr && animating == 1
                            ? evaluateBinding(binding, static_cast<int32_t>(i), values[i], time)
                            : values[i];
        out[i + 1] = w;
        if (!relative) {
            out[0] -= w;
        }
    }
}

// The record's reader is a plain function with no argument for the mode, hence one wrapper for
// each; build picks between them.
void readMorphWeights(const colladaAnimatedTarget& record, float* out,
                      const PDaeAnimationOverrideBinding* binding, int animating, float time)
{
    readWeightsAt(record, out, binding, animating, time, false);
}

void readRelativeMorphWeights(const colladaAnimatedTarget& record, float* out,
                              const PDaeAnimationOverrideBinding* binding, int animating, float time)
{
    readWeightsAt(record, out, binding, animating, time, true);
}

} // namespace

// Counts the modifiers of one tree that blends n inputs, level by level, up to 4 inputs to a
// modifier. For 17 inputs the levels have 5, 2 and 1 modifiers, 8 in all; for 2 to 4 inputs it is
// 1, and for 0 or 1 there is no tree. It must agree with addMorphTree, because
// createSegmentNetwork sizes the network and finds the tree roots by this number.
uint32_t countMorphTreeModifiers(uint32_t n)
{
    uint32_t k = 0;
    for (uint32_t m = n; m > 1;) {
        m = (m + 3) / 4;
        k += m;
    }
    return k;
}

// Looks for a modifier made for this very render type first and, only when the whole list has
// none, for one whose first input names no render type. Data type and number of inputs must match
// in both passes; only the first input is compared. Null when neither pass finds one.
const PModifier* findMorphModifier(const PRenderType* renderType, uint32_t dataTypeId, uint32_t inputs)
{
    for (int pass = 0; pass < 2; ++pass) {
        for (const PModifier* m = getFirstMorphModifier(); m != nullptr; m = getNextMorphModifier(m)) {
            const PModifierStreamDefinition* first = m->getInputCount() == inputs ? m->getInput(0) : nullptr;
            if (first != nullptr && first->dataTypeId == dataTypeId &&
                first->renderType == (pass == 0 ? renderType : nullptr)) {
                return m;
            }
        }
    }
    return nullptr;
}

// Appends one tree from entry next on and moves next past it. The first level's inputs are left
// unconnected, one for each of the n weights, and the root is the last entry added, next - 1 on
// return. With n below 2 nothing is added. On an error the entries already set stay, so the caller
// has to give the network up.
PResult addMorphTree(PModifierNetwork& network, const PRenderType* renderType, uint32_t dataTypeId,
                     uint32_t n, uint32_t& next)
{
    bool hasPrevious = false;
    uint32_t previousStart = 0;
    for (uint32_t m = n; m > 1;) {
        const uint32_t levelStart = next;
        uint32_t c = m;
        m = (m + 3) / 4;
        for (uint32_t i = 0; i < m; ++i) {
            uint32_t f = c < kMaxTreeInputs ? c : kMaxTreeInputs;
            c -= f;
            // No modifier is left with a single input: the last two share what is left.
            if (c == 1) {
                // With 5 inputs the first modifier would take 4 and leave 1, so it takes 3 and the
                // second takes 2. The number of modifiers on the level does not change, which
                // keeps countMorphTreeModifiers right.
                f -= 1;
                c = 2;
            }
            const PModifier* modifier = findMorphModifier(renderType, dataTypeId, f);
            if (modifier == nullptr) {
                return PE_RESULT_INSUFFICIENT_INFORMATION;
            }
            const PResult result = network.setModifier(next++, modifier);
            if (result != PE_RESULT_NO_ERROR) {
                return result;
            }
        }
        if (hasPrevious) {
            // Walks the outputs of the level below in order, each used once. For 17 inputs in an
            // empty network, entries 0 to 4 take 4, 4, 4, 3 and 2 inputs, entry 5 reads entries 0
            // to 2, entry 6 reads 3 and 4, and the root 7 reads 5 and 6.
            uint32_t p = previousStart;
            for (uint32_t modifier = levelStart; modifier < next; ++modifier) {
                const uint32_t inputs = network.getEntry(modifier)->modifier->getInputCount();
                for (uint32_t input = 0; input < inputs; ++input) {
                    const PResult result = network.connectInput(modifier, input, p++, 0);
                    if (result != PE_RESULT_NO_ERROR) {
                        return result;
                    }
                }
            }
        }
        hasPrevious = true;
        previousStart = levelStart;
    }
    return PE_RESULT_NO_ERROR;
}

// A morph without a method, or with any other text, counts as normalised; the comparison is exact,
// case included.
bool PMorphBuilder::isRelative() const
{
    return morph.method.present && std::strcmp(morph.method.get(), "RELATIVE") == 0;
}

// The weights at rest, for the weights object that build fills; readWeightsAt gives the same
// values for a time of an animation, and the two must keep the same rule for the base. Without a
// weight array all are 0, the base's too.
void PMorphBuilder::readWeights(std::vector<float>& weights) const
{
    const uint32_t n = getTargetCount();
    weights.assign(n, 0.0f);
    const domFloat_Array* array = weightArrayOf(weightSource);
    if (n == 0 || array == nullptr) {
        return;
    }
    // The targets were checked to have a weight each.
    const std::vector<float>& values = array->getValues();
    weights[0] = 1.0f;
    for (uint32_t i = 1; i < n; ++i) {
        weights[i] = values[i - 1];
        if (!isRelative()) {
            weights[0] -= values[i - 1];
        }
    }
}

// Fills targetGeometries, weightSource and targetSegmentSets. A morph lacking the target or the
// weight input is no error: the lists stay as they were and build makes no instances from empty
// ones. When a target cannot be resolved, or the sets do not match, the lists are emptied again
// before the error is returned.
PResult PMorphBuilder::readTargets(PColladaLoader1_4& loader)
{
    const domAccessor* targetAccessor = nullptr;
    const domAccessor* weightAccessor = nullptr;
    for (uint32_t i = 0; morph.targets != nullptr && i < morph.targets->input.getCount(); ++i) {
        const domInput* input = morph.targets->input.get(i);
        auto* source = input != nullptr && input->semantic.present
                           ? daeCast<domSource>(input->source.getTarget())
                           : nullptr;
        if (source == nullptr) {
            continue;
        }
        // Matched as part of the text, so that "MORPH_TARGET" is found as well as "TARGET". If
        // several inputs match, the last one counts.
        if (std::strstr(input->semantic.get(), "TARGET") != nullptr) {
            targetAccessor = accessorOf(source);
        } else if (std::strstr(input->semantic.get(), "WEIGHT") != nullptr) {
            weightSource = source;
            weightAccessor = accessorOf(source);
        }
    }
    if (targetAccessor != nullptr && weightAccessor != nullptr) {
        const daeElement* namesElement = targetAccessor->source.getTarget();
        const daeNameArray* names = daeCast<domName_Array>(namesElement);
        // Targets may be listed as names or as ID references; both kinds of array are read through
        // their common base.
        if (names == nullptr) {
            names = daeCast<domIDREF_Array>(namesElement);
        }
        const auto* weights = daeCast<domFloat_Array>(weightAccessor->source.getTarget());
        // Both declared counts must agree, and the values actually parsed must cover them, since
        // readWeights later indexes the array by target with no check of its own. The test for a
        // negative count comes before the cast to unsigned, which would make it huge.
        if (names == nullptr || weights == nullptr || weights->count.value != names->count.value ||
            names->count.value < 0 ||
            weights->getValues().size() < static_cast<uint64_t>(names->count.value)) {
            colladaPrintf("PCollada Import: morph targets need names and as many weights\n");
            return PE_RESULT_CORRUPT_DATA;
        }
        auto* base = daeCast<domGeometry>(morph.sourceLink.getTarget());
        if (base == nullptr) {
            colladaPrintf("PCollada Import: the morph's source \"%s\" is no geometry\n",
                          morph.sourceLink.getText());
            return PE_RESULT_CORRUPT_DATA;
        }
        // The base has to go in before the targets: its place at index 0 is what weights[0],
        // targetsMatchBase and the source of the indices rely on.
        targetGeometries.push_back(base);
        for (int32_t i = 0; i < names->count.value; ++i) {
            const char* name = names->getNameAt(static_cast<uint32_t>(i)) != nullptr
                                   ? names->getNameAt(static_cast<uint32_t>(i))
                                   : "";
            auto* target = daeCast<domGeometry>(loader.findElement(name));
            if (target == nullptr) {
                colladaPrintf("PCollada Import: morph target \"%s\" is no geometry\n", name);
                targetGeometries.clear();
                return PE_RESULT_CORRUPT_DATA;
            }
            targetGeometries.push_back(target);
        }
    }
    domMesh* templateMesh = findTemplateMesh();
    // The sets are kept at the index of their geometry, null ones included, so that the base stays
    // at 0; the code that reads them has to skip the nulls.
    for (uint32_t i = 0; i < targetGeometries.size(); ++i) {
        PSegmentSet* set = loader.getUnindexedSegmentSet(*targetGeometries[i], nullptr, templateMesh);
        targetSegmentSets.push_back(set);
    }
    // Checked before any stream is given its skinnable type, so that sets refused here are left as
    // they were loaded.
    if (!targetsMatchBase()) {
        colladaPrintf("PCollada Import: morph targets do not match the segments of their base\n");
        targetGeometries.clear();
        targetSegmentSets.clear();
        return PE_RESULT_CORRUPT_DATA;
    }
    for (uint32_t i = 0; skinnedSegmentSet != nullptr && i < targetSegmentSets.size(); ++i) {
        if (targetSegmentSets[i] == nullptr) {
            continue;
        }
        // A relative target is an offset, so it turns and scales with the bind pose but never moves.
        Matrix4 matrix = bindShapeMatrix;
        // With a bind pose that moves by (0, 10, 0), the base point (1, 0, 0) becomes (1, 10, 0),
        // while the offset (0, 2, 0) of a relative target must stay (0, 2, 0); moved as well, it
        // would add the 10 again for each target, scaled by its weight.
        if (i != 0 && isRelative()) {
            matrix.setTranslation(Vectormath::Aos::Vector3(0.0f));
        }
        makeSkinnable(*targetSegmentSets[i], matrix);
    }
    return PE_RESULT_NO_ERROR;
}

// The instance pairs segment s of every set, and the modifiers blend their streams element by
// element, so the number of segments and the element count of each segment's first stream must be
// equal. Sets that are null are passed over; without a base there is nothing to compare and the
// answer is true.
bool PMorphBuilder::targetsMatchBase() const
{
    const PSegmentSet* base = targetSegmentSets.empty() ? nullptr : targetSegmentSets[0];
    for (uint32_t i = 1; base != nullptr && i < targetSegmentSets.size(); ++i) {
        const PSegmentSet* target = targetSegmentSets[i];
        if (target == nullptr) {
            continue;
        }
        if (target->getSegmentCount() != base->getSegmentCount()) {
            return false;
        }
        for (uint32_t s = 0; s < base->getSegmentCount(); ++s) {
            const PRenderStream* a = PRenderDataSource::getFirstStream(base->getRenderDataSource(s));
            const PRenderStream* b = PRenderDataSource::getFirstStream(target->getRenderDataSource(s));
            if ((a != nullptr) != (b != nullptr) ||
                (a != nullptr && a->getElementCount() != b->getElementCount())) {
                return false;
            }
        }
    }
    return true;
}

// Null when every geometry has primitives of its own, and also when none has. Otherwise the first
// mesh that has them, which is the base's whenever the base has any, as it is first in the list.
domMesh* PMorphBuilder::findTemplateMesh() const
{
    domMesh* first = nullptr;
    bool all = true;
    for (const domGeometry* geometry : targetGeometries) {
        if (hasPrimitives(geometry)) {
            first = first != nullptr ? first : geometry->mesh;
        } else {
            all = false;
        }
    }
    return all ? nullptr : first;
}

// Asks for the type in all segments of all sets, the base's included, not just in the segment
// being built. A tree has an input for each weight, so one target without the stream rules the
// whole tree out.
bool PMorphBuilder::allTargetsHaveStream(const PRenderType* type) const
{
    for (const PSegmentSet* set : targetSegmentSets) {
        for (uint32_t s = 0; set != nullptr && s < set->getSegmentCount(); ++s) {
            const PRenderDataSource* source = set->getRenderDataSource(s);
            if (source != nullptr && !hasStream(*source, type)) {
                return false;
            }
        }
    }
    return true;
}

// Finds the material symbol of the base primitive behind the segment, then the binding with that
// symbol, and makes a shader instance of the effect it leads to. Null when any step finds nothing;
// createSegmentNetwork then supplies a default shader.
PShaderInstance* PMorphBuilder::createSegmentShaderInstance(const domBindMaterial* bindMaterial,
                                                            const PRenderDataSource& source,
                                                            PColladaLoader1_4& loader,
                                                            PVisibleRenderNode* renderNode) const
{
    if (bindMaterial == nullptr || bindMaterial->techniqueCommon == nullptr || targetGeometries.empty()) {
        return nullptr;
    }
    const char* material = findPrimitiveMaterial(*targetGeometries[0]->mesh, source);
    if (material == nullptr) {
        return nullptr;
    }
    const daeElementList<domMaterialInstance>& bindings = bindMaterial->techniqueCommon->instanceMaterial;
    for (uint32_t i = 0; i < bindings.getCount(); ++i) {
        const domMaterialInstance* binding = bindings.get(i);
        if (binding == nullptr || !binding->symbol.present ||
            std::strcmp(binding->symbol.get(), material) != 0) {
            continue;
        }
        const auto* target = daeCast<domMaterial>(binding->target.getTarget());
        domEffectInstance* effectInstance = target != nullptr ? target->instanceEffect : nullptr;
        auto* effect =
            effectInstance != nullptr ? daeCast<domEffect>(effectInstance->url.getTarget()) : nullptr;
        // A binding whose material or effect does not resolve is passed over, so a later one with
        // the same symbol can still serve.
        if (effect == nullptr) {
            continue;
        }
        PSegmentInstancer instancer(renderNode, effect, binding->symbol.get(), &effectInstance->setparam,
                                    &binding->bind, loader);
        return instancer.createShaderInstance(loader.getDatabase());
    }
    return nullptr;
}

// Builds the network of one segment: a tree for each stream the shader takes straight from the
// morph, then a tree for each input of a built-in network, then the built-in network itself, fed
// by those trees. When shader comes in null, a default one is made and handed back through the
// reference. Null on failure.
PModifierNetwork* PMorphBuilder::createSegmentNetwork(PDatabase* database, const PRenderDataSource& source,
                                                      PShaderInstance*& shader) const
{
    const auto n = getTargetCount();
    const uint32_t k = countMorphTreeModifiers(n);
    const bool skinned = skinnedSegmentSet != nullptr;
    // Unskinned targets keep plain normals; the lit network is chosen by the normals they hold, or
    // a morph without material would ask the default lit shader for a colour nothing computes.
    const bool skinnableNormal =
        hasStream(source, skinned ? &PRenderType::skinnableNormal : &PRenderType::normal);
    // Stays null for an unskinned segment that has a material: the blended streams then go to its
    // shader directly, with no built-in network behind them.
    PModifierNetwork* base = nullptr;
    if (shader == nullptr) {
        base = getBuiltInModifierNetwork(skinned ? (skinnableNormal ? kSkinTransformLight : kSkinTransform)
                                                 : (skinnableNormal ? kTransformLight : kTransform));
        shader = createDefaultShaderInstance(1, database, PUniqueName(database, "sampleMaterial").c_str(),
                                             nullptr);
        if (shader == nullptr) {
            return nullptr;
        }
    } else if (skinned) {
        const bool tangent = hasStream(source, &PRenderType::skinnableTangent);
        base = getBuiltInModifierNetwork(skinnableNormal
                                             ? (tangent ? kSkinTangentTransformLocal : kSkinTransformLocal)
                                             : kSkinVertexTransformLocal);
    }
    const PShaderGroup* group = shader->getShaderGroup();
    // An upper bound, as if no stream were skipped: with 5 weights (k = 3), 3 shader inputs and a
    // built-in network of 2 inputs and 1 modifier, it is 9 + 6 + 1 = 16. It is summed in 64 bits
    // so that the test against UINT32_MAX below sees the true number.
    uint64_t capacity = group != nullptr ? uint64_t{group->getStreamInputCount()} * k : 0;
    if (base != nullptr) {
        capacity += uint64_t{base->getNetworkInputCount()} * k + base->getModifierCount();
    }
    PModifierNetwork* network = nullptr;
    (void)database->createObject(PUniqueName(database, "morphModifierNetwork").c_str(), network);
    if (network == nullptr || capacity > UINT32_MAX ||
        network->setModifierCount(static_cast<uint32_t>(capacity)) != PE_RESULT_NO_ERROR) {
        return nullptr;
    }
    uint32_t next = 0;
    for (uint32_t i = 0; group != nullptr && i < group->getStreamInputCount(); ++i) {
        const PRenderType* type = group->getStreamInput(i)->renderType;
        // A type that the built-in network puts out is computed there from the blended inputs and
        // needs no tree of its own.
        if ((base != nullptr && hasOutput(*base, type)) || !allTargetsHaveStream(type)) {
            continue;
        }
        const PRenderStream* stream = source.getStream(source.findStream(type, 0));
        if (stream == nullptr || stream->getDataType() == nullptr ||
            addMorphTree(*network, type, stream->getDataType()->id, n, next) != PE_RESULT_NO_ERROR) {
            return nullptr;
        }
    }
    if (base != nullptr) {
        // The root of the first tree about to be added. With next at 6 and k = 3, that tree fills
        // entries 6 to 8 and last is 8; the root of the tree after it is 11.
        uint32_t last = next + k - 1;
        for (uint32_t i = 0; i < base->getNetworkInputCount(); ++i) {
            const PModifierNetworkStream* input = base->getNetworkInput(i);
            const PModifier* owner = base->getEntry(input->modifier)->modifier;
            if (allTargetsHaveStream(input->renderType) &&
                addMorphTree(*network, input->renderType, owner->getInput(input->index)->dataTypeId, n,
                             next) != PE_RESULT_NO_ERROR) {
                return nullptr;
            }
        }
        // The built-in modifiers are copied in their order behind the trees, so modifier m becomes
        // offset + m and connections among them only need the offset added.
        const uint32_t offset = next;
        for (uint32_t m = 0; m < base->getModifierCount(); ++m) {
            const PModifierNetworkEntry* entry = base->getEntry(m);
            if (entry->modifier == nullptr ||
                network->setModifier(next, entry->modifier) != PE_RESULT_NO_ERROR) {
                return nullptr;
            }
            for (uint32_t j = 0; j < entry->modifier->getInputCount(); ++j) {
                const PModifierConnection& connection = entry->connections[j];
                // An input that came from outside the built-in network now reads the root of its
                // tree. The roots are handed out in the order of this walk, so the network inputs
                // above must be listed by modifier and then by input, and both loops must skip the
                // same types. An input without a tree stays open and does not advance last.
                if (connection.sourceModifier != PModifierConnection::kNetworkInput) {
                    (void)network->connectInput(next, j, connection.sourceModifier + offset,
                                                connection.sourceOutput);
                } else if (allTargetsHaveStream(entry->modifier->getInput(j)->renderType)) {
                    (void)network->connectInput(next, j, last, 0);
                    last += k;
                }
            }
            ++next;
        }
    }
    (void)network->prepare();
    return network;
}

// Makes the instance that draws one segment with its shader and network, and grows the builder's
// bounds by the positions of the base and the targets. A segment whose instance cannot be made or
// added is left out without an error, so the others still get theirs; a failure to set the shader
// is the one result passed on.
PResult PMorphBuilder::createSegmentInstance(uint32_t segment, PVisibleRenderNode* renderNode,
                                             PShaderInstance* shader, PModifierNetwork* network,
                                             PMorphModifierWeightsUserDataObject* weights)
{
    PDatabase* database = renderNode->getDatabase();
    PObject* object = nullptr;
    const PUniqueName name(database, "%s_MorphSegment%u", renderNode->getName(), segment);
    if (name.c_str() == nullptr ||
        database->instantiateObject(&PModifierNetworkInstance::classDescriptor, name.c_str(), object) !=
            PE_RESULT_NO_ERROR ||
        object == nullptr) {
        return PE_RESULT_NO_ERROR;
    }
    auto* instance = static_cast<PModifierNetworkInstance*>(object);
    if (database->addObject(instance) != PE_RESULT_NO_ERROR ||
        renderNode->addRenderInstance(instance) != PE_RESULT_NO_ERROR) {
        return PE_RESULT_NO_ERROR;
    }
    PLinkHandler& handler = getDefaultLinkHandler();
    // The sources go in by weight, base first, because the indices are taken from source 0 further
    // down.
    for (PSegmentSet* set : targetSegmentSets) {
        PRenderDataSource* source = set != nullptr ? set->getRenderDataSource(segment) : nullptr;
        if (source == nullptr || instance->addSource(source, handler) != PE_RESULT_NO_ERROR) {
            continue;
        }
        // readTargets gave the positions of a skinned morph their skinnable type, so they would
        // not be found under the plain one.
        const PRenderType* positions =
            skinnedSegmentSet != nullptr ? &PRenderType::skinnableVertex : &PRenderType::vertex;
        if (PColladaLoader::growBoundsFromDataSource(positions, source, boundsMinimum, boundsMaximum) ==
            PE_RESULT_NO_ERROR) {
            boundsValid = true;
        }
    }
    // Added after the targets, so that it does not shift the base from source 0 or come between
    // the targets.
    if (PRenderDataSource* skin =
            skinnedSegmentSet != nullptr ? skinnedSegmentSet->getRenderDataSource(segment) : nullptr) {
        (void)instance->addSource(skin, handler);
    }
    (void)instance->setIndices(instance->getSource(0), handler);
    (void)instance->setNetwork(network, true);
    const PResult result = instance->setShaderInstance(shader, true);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    if (weights != nullptr) {
        (void)instance->addUserData(weights);
    }
    return PE_RESULT_NO_ERROR;
}

// Does the part that concerns the whole node, the weights object and its animation record, before
// the loop over the segments, since each instance is given that object. Without a base or a render
// node no instances are made and the result is still success.
PResult PMorphBuilder::build(const domBindMaterial* bindMaterial, PVisibleRenderNode* renderNode,
                             PColladaLoader1_4& loader)
{
    PSegmentSet* base = targetSegmentSets.empty() ? nullptr : targetSegmentSets[0];
    if (base != nullptr && renderNode != nullptr) {
        PDatabase* database = loader.getDatabase();
        const uint32_t n = getTargetCount();
        PMorphModifierWeightsUserDataObject* weights = nullptr;
        (void)database->createObject(PUniqueName(database, "%s_Weights", renderNode->getName()).c_str(),
                                     weights);
        if (weights == nullptr || weights->setWeightCount(n) != PE_RESULT_NO_ERROR) {
            return PE_RESULT_OUT_OF_MEMORY;
        }
        std::vector<float> values;
        readWeights(values);
        for (uint32_t k = 0; k < n; ++k) {
            (void)weights->setWeight(k, values[k]);
        }
        // Lets animation of the document's weight array reach the weights object: the element is
        // what gets animated, the database id and "#" with the object's name say where the result
        // goes, and valueCount includes the base, as the reader expects.
        colladaAnimatedTarget record;
        record.element = weightSource;
        record.databaseId = database->getId();
        record.targetName = std::string("#") + weights->getName();
        record.targetType = PAnimationChannelType::find("MorphTargetWeight1");
        record.valueCount = n;
        record.reader = isRelative() ? readRelativeMorphWeights : readMorphWeights;
        loader.appendAnimatedTarget(std::move(record));
        for (uint32_t i = 0; i < base->getSegmentCount(); ++i) {
            const PRenderDataSource* source = base->getRenderDataSource(i);
            if (source == nullptr) {
                continue;
            }
            // The order matters: createSegmentNetwork reads the shader's inputs to decide which
            // streams to blend, and replaces a null shader by the default one.
            PShaderInstance* shader = createSegmentShaderInstance(bindMaterial, *source, loader, renderNode);
            PModifierNetwork* network = createSegmentNetwork(database, *source, shader);
            if (network != nullptr && shader != nullptr) {
                const PResult result = createSegmentInstance(i, renderNode, shader, network, weights);
                if (result != PE_RESULT_NO_ERROR) {
                    return result;
                }
            }
        }
    }
    auto* skinNode = linkCast<PSkinNode>(renderNode);
    // With a skeleton the bounds are worked out through it, with the points of the morph targets
    // added, because the box gathered from the sources knows only the bind pose. In the other case
    // the node keeps its bounds unless at least one source gave positions.
    if (skinnedSegmentSet != nullptr && skinNode != nullptr && skinNode->getSkeleton() != nullptr) {
        PBoundsManager bounds(skinNode->getSkeleton(), skinNode, skinnedSegmentSet);
        for (const PSegmentSet* set : targetSegmentSets) {
            if (set != nullptr) {
                bounds.addMorphTargetPoints(*set);
            }
        }
    } else if (boundsValid && renderNode != nullptr) {
        renderNode->setBounds(boundsMinimum, boundsMaximum);
    }
    return PE_RESULT_NO_ERROR;
}

// The entry for a morph that is not skinned: the null segment set makes the builder choose the
// unskinned types and networks throughout, and the identity matrix is then never applied. An
// instance that does not lead to a controller with a morph is refused before anything is created.
PResult processMorphControllerInstance(PColladaLoader1_4& loader, PVisibleRenderNode* renderNode,
                                       domControllerInstance& instance)
{
    auto* controller = daeCast<domController>(instance.url.getTarget());
    if (controller == nullptr || controller->morph == nullptr) {
        return PE_RESULT_INSUFFICIENT_INFORMATION;
    }
    PMorphBuilder builder(*controller->morph, Matrix4::identity(), nullptr);
    const PResult result = builder.readTargets(loader);
    return result != PE_RESULT_NO_ERROR ? result : builder.build(instance.bindMaterial, renderNode, loader);
}

} // namespace Ruviv
