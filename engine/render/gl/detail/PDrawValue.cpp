/*
 * Resolves the value a shader parameter draws with, from instance to group and then along object
 * links.
 */
#include "render/gl/detail/PDrawValue.h"

#include "render/PShaderGroup.h"
#include "render/PShaderInstance.h"
#include "render/PShaderParameterObject.h"

namespace Ruviv::Extra {

namespace {

constexpr uint32_t kMaximumObjectLinks = 64;

} // namespace

const PShaderParameterValue* findDrawValue(const PShaderInstance* instance, uint32_t index)
{
    if (instance == nullptr) {
        return nullptr;
    }
    const PShaderParameterValue* value = instance->getValue(index);
    if (value == nullptr && instance->getShaderGroup() != nullptr) {
        value = instance->getShaderGroup()->getValue(index);
    }
    // A cycle ends after 64 steps with the value reached by then, not with null; a null start
    // skips the loop.
    for (uint32_t steps = 0; value != nullptr && value->object != nullptr && steps < kMaximumObjectLinks;
         ++steps) {
        value = value->object;
    }
    return value;
}

} // namespace Ruviv::Extra
