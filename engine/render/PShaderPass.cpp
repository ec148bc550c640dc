/*
 * Copies a pass's program references and index maps from another pass, and empties the maps.
 */
#include "render/PShaderPass.h"

#include <cstring>

namespace Ruviv {

namespace {

PResult copyMap(PArray<int32_t>& target, const PArray<int32_t>& source)
{
    PResult result = target.setCount(source.getCount());
    // An empty source skips memcpy, whose pointers must be valid even for zero bytes.
    if (result == PE_RESULT_NO_ERROR && source.getCount() != 0) {
        std::memcpy(target.getData(), source.getData(), size_t{source.getCount()} * sizeof(int32_t));
    }
    return result;
}

} // namespace

// Stops at the first map that cannot be sized. The fields and maps copied before it keep their new
// contents, so after a failure the pass is a mixture.
PResult PShaderPass::copyProgramsFrom(const PShaderPass& other)
{
    groupPass = other.groupPass;
    vertexCode = other.vertexCode;
    fragmentCode = other.fragmentCode;
    PResult result = copyMap(streamMap, other.streamMap);
    if (result == PE_RESULT_NO_ERROR) {
        result = copyMap(vertexParameterMap, other.vertexParameterMap);
    }
    return result == PE_RESULT_NO_ERROR ? copyMap(fragmentParameterMap, other.fragmentParameterMap) : result;
}

void PShaderPass::clearMaps()
{
    (void)streamMap.setCount(0);
    (void)vertexParameterMap.setCount(0);
    (void)fragmentParameterMap.setCount(0);
}

} // namespace Ruviv
