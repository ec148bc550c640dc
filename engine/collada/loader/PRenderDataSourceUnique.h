#pragma once

#include "base/PError.h"
#include "core/PUtility.h"

#include <cstdint>

namespace Ruviv {

class PRenderDataSource;
class PRenderIndexSource;

// The engine utility "Unique" (priority 255); it has nothing to start or stop.
class PUtilityUnique final : public PUtility
{
public:
    PUtilityUnique() : PUtility("Unique", 255) {}
    [[nodiscard]] PResult initialise() override { return PE_RESULT_NO_ERROR; }
    [[nodiscard]] PResult terminate() override { return PE_RESULT_NO_ERROR; }
};

// Merges the identical vertices of a data source (all its streams compared together), rewrites its
// indices through the merge, drops primitives that became degenerate and narrows the index type to
// the vertex count. 5 for a source with packets or without indices; 0, changing nothing, when its
// streams differ in length or memory runs out before a change; a data block's failure otherwise.
PResult makeRenderDataSourceUnique(PRenderDataSource* source);

// The indices of the source as 32-bit values (count of them in `out`); 7 for a type other than
// "uchar", "ushort" and "uint".
PResult readIndicesAsUnsigned(const PRenderIndexSource* source, uint32_t* out);
// The reverse, each value narrowed to the source's type; 7 for another type.
PResult writeIndicesFromUnsigned(PRenderIndexSource* source, const uint32_t* values);

} // namespace Ruviv
