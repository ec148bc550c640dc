#pragma once

#include "base/PError.h"

#include <cstdint>

namespace Ruviv {

class PModifierNetwork;
class PRenderType;

// Queries on a prepared network that follow a stream's render type through pass-through modifiers:
// the k-th output without render type of a modifier carries its k-th input without render type.

// Index of output j of modifier m in the network's output table; the output count when out of range.
uint32_t getNetworkOutputIndex(const PModifierNetwork& network, uint32_t modifier, uint32_t output);

// Where network output o's data gets its meaning: renderType set to the first typed output met
// going upstream, or null and networkInput set to the network input it passes through from.
// 3 for a bad index, 5 when an untyped output has no untyped input to pair with.
[[nodiscard]] PResult traceOutputType(const PModifierNetwork& network, uint32_t output,
                                      const PRenderType*& renderType, uint32_t& networkInput);
// Where network input i's data goes: renderType set to the first typed input met going downstream
// (the consumer is the first later modifier reading the output), or null and networkOutput set to
// the network output it ends in; dataTypeId is the input's own data type. 3 bad index, 5 as above.
[[nodiscard]] PResult traceInputType(const PModifierNetwork& network, uint32_t input,
                                     const PRenderType*& renderType, uint32_t& dataTypeId,
                                     uint32_t& networkOutput);

} // namespace Ruviv
