#pragma once

#include "base/PError.h"

#include <cstdint>

namespace Ruviv {
class PParser;
}

namespace Ruviv::detail {

// Steps the parser on `steps` times, element ends included; the parser's failure, or 6 with a line
// naming `what` when the data ends first.
[[nodiscard]] PResult stepOn(PParser& parser, uint32_t steps, const char* what);

} // namespace Ruviv::detail
