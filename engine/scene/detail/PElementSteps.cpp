/*
 * Parser helpers for element loaders: one moves on a number of steps and turns an early end into
 * an error, the other reads the floats of a matrix.
 */
#include "scene/detail/PElementSteps.h"

#include "base/PPrint.h"
#include "core/PDataType.h"
#include "core/PParser.h"

namespace Ruviv::detail {

PResult stepElements(PParser& parser, uint32_t steps, const char* what, const char* name)
{
    for (uint32_t i = 0; i < steps; ++i) {
        if (!parser.nextElement(true)) {
            // A failed step can be a parser error or merely the end of the data; the parser's own
            // error goes first.
            if (parser.getStatus() != PE_RESULT_NO_ERROR) {
                return parser.getStatus();
            }
            printf("%s : %s: the data ends inside the element\n", what, name != nullptr ? name : "?");
            return PE_RESULT_CORRUPT_DATA;
        }
    }
    return PE_RESULT_NO_ERROR;
}

PResult readMatrixData(PParser& parser, float* values)
{
    return parser.readData(getRenderDataType(kDataTypeFloat), values, 16);
}

} // namespace Ruviv::detail
