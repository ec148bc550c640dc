/*
 * Expands a printf-style message into a stack buffer and passes the finished text to printMessage
 * in one piece.
 */
#include "collada/import14/colladaPrintf.h"

#include "base/PPrint.h"

#include <cstdarg>

namespace Ruviv {

void colladaPrintf(const char* format, ...)
{
    char buffer[kPrintBufferSize];
    va_list args;
    va_start(args, format);
    formatText(buffer, sizeof(buffer), format, args);
    va_end(args);
    printMessage(buffer);
}

} // namespace Ruviv
