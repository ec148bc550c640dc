/*
 * Stores a growable, aligned array of matrices and moves it to and from a parser as a count
 * attribute followed by one child element per matrix. Loading and cloning both size the array
 * through setMatrixCount first, so that each slot below the count holds a constructed matrix
 * before it is overwritten. The capacity says how many slots exist and the count how many are in
 * use; the count never exceeds the capacity.
 */
#include "scene/PSkeleton.h"

#include "base/PMemory.h"
#include "base/PPrint.h"
#include "core/PDataType.h"
#include "core/PParser.h"
#include "scene/detail/PElementSteps.h"

#include <new>

namespace Ruviv {

using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector4;

namespace {

uint32_t matrixCountAttributeId = 0;

const PAttributeDescriptor kSkeletonAttributes[] = {
    {"matrixCount", &matrixCountAttributeId, PAttributeType::Integer},
};

} // namespace

PClassDescriptor PSkeleton::classDescriptor("SKELETON", &createInstance<PSkeleton>, &PObject::classDescriptor,
                                            kSkeletonAttributes,
                                            sizeof(kSkeletonAttributes) / sizeof(kSkeletonAttributes[0]));
PClassDescriptor PSkeleton::inverseBindMatrixClass("INVERSEBINDMATRIX", nullptr, nullptr, nullptr, 0);

PSkeleton::~PSkeleton()
{
    PMemory::freeAligned(matrices);
}

PResult PSkeleton::setMatrixCount(uint32_t n)
{
    // The old array stays in place until the new one is filled, so a failed allocation leaves all
    // three fields as they were. With capacity 4 and count 2, asking for 6 copies slots 0 and 1
    // and sets 2 to 5 to identity.
    if (n > capacity) {
        auto* grown =
            static_cast<Matrix4*>(PMemory::allocateAligned(size_t{n} * sizeof(Matrix4), alignof(Matrix4)));
        if (grown == nullptr) {
            return PE_RESULT_OUT_OF_MEMORY;
        }
        for (uint32_t i = 0; i < n; ++i) {
            // The block is raw memory, so each matrix is constructed in place instead of assigned.
            new (&grown[i]) Matrix4(i < matrixCount ? matrices[i] : Matrix4::identity());
        }
        PMemory::freeAligned(matrices);
        matrices = grown;
        capacity = n;
    } else {
        // Slots above the count may still hold values from before a shrink: going from 5 to 3 and
        // back to 5 resets 3 and 4. The loop does not run when n is not above the count.
        for (uint32_t i = matrixCount; i < n; ++i) {
            matrices[i] = Matrix4::identity();
        }
    }
    matrixCount = n;
    return PE_RESULT_NO_ERROR;
}

PResult PSkeleton::setInverseBindMatrix(uint32_t i, const Matrix4& matrix)
{
    if (i >= matrixCount) {
        return PE_RESULT_OUT_OF_RANGE;
    }
    matrices[i] = matrix;
    return PE_RESULT_NO_ERROR;
}

const Matrix4* PSkeleton::getInverseBindMatrix(uint32_t i) const
{
    return i < matrixCount ? &matrices[i] : nullptr;
}

PResult PSkeleton::load(PParser& parser)
{
    int32_t count = 0;
    if (!parser.getAttributeValue(matrixCountAttributeId, &count)) {
        printf("PSkeleton::load : %s needs \"matrixCount\"\n", getName());
        return PE_RESULT_CORRUPT_DATA;
    }
    // Checked before anything is allocated, so a damaged count cannot ask for a huge array: 65536
    // passes, 65537 does not.
    if (count < 0 || static_cast<uint32_t>(count) > kMaxLoadedMatrixCount) {
        printf("PSkeleton::load : %s: a matrix count of %d is damaged\n", getName(), count);
        return PE_RESULT_CORRUPT_DATA;
    }
    PResult result = setMatrixCount(static_cast<uint32_t>(count));
    if (result == PE_RESULT_NO_ERROR) {
        result = PObject::load(parser);
    }
    // Relies on PObject::load leaving the parser on the first matrix element; each pass then moves
    // it on to the element after the one it read.
    for (uint32_t i = 0; i < matrixCount && result == PE_RESULT_NO_ERROR; ++i) {
        if (parser.getStatus() != PE_RESULT_NO_ERROR) {
            return parser.getStatus();
        }
        if (!parser.isCurrentElement(&inverseBindMatrixClass)) {
            printf("PSkeleton::load : %s: expected INVERSEBINDMATRIX %u of %u\n", getName(), i, matrixCount);
            return PE_RESULT_CORRUPT_DATA;
        }
        float m[16];
        result = detail::readMatrixData(parser, m);
        if (result == PE_RESULT_NO_ERROR) {
            // Each group of four floats is one column: m[4] to m[7] become column 1.
            matrices[i] = Matrix4(Vector4(m[0], m[1], m[2], m[3]), Vector4(m[4], m[5], m[6], m[7]),
                                  Vector4(m[8], m[9], m[10], m[11]), Vector4(m[12], m[13], m[14], m[15]));
            result = detail::stepElements(parser, 2, "PSkeleton::load", getName());
        }
    }
    return result;
}

PResult PSkeleton::save(PParser& parser)
{
    const auto count = static_cast<int32_t>(matrixCount);
    PResult result = parser.setAttributeValue(matrixCountAttributeId, PAttributeType::Integer, &count);
    if (result == PE_RESULT_NO_ERROR) {
        result = PObject::save(parser);
    }
    for (uint32_t i = 0; i < matrixCount && result == PE_RESULT_NO_ERROR; ++i) {
        float m[16];
        for (int column = 0; column < 4; ++column) {
            for (int row = 0; row < 4; ++row) {
                // Gives the column-by-column order that load expects: column 2, row 1 goes to
                // m[9].
                m[column * 4 + row] = matrices[i].getElem(column, row);
            }
        }
        result = parser.beginElement(&inverseBindMatrixClass);
        if (result == PE_RESULT_NO_ERROR) {
            result = parser.writeData(getRenderDataType(kDataTypeFloat), m, 16);
        }
        if (result == PE_RESULT_NO_ERROR) {
            result = parser.endElement(&inverseBindMatrixClass);
        }
    }
    return result;
}

PResult PSkeleton::cloneUserData(PObject* clone, PLinkHandler& handler)
{
    PResult result = PObject::cloneUserData(clone, handler);
    // The cast needs a clone that was created as a PSkeleton. It is sized before the copy loop
    // because setInverseBindMatrix refuses an index at or above the count.
    auto* copy = static_cast<PSkeleton*>(clone);
    if (result == PE_RESULT_NO_ERROR) {
        result = copy->setMatrixCount(matrixCount);
    }
    for (uint32_t i = 0; i < matrixCount && result == PE_RESULT_NO_ERROR; ++i) {
        result = copy->setInverseBindMatrix(i, matrices[i]);
    }
    return result;
}

} // namespace Ruviv
