#pragma once

#include "base/PError.h"

#include <cstdint>

namespace Ruviv {

class PParser;

namespace detail {

// Steps the parser on `steps` times, element ends included; the parser's failure, or
// PE_RESULT_CORRUPT_DATA with a line naming `what` and `name` when the data ends first.
[[nodiscard]] PResult stepElements(PParser& parser, uint32_t steps, const char* what, const char* name);

// Reads the 16 floats of a matrix, column by column, from the data of the current element.
[[nodiscard]] PResult readMatrixData(PParser& parser, float* values);

} // namespace detail

} // namespace Ruviv
