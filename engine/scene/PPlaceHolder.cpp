/*
 * Reads, writes and copies a placed, sized marker, and registers the class descriptors of the
 * marker and its three kinds. In the file, the sizes are attributes of the marker's own element
 * and the matrix is the data of one child element, so load and save both handle the sizes first
 * and the matrix last. The three kinds inherit load, save and cloneUserData, so a change to the
 * format here changes all of them.
 */
#include "scene/PPlaceHolder.h"

#include "base/PPrint.h"
#include "core/PDataType.h"
#include "core/PParser.h"
#include "scene/detail/PElementSteps.h"

namespace Ruviv {

using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector4;

namespace {

// The attribute table below holds the addresses of these ids, while load and save pass their
// current values to the parser.
uint32_t sizeXAttributeId = 0;
uint32_t sizeYAttributeId = 0;
uint32_t sizeZAttributeId = 0;

const PAttributeDescriptor kPlaceHolderAttributes[] = {
    {"sizeX", &sizeXAttributeId, PAttributeType::Float},
    {"sizeY", &sizeYAttributeId, PAttributeType::Float},
    {"sizeZ", &sizeZAttributeId, PAttributeType::Float},
};

} // namespace

PClassDescriptor PPlaceHolder::classDescriptor("PLACEHOLDER", &createInstance<PPlaceHolder>,
                                               &PObject::classDescriptor, kPlaceHolderAttributes,
                                               sizeof(kPlaceHolderAttributes) /
                                                   sizeof(kPlaceHolderAttributes[0]));
// Has no create function and no base class: it only names the child element that load expects and
// save writes.
PClassDescriptor PPlaceHolder::transformClass("PLACEHOLDERTRANSFORM", nullptr, nullptr, nullptr, 0);
PClassDescriptor PPlaceHolderPoint::classDescriptor("PLACEHOLDERPOINT", &createInstance<PPlaceHolderPoint>,
                                                    &PPlaceHolder::classDescriptor, nullptr, 0);
PClassDescriptor PPlaceHolderCube::classDescriptor("PLACEHOLDERCUBE", &createInstance<PPlaceHolderCube>,
                                                   &PPlaceHolder::classDescriptor, nullptr, 0);
PClassDescriptor PPlaceHolderSphere::classDescriptor("PLACEHOLDERSPHERE", &createInstance<PPlaceHolderSphere>,
                                                     &PPlaceHolder::classDescriptor, nullptr, 0);

PResult PPlaceHolder::load(PParser& parser)
{
    // The sizes wait in locals until the matrix has been read, so a failure before that leaves the
    // object's transform and sizes as they were.
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    if (!parser.getAttributeValue(sizeXAttributeId, &x) || !parser.getAttributeValue(sizeYAttributeId, &y) ||
        !parser.getAttributeValue(sizeZAttributeId, &z)) {
        printf("PPlaceHolder::load : %s needs \"sizeX\", \"sizeY\" and \"sizeZ\"\n", getName());
        return PE_RESULT_CORRUPT_DATA;
    }
    PResult result = PObject::load(parser);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    // Checked before the element test, so that a parser failure is returned as itself and not as
    // corrupt data.
    if (parser.getStatus() != PE_RESULT_NO_ERROR) {
        return parser.getStatus();
    }
    if (!parser.isCurrentElement(&transformClass)) {
        printf("PPlaceHolder::load : %s: expected PLACEHOLDERTRANSFORM\n", getName());
        return PE_RESULT_CORRUPT_DATA;
    }
    float m[16];
    result = detail::readMatrixData(parser, m);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    // Each group of four floats is one column, matching the index in save: column 3, row 1 is
    // written as m[13] and comes back as the y of the fourth column.
    transform = Matrix4(Vector4(m[0], m[1], m[2], m[3]), Vector4(m[4], m[5], m[6], m[7]),
                        Vector4(m[8], m[9], m[10], m[11]), Vector4(m[12], m[13], m[14], m[15]));
    sizeX = x;
    sizeY = y;
    sizeZ = z;
    // Past the transform's end to the placeholder's own, where every object's load ends.
    return detail::stepElements(parser, 2, "PPlaceHolder::load", getName());
}

PResult PPlaceHolder::save(PParser& parser)
{
    // Attributes belong to the element that is open now, so they must be set before beginElement
    // opens the child.
    PResult result = parser.setAttributeValue(sizeXAttributeId, PAttributeType::Float, &sizeX);
    if (result == PE_RESULT_NO_ERROR) {
        result = parser.setAttributeValue(sizeYAttributeId, PAttributeType::Float, &sizeY);
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = parser.setAttributeValue(sizeZAttributeId, PAttributeType::Float, &sizeZ);
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = PObject::save(parser);
    }
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    float m[16];
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            m[column * 4 + row] = transform.getElem(column, row);
        }
    }
    result = parser.beginElement(&transformClass);
    if (result == PE_RESULT_NO_ERROR) {
        result = parser.writeData(getRenderDataType(kDataTypeFloat), m, 16);
    }
    // Closes only the transform's element; the placeholder's own is left to the caller. After a
    // failed write nothing is closed, and that failure is returned.
    return result == PE_RESULT_NO_ERROR ? parser.endElement(&transformClass) : result;
}

PResult PPlaceHolder::cloneUserData(PObject* clone, PLinkHandler& handler)
{
    PResult result = PObject::cloneUserData(clone, handler);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    // The cast is unchecked: the clone must be a PPlaceHolder or derived from it.
    auto* copy = static_cast<PPlaceHolder*>(clone);
    copy->transform = transform;
    copy->sizeX = sizeX;
    copy->sizeY = sizeY;
    copy->sizeZ = sizeZ;
    return PE_RESULT_NO_ERROR;
}

} // namespace Ruviv
