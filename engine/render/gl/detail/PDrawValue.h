#pragma once

#include <cstdint>

namespace Ruviv {

class PShaderInstance;
struct PShaderParameterValue;

namespace Extra {

// The value a parameter draws with: the instance's own, else its group's, then the end of the
// chain of linked parameter objects (followed a bounded number of steps, so a cycle cannot hang a
// draw). Null when there is none.
const PShaderParameterValue* findDrawValue(const PShaderInstance* instance, uint32_t index);

} // namespace Extra
} // namespace Ruviv
