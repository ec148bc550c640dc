#pragma once

#include <cstdint>

namespace Ruviv {

class PObject;

namespace detail {

// The most weights the "weights" parameter (a 4 x 4 matrix) holds.
constexpr uint32_t kMaxMorphWeights = 16;

// When `object` is a modifier network instance, sets its "weights" parameter (searched from
// parameter 0) to a matrix holding the first `count` values (at most 16) in memory order and 0 in
// the other entries. Any other object, and an instance without that parameter, is left unchanged.
void setMorphWeightsParameter(PObject* object, const float* values, uint32_t count);

} // namespace detail

} // namespace Ruviv
