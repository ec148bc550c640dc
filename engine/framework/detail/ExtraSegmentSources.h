#pragma once

#include "base/PError.h"
#include "render/PSegmentSet.h"

namespace Ruviv {

class PRenderDataSource;

namespace Extra::detail {

// function(source) for each non-null data source of the set in index order; the first failure
// ends the walk and is returned. 1 for a null set.
template <typename Function> PResult forEachSegmentSource(const PSegmentSet* segmentSet, Function function)
{
    if (segmentSet == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    for (uint32_t i = 0; i < segmentSet->getSegmentCount(); ++i) {
        if (PRenderDataSource* source = segmentSet->getRenderDataSource(i)) {
            PResult result = function(source);
            if (result != PE_RESULT_NO_ERROR) {
                return result;
            }
        }
    }
    return PE_RESULT_NO_ERROR;
}

} // namespace Extra::detail

} // namespace Ruviv
