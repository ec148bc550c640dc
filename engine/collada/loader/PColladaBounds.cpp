/*
 * Computes a node's bounding box from the vertex streams of a segment set. Each segment's data
 * source widens one shared minimum and maximum, and the node receives the box only if at least one
 * segment gave points. A source is checked completely before its first point is used, so a
 * rejected one leaves the box as it was.
 */
#include "collada/loader/PColladaLoader.h"

#include "core/PDataType.h"
#include "render/PDataBlock.h"
#include "render/PRenderDataSource.h"
#include "render/PRenderStream.h"
#include "render/PSegmentSet.h"
#include "scene/PNode.h"

#include <cfloat>
#include <cstring>

namespace Ruviv {

PResult PColladaLoader::growBoundsFromDataSource(const PRenderType* renderType,
                                                 const PRenderDataSource* dataSource,
                                                 Vectormath::Aos::Point3& minimum,
                                                 Vectormath::Aos::Point3& maximum)
{
    if (renderType == nullptr || dataSource == nullptr) {
        return PE_RESULT_INSUFFICIENT_DATA;
    }
    const PRenderStream* stream = dataSource->getStream(dataSource->findStream(renderType, 0));
    if (stream == nullptr || stream->getDataBlock() == nullptr) {
        return PE_RESULT_INSUFFICIENT_DATA;
    }
    const PDataType* type = stream->getDataType();
    const PDataBlockStream* definition =
        stream->getDataBlock()->getStream(static_cast<uint32_t>(stream->getSubStream()));
    const uint32_t count = stream->getElementCount();
    const uint8_t* data = stream->getData();
    // A zero count must be turned away here, because count - 1 below would wrap. Wider float types
    // pass, and only their first three components are used.
    if (type->getBaseType() != kDataTypeFloat || type->getComponentCount() < 3 || definition == nullptr ||
        count == 0 || data == nullptr) {
        return PE_RESULT_INSUFFICIENT_DATA;
    }
    // Elements follow each other at the stream's stride; a block whose definition claims more than
    // it holds gives no points rather than reads past its end.
    const uint64_t stride = definition->stride != 0 ? definition->stride : type->getSize();
    // The last element needs only its three floats, not a full stride: offset 16, stride 32 and
    // count 3 end at 16 + 64 + 12 = 92 bytes.
    const uint64_t end = uint64_t{definition->offset} + (count - 1) * stride + 3 * sizeof(float);
    if (end > stream->getDataBlock()->getSize()) {
        return PE_RESULT_INSUFFICIENT_DATA;
    }
    for (uint32_t i = 0; i < count; ++i) {
        float point[3];
        // Copying the bytes avoids relying on float alignment in the block.
        std::memcpy(point, data + i * stride, sizeof(point));
        const Vectormath::Aos::Point3 p(point[0], point[1], point[2]);
        minimum = Vectormath::Aos::minPerElem(minimum, p);
        maximum = Vectormath::Aos::maxPerElem(maximum, p);
    }
    return PE_RESULT_NO_ERROR;
}

PResult PColladaLoader::setNodeBoundsFromSegmentSet(PNode* node, const PRenderType* renderType,
                                                    const PSegmentSet* segmentSet)
{
    if (node == nullptr || renderType == nullptr || segmentSet == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    // The box starts inside out, so the first point replaces both corners.
    Vectormath::Aos::Point3 minimum(FLT_MAX, FLT_MAX, FLT_MAX);
    Vectormath::Aos::Point3 maximum(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    bool grown = false;
    for (uint32_t i = 0; i < segmentSet->getSegmentCount(); ++i) {
        // A segment without usable data is passed over; one good segment is enough.
        grown |= growBoundsFromDataSource(renderType, segmentSet->getRenderDataSource(i), minimum, maximum) ==
                 PE_RESULT_NO_ERROR;
    }
    if (!grown) {
        return PE_RESULT_INSUFFICIENT_DATA;
    }
    node->setBounds(minimum, maximum);
    return PE_RESULT_NO_ERROR;
}

} // namespace Ruviv
