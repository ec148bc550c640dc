#pragma once

#include <cstdint>

namespace Ruviv {

// IEEE half-precision conversions used for half-float data ("half" data types) in database files
// and vertex streams. Pure functions; any thread.

// Converts by truncation: the sign is kept, NaN stays a NaN (mantissa 1), values too large for a
// half become infinity, values too small become denormals or a signed zero.
uint16_t floatToHalf(float value);
// Exact conversion of a half to a float; a NaN comes back as a NaN with mantissa 1.
float halfToFloat(uint16_t half);

} // namespace Ruviv
