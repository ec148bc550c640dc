/*
 * Advances a parser by a fixed number of elements, stopping at the first failure.
 */
#include "render/gl/detail/PGLParserSteps.h"

#include "base/PPrint.h"
#include "core/PParser.h"

namespace Ruviv::detail {

PResult stepOn(PParser& parser, uint32_t steps, const char* what)
{
    for (uint32_t i = 0; i < steps; ++i) {
        if (!parser.nextElement(true)) {
            // Without an error status, the parser has merely run out of data, which is reported as
            // corruption.
            if (parser.getStatus() != PE_RESULT_NO_ERROR) {
                return parser.getStatus();
            }
            printf("%s: the data ends inside the element\n", what);
            return PE_RESULT_CORRUPT_DATA;
        }
    }
    return PE_RESULT_NO_ERROR;
}

} // namespace Ruviv::detail
