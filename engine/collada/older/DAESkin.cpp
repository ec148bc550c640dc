/*
 * Turns a document skin into the engine data that draws a mesh moved by joints.
 * DAEController::read makes the DAESkin, whose read gathers the sources and the vertices.
 * createSkinnedSegmentSet follows the inputs of those vertices to their arrays, makes the skeleton
 * and a segment set parallel to the mesh's, and grows a box per joint while it writes the weights.
 * bindJoints comes after it, because it hands that skeleton to the skin node and the boxes to the
 * joints. A name's place in the joint-name array is the joint number throughout: it indexes
 * matrices, boxes, influences and the node's joints.
 */
#include "collada/older/DAESkin.h"

#include "collada/import14/PColladaSkins.h"
#include "collada/loader/PColladaLoader.h"
#include "collada/older/DAEArray.h"
#include "collada/older/DAEInputGroup.h"
#include "collada/older/DAEMesh.h"
#include "collada/older/DAENode.h"
#include "collada/older/DAESource.h"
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

#include <cstring>
#include <memory>
#include <tinyxml.h>

namespace Ruviv::PCollada {

using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Point3;
using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;

PClassDescriptor DAESkin::classDescriptor(&DAEBase::classDescriptor);

namespace {

// Has to agree with the four-component types, Float4 and Uchar4, that createSkinnedSegmentSet
// gives the weight and index streams, since it is also the step from one vertex to the next in
// both.
constexpr uint32_t kInfluencesPerVertex = 4;
// Joint indices are stored in 8 bits.
constexpr uint32_t kMaxJointIndex = 255;

// The source of the vertices' first input of the semantic.
const DAESource* verticesSource(const DAEVertices* vertices, const char* semantic)
{
    const DAEInputGroup::Entry* entry =
        vertices != nullptr ? vertices->inputs.findSemantic(semantic) : nullptr;
    return entry != nullptr ? entry->source : nullptr;
}

// The first accessor of the source with a parameter of that name.
const DAEAccessor* accessorWithParameter(const DAESource* source, const char* parameterName)
{
    // getAccessor returns null past the last accessor, which ends the loop; a null source ends it
    // before the first step.
    for (uint32_t i = 0; source != nullptr && source->getAccessor(i) != nullptr; ++i) {
        if (source->getAccessor(i)->findParameter(parameterName) != nullptr) {
            return source->getAccessor(i);
        }
    }
    return nullptr;
}

const DAEArray* arrayOf(const DAEAccessor* accessor, DAEArray::Kind kind, DAEArray::Kind other)
{
    const DAEArray* array = accessor != nullptr ? accessor->array : nullptr;
    // A caller that accepts a single kind passes it twice. An array of another kind counts as
    // absent, so callers can read the values as the kind they asked for without a further check.
    return array != nullptr && (array->getKind() == kind || array->getKind() == other) ? array : nullptr;
}

// The array of the group's input of the semantic, of float kind.
const DAEArray* inputFloats(const DAEInputGroup* group, const char* semantic)
{
    const DAEInputGroup::Entry* entry = group != nullptr ? group->findSemantic(semantic) : nullptr;
    return entry != nullptr ? arrayOf(DAEInputGroup::accessorOf(*entry), DAEArray::kFloat, DAEArray::kFloat)
                            : nullptr;
}

// The joint names of the skin's "JOINTS_AND_WEIGHTS" source.
const DAEArray* jointNames(const DAESource* joints)
{
    return arrayOf(accessorWithParameter(joints, "JOINT"), DAEArray::kName, DAEArray::kToken);
}

// The (joint, weight) pairs of every "v" list that point into the joint count and the weights.
PSkinInfluences collectInfluences(const DAECombiner& combiner, const DAEArray& weights, uint32_t jointCount,
                                  std::vector<uint32_t>& counts, std::vector<uint32_t>& pairs)
{
    // The columns tell where in each tuple of a list the joint and the weight index stand. Without
    // an entry the joint is taken from column 0 and the weight from column 1.
    const DAEInputGroup::Entry* jointEntry = combiner.inputs.findSemantic("JOINT");
    const DAEInputGroup::Entry* weightEntry = combiner.inputs.findSemantic("WEIGHT");
    const uint32_t columns = combiner.inputs.columnCount;
    const uint32_t jointColumn = jointEntry != nullptr ? jointEntry->column : 0;
    const uint32_t weightColumn = weightEntry != nullptr ? weightEntry->column : 1;
    PSkinInfluences influences;
    for (const std::vector<int32_t>& list : combiner.lists) {
        // A start is an offset into the flat pairs vector, not a pair number, so it advances by
        // two per kept pair. Lists that keep 2, 0 and 1 pairs give starts 0, 4, 4 and counts 2, 0,
        // 1.
        influences.starts.push_back(static_cast<uint32_t>(pairs.size()));
        uint32_t kept = 0;
        // Only whole tuples are read: with two columns a list of five values yields the tuples at
        // 0 and 2, and the last value is ignored. With fewer than two columns no pair can be
        // formed and every list counts as empty.
        for (size_t at = 0; columns > 1 && at + columns <= list.size(); at += columns) {
            const int32_t joint = list[at + jointColumn];
            const int32_t weight = list[at + weightColumn];
            // The sign is tested before the cast, as a negative index would otherwise turn into a
            // large unsigned one. A rejected pair does not end the list; the pairs after it are
            // still read.
            if (joint < 0 || static_cast<uint32_t>(joint) >= jointCount ||
                static_cast<uint32_t>(joint) > kMaxJointIndex || weight < 0 ||
                static_cast<uint32_t>(weight) >= weights.getCount()) {
                continue;
            }
            pairs.push_back(static_cast<uint32_t>(joint));
            pairs.push_back(static_cast<uint32_t>(weight));
            ++kept;
        }
        // A list that keeps nothing still gets its count and start, so that entry i goes on
        // describing list i, which is how vertices look up their influences.
        counts.push_back(kept);
    }
    // The pointers are taken only now because push_back may move the storage. They point into the
    // caller's vectors and the weight array, so these must stay alive and unchanged as long as the
    // influences are used.
    influences.counts = counts.data();
    influences.pairs = pairs.data();
    influences.weights = weights.getFloats();
    influences.entryCount = static_cast<uint32_t>(combiner.lists.size());
    return influences;
}

// Copies the stream's elements into the stream of the new source, keeping type and render type.
PResult copyStream(const PRenderStream& from, PRenderStream* to)
{
    const PDataBlock* fromBlock = from.getDataBlock();
    PDataBlock* block = to != nullptr ? to->getDataBlock() : nullptr;
    const PDataType* dataType = from.getDataType();
    // A stream without data or type is no failure: the target is left as it was.
    if (fromBlock == nullptr || block == nullptr || dataType == nullptr) {
        return PE_RESULT_NO_ERROR;
    }
    const uint32_t count = from.getElementCount();
    PResult result = block->initSingleStream(count, dataType, from.getRenderType());
    // The source may be interleaved with other streams, so its step comes from the block's own
    // definition. Without a definition the stride is 0, which the check below rejects for any
    // stream that has elements.
    const PDataBlockStream* definition = fromBlock->getStream(static_cast<uint32_t>(from.getSubStream()));
    const uint32_t stride = definition != nullptr ? definition->stride : 0;
    const uint8_t* source = from.getData();
    // Asked for after initSingleStream, which sets up the block this pointer leads into.
    uint8_t* target = to->getData();
    if (result == PE_RESULT_NO_ERROR && count != 0 &&
        (source == nullptr || target == nullptr || stride < dataType->getSize())) {
        result = PE_RESULT_OUT_OF_MEMORY;
    }
    // Packs the elements tightly. With a type of 8 bytes and a source stride of 32, element 3 is
    // read at byte 96 and written at byte 24. The offsets are computed in 64 bits so that large
    // streams do not wrap.
    for (uint32_t e = 0; e < count && result == PE_RESULT_NO_ERROR; ++e) {
        std::memcpy(target + uint64_t{e} * dataType->getSize(), source + uint64_t{e} * stride,
                    dataType->getSize());
    }
    return result;
}

bool isCopied(const PRenderStream* stream)
{
    // Vertex and normal streams are left out because the skinned source carries the skin's own
    // bind-shape versions. createSkinnedSegmentSet uses this test both to count the streams and to
    // copy them, so the two passes agree on the number of places.
    return stream != nullptr && stream->getDataBlock() != nullptr &&
           stream->getRenderType() != &PRenderType::vertex && stream->getRenderType() != &PRenderType::normal;
}

} // namespace

PResult DAESkin::read(const TiXmlElement* element, PDatabase* database, PColladaLoader* loader)
{
    PResult result = DAEBase::read(element, database, loader);
    for (const TiXmlElement* child = element->FirstChildElement("source");
         child != nullptr && result == PE_RESULT_NO_ERROR; child = child->NextSiblingElement("source")) {
        auto source = std::make_unique<DAESource>();
        result = source->read(child, database, loader);
        if (result == PE_RESULT_NO_ERROR) {
            // The skin keeps a plain pointer while the loader's table takes ownership. A source
            // that fails to read is freed by its unique_ptr and never listed; those read before it
            // stay with the loader.
            sources.push_back(source.get());
            (void)loader->addDAEBaseObject(source.release());
        }
    }
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    const TiXmlElement* verticesElement = element->FirstChildElement("vertices");
    if (verticesElement == nullptr) {
        return PE_RESULT_CORRUPT_DATA;
    }
    auto made = std::make_unique<DAEVertices>();
    result = made->read(verticesElement, database, loader);
    if (result == PE_RESULT_NO_ERROR) {
        vertices = made.get();
        (void)loader->addDAEBaseObject(made.release());
    }
    return result;
}

PResult DAESkin::setJointBoundCount(uint32_t n)
{
    // assign, unlike resize, also replaces the boxes already there, so nothing grown earlier
    // survives. An empty box has its minimum above its maximum, which lets the first point set
    // both.
    jointBounds.assign(n, JointBounds{});
    return PE_RESULT_NO_ERROR;
}

PSegmentSet* DAESkin::createSkinnedSegmentSet(DAEMesh* mesh, PDatabase* database, PResult* result)
{
    PResult ignored = PE_RESULT_NO_ERROR;
    // Lets the rest of the method report through one reference whether or not the caller passed a
    // result.
    PResult& status = result != nullptr ? *result : ignored;
    status = PE_RESULT_NO_ERROR;
    // Tested before the arguments, so a repeated call gets the finished set back whatever mesh it
    // passes.
    if (skinnedSegmentSet != nullptr) {
        return skinnedSegmentSet;
    }
    const auto fail = [&status](PResult failure) -> PSegmentSet* {
        status = failure;
        return nullptr;
    };
    if (vertices == nullptr || mesh == nullptr || database == nullptr) {
        return fail(PE_RESULT_INSUFFICIENT_DATA);
    }
    const DAESource* positions = verticesSource(vertices, "BIND_SHAPE_POSITION");
    const DAESource* joints = verticesSource(vertices, "JOINTS_AND_WEIGHTS");
    const DAESource* normals = verticesSource(vertices, "BIND_SHAPE_NORMAL");
    if (positions == nullptr || joints == nullptr) {
        return fail(PE_RESULT_NOT_FOUND);
    }
    // Shifts the streams that follow the positions: 0 holds positions, 1 normals if h is 1, then
    // come weights at 1 + h, indices at 2 + h and the copied streams from 3 + h on.
    const uint32_t h = normals != nullptr ? 1 : 0;
    const DAEArray* inverseBinds = inputFloats(joints->joints, "INV_BIND_MATRIX");
    const DAEArray* names = jointNames(joints);
    const DAEArray* weightValues =
        arrayOf(accessorWithParameter(joints, "WEIGHT"), DAEArray::kFloat, DAEArray::kFloat);
    const DAECombiner* combiner = joints->combiner;
    const DAEArray* weights = combiner != nullptr ? inputFloats(&combiner->inputs, "WEIGHT") : nullptr;
    // Each joint needs 16 floats, so 3 names require at least 48 values; surplus values are
    // ignored. The product is formed in 64 bits so that a huge name count cannot wrap and pass.
    if (inverseBinds == nullptr || names == nullptr || weightValues == nullptr || weights == nullptr ||
        uint64_t{names->getCount()} * 16 > inverseBinds->getCount()) {
        return fail(PE_RESULT_NOT_FOUND);
    }
    const uint32_t jointCount = names->getCount();

    PSkeleton* madeSkeleton = nullptr;
    PResult made = database->createObject(PUniqueName(database, "skeleton").c_str(), madeSkeleton);
    if (madeSkeleton == nullptr) {
        return fail(made != PE_RESULT_NO_ERROR ? made : PE_RESULT_OUT_OF_MEMORY);
    }
    skeleton = madeSkeleton;
    made = skeleton->setMatrixCount(jointCount);
    const float* m = inverseBinds->getFloats();
    for (uint32_t i = 0; i < jointCount && made == PE_RESULT_NO_ERROR; ++i) {
        // Matrix4 takes columns, so each Vector4 gathers every fourth value. The translation, at
        // 3, 7 and 11 in the row-wise text, thereby ends up in the last column.
        const float* v = m + uint64_t{i} * 16;
        // The document writes the matrix row by row.
        made = skeleton->setInverseBindMatrix(
            i, Matrix4(Vector4(v[0], v[4], v[8], v[12]), Vector4(v[1], v[5], v[9], v[13]),
                       Vector4(v[2], v[6], v[10], v[14]), Vector4(v[3], v[7], v[11], v[15])));
    }
    if (made != PE_RESULT_NO_ERROR) {
        return fail(made);
    }

    PSegmentSet* set = nullptr;
    made = database->createObject(PUniqueName(database, "skinnedSegmentSet").c_str(), set);
    if (set == nullptr) {
        return fail(made != PE_RESULT_NO_ERROR ? made : PE_RESULT_OUT_OF_MEMORY);
    }
    const PSegmentSet* meshSet = mesh->segmentSet;
    const uint32_t segmentCount = meshSet != nullptr ? meshSet->getSegmentCount() : 0;
    made = set->setSegmentCount(segmentCount);
    if (made == PE_RESULT_NO_ERROR) {
        made = setJointBoundCount(jointCount);
    }
    // Up to this point the set is held only by the local pointer, so it is deleted here before the
    // failure is returned.
    if (made != PE_RESULT_NO_ERROR) {
        delete set;
        return fail(made);
    }
    skinnedSegmentSet = set;
    // Both vectors back the pointers inside influences and therefore live outside the segment
    // loop. The influences are collected once, as all segments share the skin's lists.
    std::vector<uint32_t> counts;
    std::vector<uint32_t> pairs;
    const PSkinInfluences influences = collectInfluences(*combiner, *weights, jointCount, counts, pairs);

    for (uint32_t s = 0; s < segmentCount; ++s) {
        const PRenderDataSource* base = meshSet->getRenderDataSource(s);
        const DAESegment* segment = mesh->segmentOfPlace(s);
        // A skipped segment keeps its number, so the places of the new set still match those of
        // the mesh's set.
        if (base == nullptr || segment == nullptr) {
            continue;
        }
        // The maps lead from an engine vertex of the segment to an index in the document. With a
        // vertex map of 4, 7, 4 the engine vertices 0 and 2 both take position 4 and list 4.
        const uint32_t n = segment->distinctCount;
        const std::vector<uint32_t>& vertexMap = segment->vertexIndexMap;
        if (vertexMap.size() < n) {
            return fail(PE_RESULT_CORRUPT_DATA);
        }
        // Without a complete normal map the normals are looked up by the vertex index, as if
        // positions and normals were numbered alike.
        const std::vector<uint32_t>& normalMap =
            segment->normalIndexMap.size() >= n ? segment->normalIndexMap : vertexMap;
        // The stream count must be known before any stream is filled. With normals and two copied
        // streams it is 3 + 1 + 2 = 6, and the copies take places 4 and 5.
        uint32_t copies = 0;
        for (uint32_t i = 0; i < base->getStreamCount(); ++i) {
            copies += isCopied(base->getStream(i)) ? 1 : 0;
        }
        PRenderDataSource* skinned = nullptr;
        made = database->createObject(PUniqueName(database, "skinnedSegmentSetSource").c_str(), skinned);
        if (skinned == nullptr) {
            made = made != PE_RESULT_NO_ERROR ? made : PE_RESULT_OUT_OF_MEMORY;
        }
        if (made == PE_RESULT_NO_ERROR) {
            made = set->setRenderDataSource(s, skinned);
        }
        if (made == PE_RESULT_NO_ERROR) {
            made = skinned->setStreamCount(3 + h + copies, false);
        }
        if (made != PE_RESULT_NO_ERROR) {
            delete set;
            skinnedSegmentSet = nullptr;
            return fail(made);
        }
        // The map can be empty only when n is 0, since a map shorter than n was refused above;
        // null is then passed in its place.
        const uint32_t* first = vertexMap.empty() ? nullptr : vertexMap.data();
        made = fillStreamFromSource(skinned->getStream(0), positions, &PRenderType::skinnableVertex, n, first,
                                    1);
        if (made == PE_RESULT_NO_ERROR && h == 1) {
            made = fillStreamFromSource(skinned->getStream(1), normals, &PRenderType::skinnableNormal, n,
                                        normalMap.empty() ? nullptr : normalMap.data(), 1);
        }
        PRenderStream* weightStream = skinned->getStream(1 + h);
        PRenderStream* indexStream = skinned->getStream(2 + h);
        if (made == PE_RESULT_NO_ERROR) {
            made = weightStream->getDataBlock()->initSingleStream(n, getRenderDataType(kDataTypeFloat4),
                                                                  &PRenderType::skinWeights);
        }
        if (made == PE_RESULT_NO_ERROR) {
            made = indexStream->getDataBlock()->initSingleStream(n, getRenderDataType(kDataTypeUchar4),
                                                                 &PRenderType::skinIndices);
        }
        if (made != PE_RESULT_NO_ERROR) {
            return fail(made);
        }
        // The data pointers are fetched after the streams have been set up, not before.
        auto* weightOut = reinterpret_cast<float*>(weightStream->getData());
        uint8_t* indexOut = indexStream->getData();
        const PRenderStream* pointStream = skinned->getStream(0);
        // The boxes are grown from the positions just written, which are already in engine vertex
        // order and are therefore indexed by k, not by the document index p. If they are not
        // floats of at least three components, the weights are still written and the boxes stay
        // empty.
        const auto* points = reinterpret_cast<const float*>(pointStream->getData());
        const PDataType* pointType = pointStream->getDataType();
        const bool hasPoints = points != nullptr && pointType != nullptr &&
                               pointType->getComponentCount() >= 3 &&
                               pointType->getBaseType() == kDataTypeFloat;
        const uint32_t pointFloats = hasPoints ? pointType->getComponentCount() : 0;
        if (n != 0 && (weightOut == nullptr || indexOut == nullptr)) {
            return fail(PE_RESULT_OUT_OF_MEMORY);
        }
        for (uint32_t k = 0; k < n; ++k) {
            const uint32_t p = vertexMap[k];
            // p picks the "v" list, so it must lie below the number of lists, which is what
            // entryCount holds.
            if (p >= influences.entryCount) {
                return fail(PE_RESULT_UNKNOWN_ERROR);
            }
            PSkinVertexInfluence chosen;
            chooseSkinInfluences(influences, p, chosen);
            const float* q = hasPoints ? points + uint64_t{k} * pointFloats : nullptr;
            for (uint32_t t = 0; t < kInfluencesPerVertex; ++t) {
                weightOut[uint64_t{k} * kInfluencesPerVertex + t] = chosen.weights[t];
                // The narrowing loses nothing for joints taken from the pairs, as
                // collectInfluences dropped indices above 255.
                indexOut[uint64_t{k} * kInfluencesPerVertex + t] = static_cast<uint8_t>(chosen.joints[t]);
                // All four slots are written, but only the first chosen.chosen of them are real
                // influences. The others must not grow a box, or the joint named in an unused slot
                // would claim this point.
                if (t >= chosen.chosen || q == nullptr) {
                    continue;
                }
                JointBounds& bounds = jointBounds[chosen.joints[t]];
                // The inverse-bind matrix takes the point into the joint's own space, where the
                // box is kept. Points that land at (1, 2, 3) and (-1, 5, 0) give the minimum (-1,
                // 2, 0) and the maximum (1, 5, 3).
                const Vector3 moved(*skeleton->getInverseBindMatrix(chosen.joints[t]) *
                                    Point3(q[0], q[1], q[2]));
                ++bounds.influenceCount;
                bounds.minimum = minPerElem(bounds.minimum, moved);
                bounds.maximum = maxPerElem(bounds.maximum, moved);
            }
        }
        uint32_t next = 3 + h;
        for (uint32_t i = 0; i < base->getStreamCount() && made == PE_RESULT_NO_ERROR; ++i) {
            if (isCopied(base->getStream(i))) {
                made = copyStream(*base->getStream(i), skinned->getStream(next++));
            }
        }
        // The indices are taken over unchanged, which requires vertex k of the skinned streams to
        // be vertex k of the mesh's segment. The copy is made in the database of the original
        // index source.
        if (made == PE_RESULT_NO_ERROR && base->getIndexSource() != nullptr) {
            PObject* copy = nullptr;
            made = base->getIndexSource()->clone(base->getIndexSource()->getDatabase(), copy);
            if (made == PE_RESULT_NO_ERROR && copy != nullptr) {
                skinned->setIndexSource(static_cast<PRenderIndexSource*>(copy));
            }
        }
        if (made != PE_RESULT_NO_ERROR) {
            return fail(made);
        }
    }
    return set;
}

PResult DAESkin::bindJoints(PColladaLoader* loader, PSkinNode* skinNode)
{
    const DAESource* joints = verticesSource(vertices, "JOINTS_AND_WEIGHTS");
    if (joints == nullptr) {
        return PE_RESULT_INSUFFICIENT_DATA;
    }
    const DAEArray* names = jointNames(joints);
    if (names == nullptr) {
        return PE_RESULT_NOT_FOUND;
    }
    PResult result = skinNode->setJointCount(names->getCount());
    for (uint32_t i = 0; i < names->getCount() && result == PE_RESULT_NO_ERROR; ++i) {
        // The cast relies on jointNames, which lets through only arrays of name or token kind.
        const auto* name = static_cast<const std::string*>(names->getElement(i));
        // Each name is looked up as the identifier of a document object. That object must be a
        // DAENode whose engine node already exists, so the nodes have to be converted before the
        // joints are bound.
        const DAEBase* object = loader->findDAEObject(name->c_str());
        PNode* engineNode = object != nullptr && object->isA(&DAENode::classDescriptor)
                                ? static_cast<const DAENode*>(object)->engineNode
                                : nullptr;
        if (engineNode == nullptr || !engineNode->isA(&PJointNode::classDescriptor)) {
            return PE_RESULT_NOT_FOUND;
        }
        auto* joint = static_cast<PJointNode*>(engineNode);
        result = skinNode->setJoint(i, joint, getDefaultLinkHandler());
        // The size test covers a skin whose boxes were never made. A joint without influences is
        // passed over because its box is still inverted and describes no volume.
        if (result == PE_RESULT_NO_ERROR && i < jointBounds.size() && jointBounds[i].influenceCount > 0) {
            joint->setBounds(Point3(jointBounds[i].minimum), Point3(jointBounds[i].maximum));
        }
    }
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    if (skeleton == nullptr) {
        return PE_RESULT_NOT_INITIALIZED;
    }
    return skinNode->setSkeleton(skeleton, getDefaultLinkHandler());
}

PResult DAEController::read(const TiXmlElement* element, PDatabase* database, PColladaLoader* loader)
{
    PResult result = DAEBase::read(element, database, loader);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    // TinyXML returns a pointer into the element, not a copy, so target is valid only as long as
    // the document is.
    target = element->Attribute("target");
    const TiXmlElement* skinElement = element->FirstChildElement("skin");
    if (target == nullptr || (skinElement != nullptr && skinElement->NextSiblingElement("skin") != nullptr)) {
        return PE_RESULT_CORRUPT_DATA;
    }
    // A controller without a skin is accepted and returns before making one, so users of the
    // controller must expect no skin.
    if (skinElement == nullptr) {
        return PE_RESULT_NO_ERROR;
    }
    auto madeSkin = std::make_unique<DAESkin>();
    result = madeSkin->read(skinElement, database, loader);
    if (result == PE_RESULT_NO_ERROR) {
        skin = madeSkin.get();
        (void)loader->addDAEBaseObject(madeSkin.release());
    }
    return result;
}

} // namespace Ruviv::PCollada
