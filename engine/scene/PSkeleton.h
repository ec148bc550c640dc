#pragma once

#include "core/PObject.h"
#include "math/Vectormath.h"

#include <cstdint>

namespace Ruviv {

// The bind pose of a set of joints: one inverse bind matrix per joint, in palette order, which a
// skin node (PSkinNode) links to. A database object; not locked (the database's lock holder edits it).
class PSkeleton : public PObject
{
public:
    static PClassDescriptor classDescriptor;
    // Child element holding one matrix as 16 floats, column by column.
    static PClassDescriptor inverseBindMatrixClass;

    // Most matrices a file may announce; more is damaged data.
    static constexpr uint32_t kMaxLoadedMatrixCount = 65536;

    using PObject::PObject;
    // Frees the matrices.
    ~PSkeleton() override;

    const PClassDescriptor* getType() const override { return &classDescriptor; }

    // Sets the number of matrices. Growing past the storage allocates n matrices, keeps the first
    // count and fills the rest with identity (PE_RESULT_OUT_OF_MEMORY when that fails, nothing
    // changes); shrinking keeps the storage, and growing again later resets the added ones to identity.
    [[nodiscard]] PResult setMatrixCount(uint32_t n);
    uint32_t getMatrixCount() const { return matrixCount; }
    // PE_RESULT_OUT_OF_RANGE, nothing written, for i not below the count.
    [[nodiscard]] PResult setInverseBindMatrix(uint32_t i, const Vectormath::Aos::Matrix4& matrix);
    // Matrix i; null for i not below the count.
    const Vectormath::Aos::Matrix4* getInverseBindMatrix(uint32_t i) const;

    // "matrixCount" (required; PE_RESULT_CORRUPT_DATA when missing or above kMaxLoadedMatrixCount),
    // the object's part, then one "INVERSEBINDMATRIX" per matrix (PE_RESULT_CORRUPT_DATA for one
    // that is missing).
    [[nodiscard]] PResult load(PParser& parser) override;
    // "matrixCount", the object's part, every matrix. The first failure.
    [[nodiscard]] PResult save(PParser& parser) override;
    // The object's copy, then the count and every matrix.
    [[nodiscard]] PResult cloneUserData(PObject* clone, PLinkHandler& handler) override;

private:
    Vectormath::Aos::Matrix4* matrices = nullptr;
    uint32_t capacity = 0;
    uint32_t matrixCount = 0;
};

} // namespace Ruviv
