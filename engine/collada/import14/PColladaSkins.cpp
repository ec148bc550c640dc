/*
 * Builds the vertex data for skinned drawing and keeps the joints' bounds. For each primitive
 * PSegmentSkinner finds which skin entry every output vertex follows, copies the base streams into
 * the bind pose when the skin is rigid, and appends four weights and four joint indices per
 * vertex. PBoundsManager gathers the points in each joint's space, drops joints that received
 * none, and writes the boxes to the joints when it is destroyed. The steps share the segment set,
 * the joint numbering and the influence counts, so joints may be removed only after all points
 * have been added.
 */
#include "collada/import14/PColladaSkins.h"

#include "collada/import14/PPolygonVisitors.h"
#include "core/PDataType.h"
#include "core/PDatabase.h"
#include "core/PLinkHandler.h"
#include "core/PUniqueName.h"
#include "render/PDataBlock.h"
#include "render/PRenderDataSource.h"
#include "render/PRenderIndexSource.h"
#include "render/PRenderStream.h"
#include "render/PRenderType.h"
#include "render/PSegmentSet.h"
#include "render/PSkinNode.h"
#include "scene/PJointNode.h"
#include "scene/PSkeleton.h"

#include <algorithm>
#include <cstring>

namespace Ruviv {

namespace {

using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Point3;
using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;

// Transformed directions shorter than this are left unnormalized, which avoids dividing by a
// length near zero.
constexpr float kNormalEpsilon = 1.1920928955078125e-07f;
// Tied to the Float4 weight and Uchar4 index streams that writeInfluences creates; the three have
// to change together.
constexpr uint32_t kInfluencesPerVertex = 4;

// The skinnable type of a position, normal or tangent stream; any other keeps its own.
const PRenderType* skinnableType(const PRenderType* type)
{
    const PRenderType* skinnable = skinnableTypeOf(type);
    return skinnable != nullptr ? skinnable : type;
}

// The float triples of a stream: its first three components when its data type is of floats
// with at least three of them.
bool hasFloatTriples(const PRenderStream& stream)
{
    const PDataType* type = stream.getDataType();
    return type != nullptr && type->getBaseType() == kDataTypeFloat &&
           type->getComponentSize() == sizeof(float) && type->getComponentCount() >= 3;
}

// Distance in bytes between elements, or 0 when the stream has no block or no definition there.
// Most callers compare it with the size they need, which rejects the 0 as well.
uint32_t streamStride(const PRenderStream& stream)
{
    const PDataBlock* block = stream.getDataBlock();
    const PDataBlockStream* definition =
        block != nullptr ? block->getStream(static_cast<uint32_t>(stream.getSubStream())) : nullptr;
    return definition != nullptr ? definition->stride : 0;
}

// Null when the source has no such stream, which findStream signals with an index outside the
// stream count.
PRenderStream* findStreamOfType(const PRenderDataSource& source, const PRenderType* type)
{
    const uint32_t index = source.findStream(type, 0);
    return index < source.getStreamCount() ? source.getStream(index) : nullptr;
}

} // namespace

// Picks up to four of the largest positive weights and scales them to sum to 1. Weights 0.5, 0.1,
// 0.2, 0.1, 0.3 give 0.5, 0.3, 0.2 and the first 0.1; their sum is 1.1, so they become about
// 0.455, 0.273, 0.182 and 0.091. An entry outside the table leaves the result with nothing chosen.
void chooseSkinInfluences(const PSkinInfluences& influences, uint32_t entry, PSkinVertexInfluence& result)
{
    result = PSkinVertexInfluence{};
    if (entry >= influences.entryCount) {
        return;
    }
    const uint32_t count = influences.counts[entry];
    // The start counts single numbers, not pairs. Each pair holds the joint first and then an
    // index into the weights, which must lie within that array.
    const uint32_t* pairs = influences.pairs + influences.starts[entry];
    uint32_t taken[kInfluencesPerVertex] = {};
    float sum = 0.0f;
    for (uint32_t pass = 0; pass < kInfluencesPerVertex; ++pass) {
        // The value count means that nothing was found, since m never reaches it.
        uint32_t best = count;
        float bestWeight = 0.0f;
        for (uint32_t m = 0; m < count; ++m) {
            const float weight = influences.weights[pairs[2 * m + 1]];
            // The strict comparison skips zero and negative weights and lets the earlier of two
            // equal weights win.
            if (weight > bestWeight && std::find(taken, taken + result.chosen, m) == taken + result.chosen) {
                best = m;
                bestWeight = weight;
            }
        }
        if (best == count) {
            break;
        }
        taken[result.chosen] = best;
        result.weights[result.chosen] = bestWeight;
        result.joints[result.chosen] = pairs[2 * best];
        sum += bestWeight;
        ++result.chosen;
    }
    // With nothing chosen the sum is 0, so the division is avoided.
    const float scale = result.chosen != 0 ? 1.0f / sum : 0.0f;
    for (uint32_t r = 0; r < result.chosen; ++r) {
        result.weights[r] *= scale;
    }
}

// Works in place and only on streams that already have a skinnable type, so the type has to be set
// before the call. Any components after the third stay as they are.
void applyBindShapeMatrix(PRenderStream& stream, const Matrix4& matrix)
{
    const PRenderType* type = stream.getRenderType();
    const bool point = type == &PRenderType::skinnableVertex;
    const bool direction = type == &PRenderType::skinnableNormal || type == &PRenderType::skinnableTangent;
    const uint32_t stride = streamStride(stream);
    uint8_t* data = stream.getData();
    if ((!point && !direction) || !hasFloatTriples(stream) || data == nullptr || stride < 3 * sizeof(float)) {
        return;
    }
    for (uint32_t e = 0; e < stream.getElementCount(); ++e) {
        float value[3];
        std::memcpy(value, data + uint64_t{e} * stride, sizeof(value));
        // With w = 1 a point takes the translation, with w = 0 a direction does not. Under a pure
        // shift by (5, 0, 0) the point (1, 2, 3) becomes (6, 2, 3), while the normal (0, 0, 1) is
        // unchanged.
        Vector3 moved = (matrix * Vector4(value[0], value[1], value[2], point ? 1.0f : 0.0f)).getXYZ();
        if (direction) {
            const float size = Vectormath::Aos::length(moved);
            if (size >= kNormalEpsilon) {
                moved = moved / size;
            }
        }
        const float out[3] = {moved.getX(), moved.getY(), moved.getZ()};
        std::memcpy(data + uint64_t{e} * stride, out, sizeof(out));
    }
}

// jointCount has to be declared before jointBoxes in the class, because members are initialized in
// declaration order and the boxes are sized by it. Without a skeleton both are empty and addPoint
// ignores every point.
PBoundsManager::PBoundsManager(PSkeleton* skeleton, PSkinNode* skinNode, PSegmentSet* segmentSet)
    : skeleton(skeleton), skinNode(skinNode), segmentSet(segmentSet),
      jointCount(skeleton != nullptr ? skeleton->getMatrixCount() : 0), jointBoxes(jointCount)
{
}

// The gathered boxes reach the joints only here, so joint bounds are incomplete while the manager
// lives. They are merged with the bounds a joint already has, which lets several skins extend the
// same joint.
PBoundsManager::~PBoundsManager()
{
    const uint32_t joints = std::min<uint32_t>(skinNode != nullptr ? skinNode->getJointCount() : 0,
                                               static_cast<uint32_t>(jointBoxes.size()));
    for (uint32_t i = 0; i < joints; ++i) {
        PJointNode* joint = skinNode->getJoint(i);
        const JointBox& box = jointBoxes[i];
        // A box without points still holds its starting values, which must not be merged into the
        // joint.
        if (joint == nullptr || box.influenceCount == 0) {
            continue;
        }
        joint->setBounds(minPerElem(joint->getBoundsMinimum(), Point3(box.minimum)),
                         maxPerElem(joint->getBoundsMaximum(), Point3(box.maximum)));
    }
}

// Takes a point in the bind pose and grows the joint's box in the joint's own space. The count it
// raises is also what removeUnusedJoints takes as proof that the joint is used.
void PBoundsManager::addPoint(uint32_t joint, const Vector3& point)
{
    const Matrix4* inverseBind = joint < jointCount ? skeleton->getInverseBindMatrix(joint) : nullptr;
    if (inverseBind == nullptr) {
        return;
    }
    JointBox& box = jointBoxes[joint];
    ++box.influenceCount;
    const Vector3 q = (*inverseBind * Vector4(point, 1.0f)).getXYZ();
    box.minimum = minPerElem(box.minimum, q);
    box.maximum = maxPerElem(box.maximum, q);
}

// Closes the gaps left by joints without points and renumbers the rest in order. With counts 3, 0,
// 5, 0 the joints 0 and 2 become 0 and 1, and an index byte of 2 is rewritten to 1. For a skin
// that is not rigid, addMorphTargetPoints must run first, since writeInfluences adds no points
// then and every joint would look unused.
PResult PBoundsManager::removeUnusedJoints()
{
    if (skeleton == nullptr || skinNode == nullptr) {
        return PE_RESULT_NO_ERROR;
    }
    const uint32_t total = std::max(skinNode->getJointCount(), jointCount);
    struct Record
    {
        Matrix4 inverseBind = Matrix4::identity();
        int32_t newNumber = -1;
        PJointNode* joint = nullptr;
    };
    // Joints and matrices are saved before the arrays shrink, because a kept joint may sit past
    // the new count.
    std::vector<Record> records(total);
    uint32_t used = 0;
    for (uint32_t i = 0; i < total; ++i) {
        if (const Matrix4* matrix = skeleton->getInverseBindMatrix(i)) {
            records[i].inverseBind = *matrix;
        }
        records[i].joint = skinNode->getJoint(i);
        if (i < jointBoxes.size() && jointBoxes[i].influenceCount > 0) {
            records[i].newNumber = static_cast<int32_t>(used++);
        }
    }
    // When every joint is used the numbers do not change, so the index bytes can stay as they are.
    if (used == total) {
        return PE_RESULT_NO_ERROR;
    }
    PResult result = skinNode->setJointCount(used);
    if (result == PE_RESULT_NO_ERROR) {
        result = skeleton->setMatrixCount(used);
    }
    for (uint32_t i = 0; i < total && result == PE_RESULT_NO_ERROR; ++i) {
        if (records[i].newNumber < 0) {
            continue;
        }
        const auto to = static_cast<uint32_t>(records[i].newNumber);
        result = skinNode->setJoint(to, records[i].joint, getDefaultLinkHandler());
        if (result == PE_RESULT_NO_ERROR) {
            result = skeleton->setInverseBindMatrix(to, records[i].inverseBind);
        }
        // The new number is never above the old one, so moving upward through the array overwrites
        // no box that is still to be read.
        jointBoxes[to] = jointBoxes[i];
    }
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    // The boxes now follow the new numbering, which the destructor relies on when it pairs them
    // with the skin node's joints by index.
    jointBoxes.resize(used);
    jointCount = used;
    // A "SkinIndices" byte came from the file and may name no joint at all; such bytes become 0.
    for (uint32_t s = 0; segmentSet != nullptr && s < segmentSet->getSegmentCount(); ++s) {
        const PRenderDataSource* source = segmentSet->getRenderDataSource(s);
        PRenderStream* indices =
            source != nullptr ? findStreamOfType(*source, &PRenderType::skinIndices) : nullptr;
        uint8_t* data = indices != nullptr ? indices->getData() : nullptr;
        for (uint64_t b = 0;
             data != nullptr && b < uint64_t{indices->getElementCount()} * kInfluencesPerVertex; ++b) {
            const int32_t renumbered = data[b] < total ? records[data[b]].newNumber : -1;
            data[b] = renumbered >= 0 && (renumbered & 0xFF) < 255 ? static_cast<uint8_t>(renumbered) : 0;
        }
    }
    return PE_RESULT_NO_ERROR;
}

// Extends the joint boxes by the positions of one morph target, so that the bounds cover its shape
// too. Segment i and element e must mean the same corner in the target and in the skinned set, and
// the skinned set's index streams must already be written.
void PBoundsManager::addMorphTargetPoints(const PSegmentSet& target)
{
    for (uint32_t i = 0; segmentSet != nullptr && i < target.getSegmentCount(); ++i) {
        const PRenderDataSource* morphed = target.getRenderDataSource(i);
        const PRenderDataSource* skinned = segmentSet->getRenderDataSource(i);
        const PRenderStream* indexStream =
            skinned != nullptr ? findStreamOfType(*skinned, &PRenderType::skinIndices) : nullptr;
        const uint8_t* joints = indexStream != nullptr ? indexStream->getData() : nullptr;
        if (morphed == nullptr || joints == nullptr) {
            continue;
        }
        for (uint32_t s = 0; s < morphed->getStreamCount(); ++s) {
            const PRenderStream* stream = morphed->getStream(s);
            const uint32_t stride = stream != nullptr ? streamStride(*stream) : 0;
            const uint8_t* data = stream != nullptr ? stream->getData() : nullptr;
            // Only positions that were given the skinnable type count; a target stream left with
            // the plain vertex type adds nothing.
            if (data == nullptr || stream->getRenderType() != &PRenderType::skinnableVertex ||
                !hasFloatTriples(*stream) || stride < 3 * sizeof(float) || stride % sizeof(float) != 0) {
                continue;
            }
            // Stops at the shorter stream, so neither is read past its end when the counts differ.
            const uint32_t elements = std::min(stream->getElementCount(), indexStream->getElementCount());
            for (uint32_t e = 0; e < elements; ++e) {
                float p[3];
                std::memcpy(p, data + uint64_t{e} * stride, sizeof(p));
                for (uint32_t r = 0; r < kInfluencesPerVertex; ++r) {
                    addPoint(joints[uint64_t{e} * kInfluencesPerVertex + r], Vector3(p[0], p[1], p[2]));
                }
            }
        }
    }
}

// Fills entries so that entries[k] is the skin entry that output vertex k follows. Its size
// becomes the vertex count of the weight and index streams.
template <typename T>
PResult PSegmentSkinner::buildVertexEntries(T& element, const PRenderDataSource& base,
                                            std::vector<uint32_t>& entries)
{
    if (rigid) {
        // The table maps each distinct engine vertex back to its source vertex. With a table of 4,
        // 9, 4, vertices 0 and 2 share the influences of entry 4. Without a table the numbering is
        // unchanged.
        if (element.remapTable != nullptr) {
            entries.assign(element.remapTable, element.remapTable + element.distinctVertexCount);
        } else {
            const PRenderStream* first = PRenderDataSource::getFirstStream(&base);
            entries.resize(first != nullptr ? first->getElementCount() : 0);
            for (uint32_t k = 0; k < entries.size(); ++k) {
                entries[k] = k;
            }
        }
        return PE_RESULT_NO_ERROR;
    }
    // The morph draws every corner in order, so the weights follow the corners' VERTEX column.
    PPrimitiveInputLayout layout;
    PResult result = getPrimitiveInputLayout(element.input, layout);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    // Offsets start at 0, so one corner takes the largest offset plus one numbers.
    const uint32_t stride = layout.largestOffset + 1;
    // The first walk only counts the corners, so the buffer can be sized before the second walk
    // fills it.
    PPolygonIndexCounter<T> counter(element, stride);
    result = walkPolygonLists(element, counter);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    const uint64_t corners = counter.getIndexCount();
    // Once the corners fit 32 bits, their product with the 32-bit stride cannot overflow 64 bits,
    // so the second test is meaningful. The first also keeps the entry count within the 32-bit
    // vertex count used by writeInfluences.
    if (corners > UINT32_MAX || corners * stride > SIZE_MAX / sizeof(uint32_t)) {
        return PE_RESULT_CORRUPT_DATA;
    }
    std::vector<uint32_t> tuples(corners * stride);
    PPolygonVertexGetter<T> getter(element, stride, tuples.data(), tuples.data() + tuples.size(),
                                   findPolygonPositions(element.input, layout.vertexColumn));
    result = walkPolygonLists(element, getter);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    entries.resize(corners);
    for (uint64_t k = 0; k < corners; ++k) {
        // Keeps just the vertex column. With the vertex at offset 0 and a normal at offset 1, the
        // tuples 4 7, 5 7, 6 8 give the entries 4, 5, 6.
        entries[k] = tuples[k * stride + layout.vertexColumn];
    }
    return PE_RESULT_NO_ERROR;
}

// Copies each base stream into a block of its own, with positions, normals and tangents changed to
// their skinnable types.
PResult PSegmentSkinner::copyBaseStreams(const PRenderDataSource& base, PRenderDataSource& skinned)
{
    uint32_t j = 0;
    for (uint32_t i = 0; i < base.getStreamCount(); ++i) {
        const PRenderStream* from = base.getStream(i);
        // skinPrimitive counts the streams by this same test; if the two differed, copies would
        // land in the slots kept for weights and indices or leave a gap.
        if (from == nullptr || from->getDataBlock() == nullptr) {
            continue;
        }
        PRenderStream* to = skinned.getStream(j++);
        PDataBlock* block = to != nullptr ? to->getDataBlock() : nullptr;
        const PDataType* dataType = from->getDataType();
        if (block == nullptr || dataType == nullptr) {
            return PE_RESULT_NOT_INITIALIZED;
        }
        const uint32_t count = from->getElementCount();
        PResult result = block->initSingleStream(count, dataType, skinnableType(from->getRenderType()));
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
        const uint32_t fromStride = streamStride(*from);
        const uint8_t* source = from->getData();
        uint8_t* target = to->getData();
        if ((source == nullptr || target == nullptr || fromStride < dataType->getSize()) && count != 0) {
            return PE_RESULT_OUT_OF_MEMORY;
        }
        // The base may interleave its streams, so it is read by its stride, while the new block is
        // written with elements packed at the data type's size.
        for (uint32_t e = 0; e < count; ++e) {
            std::memcpy(target + uint64_t{e} * dataType->getSize(), source + uint64_t{e} * fromStride,
                        dataType->getSize());
        }
        // Has to follow the copy, and it runs before writeInfluences so that the bounds are taken
        // from positions in the bind pose.
        applyBindShapeMatrix(*to, bindShapeMatrix);
    }
    return PE_RESULT_NO_ERROR;
}

// Fills the last two streams, weights and then indices, which skinPrimitive has reserved behind
// the copied ones. For a rigid skin it also adds each position to the boxes of the joints that
// move it.
PResult PSegmentSkinner::writeInfluences(PRenderDataSource& skinned, const std::vector<uint32_t>& entries)
{
    const uint32_t count = skinned.getStreamCount();
    PRenderStream* weightStream = skinned.getStream(count - 2);
    PRenderStream* indexStream = skinned.getStream(count - 1);
    PDataBlock* weightBlock = weightStream != nullptr ? weightStream->getDataBlock() : nullptr;
    PDataBlock* indexBlock = indexStream != nullptr ? indexStream->getDataBlock() : nullptr;
    if (weightBlock == nullptr || indexBlock == nullptr) {
        return PE_RESULT_NOT_INITIALIZED;
    }
    const auto vertexCount = static_cast<uint32_t>(entries.size());
    PResult result = weightBlock->initSingleStream(vertexCount, getRenderDataType(kDataTypeFloat4),
                                                   &PRenderType::skinWeights);
    if (result == PE_RESULT_NO_ERROR) {
        result = indexBlock->initSingleStream(vertexCount, getRenderDataType(kDataTypeUchar4),
                                              &PRenderType::skinIndices);
    }
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    auto* weights = reinterpret_cast<float*>(weightStream->getData());
    uint8_t* indices = indexStream->getData();
    if ((weights == nullptr || indices == nullptr) && vertexCount != 0) {
        return PE_RESULT_OUT_OF_MEMORY;
    }
    // A skin that is not rigid has just the two influence streams here, so there is no position to
    // read; addMorphTargetPoints supplies the bounds instead.
    const PRenderStream* positions =
        rigid ? findStreamOfType(skinned, &PRenderType::skinnableVertex) : nullptr;
    const uint8_t* positionData =
        positions != nullptr && hasFloatTriples(*positions) ? positions->getData() : nullptr;
    const uint32_t positionStride = positionData != nullptr ? streamStride(*positions) : 0;
    for (uint32_t k = 0; k < vertexCount; ++k) {
        PSkinVertexInfluence influence;
        chooseSkinInfluences(influences, entries[k], influence);
        Vector3 point(0.0f);
        // A vertex without a position still gets its weights and indices, it only adds nothing to
        // the bounds.
        const bool hasPoint = positionData != nullptr && k < positions->getElementCount();
        if (hasPoint) {
            float p[3];
            std::memcpy(p, positionData + uint64_t{k} * positionStride, sizeof(p));
            point = Vector3(p[0], p[1], p[2]);
        }
        for (uint32_t r = 0; r < kInfluencesPerVertex; ++r) {
            weights[uint64_t{k} * kInfluencesPerVertex + r] = influence.weights[r];
            indices[uint64_t{k} * kInfluencesPerVertex + r] =
                static_cast<uint8_t>(influence.joints[r] & 0xFF);
            // Slots beyond the chosen ones carry no influence, so they must not extend a joint's
            // box or mark it as used.
            if (r < influence.chosen && hasPoint) {
                addPoint(influence.joints[r], point);
            }
        }
    }
    return PE_RESULT_NO_ERROR;
}

// Makes the skinned data source for one primitive and puts it in the segment at segmentIndex. It
// starts from the render data source that the element holds as its user object, so the geometry
// has to be converted first; otherwise the result is PE_RESULT_NOT_FOUND.
template <typename T> PResult PSegmentSkinner::skinPrimitive(T& element)
{
    auto* base = static_cast<PObject*>(element.getUserObject());
    auto* baseSource = linkCast<PRenderDataSource>(base);
    if (baseSource == nullptr) {
        return PE_RESULT_NOT_FOUND;
    }
    std::vector<uint32_t> entries;
    PResult result = buildVertexEntries(element, *baseSource, entries);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    PDatabase* database = baseSource->getDatabase();
    PRenderDataSource* skinned = nullptr;
    result = database->createObject(PUniqueName(database, "skinSource%u", segmentIndex).c_str(), skinned);
    if (skinned == nullptr) {
        return PE_RESULT_OUT_OF_MEMORY;
    }
    if (rigid) {
        element.skinnedDataSource = skinned;
    }
    result = segmentSet->setRenderDataSource(segmentIndex, skinned);
    // Stays 0 when the skin is not rigid, so the source then holds only the two influence streams.
    uint32_t copied = 0;
    for (uint32_t i = 0; rigid && i < baseSource->getStreamCount(); ++i) {
        const PRenderStream* stream = baseSource->getStream(i);
        copied += stream != nullptr && stream->getDataBlock() != nullptr ? 1 : 0;
    }
    if (result == PE_RESULT_NO_ERROR) {
        // A rigid base with three usable streams gets five, with the weights at 3 and the indices
        // at 4.
        result = skinned->setStreamCount(copied + 2, false);
    }
    if (result == PE_RESULT_NO_ERROR && rigid) {
        result = copyBaseStreams(*baseSource, *skinned);
    }
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    // Indices are kept only for a rigid skin, whose entries are distinct vertices. Otherwise the
    // entries already list every corner in drawing order, and an index source would apply the
    // order twice.
    PRenderIndexSource* indexSource = rigid ? baseSource->getIndexSource() : nullptr;
    if (indexSource != nullptr) {
        PObject* copy = nullptr;
        result = indexSource->clone(database, copy);
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
        skinned->setIndexSource(static_cast<PRenderIndexSource*>(copy));
    } else {
        skinned->setPrimitive(baseSource->getPrimitive());
    }
    result = writeInfluences(*skinned, entries);
    if (result == PE_RESULT_NO_ERROR) {
        // Moves on only after success, so segments are numbered in the order the primitives are
        // visited, without gaps.
        ++segmentIndex;
    }
    return result;
}

// This and the visitors below only select the template for their element type, so a change to the
// skinning belongs in skinPrimitive.
PResult PSegmentSkinner::visitTristrips(domTristrips& element)
{
    return skinPrimitive(element);
}

PResult PSegmentSkinner::visitTrifans(domTrifans& element)
{
    return skinPrimitive(element);
}

PResult PSegmentSkinner::visitTriangles(domTriangles& element)
{
    return skinPrimitive(element);
}

PResult PSegmentSkinner::visitPolylist(domPolylist& element)
{
    return skinPrimitive(element);
}

PResult PSegmentSkinner::visitPolygons(domPolygons& element)
{
    return skinPrimitive(element);
}

PResult PSegmentSkinner::visitLinestrips(domLinestrips& element)
{
    return skinPrimitive(element);
}

PResult PSegmentSkinner::visitLines(domLines& element)
{
    return skinPrimitive(element);
}

// Types are compared by address, as each is a single static object. Null tells the caller that a
// type has no skinnable form, and skinnableType turns that back into the type it was given.
const PRenderType* skinnableTypeOf(const PRenderType* type)
{
    if (type == &PRenderType::vertex) {
        return &PRenderType::skinnableVertex;
    }
    if (type == &PRenderType::normal) {
        return &PRenderType::skinnableNormal;
    }
    if (type == &PRenderType::tangent) {
        return &PRenderType::skinnableTangent;
    }
    return nullptr;
}

} // namespace Ruviv
