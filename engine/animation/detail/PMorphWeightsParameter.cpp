/*
 * Packs morph weights into a matrix parameter, checking the object's class at run time so that
 * callers may pass null or an object of another class.
 */
#include "animation/detail/PMorphWeightsParameter.h"

#include "animation/PModifierNetworkInstance.h"
#include "math/VectormathMatrix.h"

#include <algorithm>

namespace Ruviv::detail {

void setMorphWeightsParameter(PObject* object, const float* values, uint32_t count)
{
    if (object == nullptr || !object->isA(&PModifierNetworkInstance::classDescriptor)) {
        return;
    }
    // Zeroed first, so short input leaves zeros behind it: 5 values fill the first column and the
    // x of the second. The std::min keeps longer input inside the array.
    float weights[kMaxMorphWeights] = {};
    std::copy_n(values, std::min(count, kMaxMorphWeights), weights);
    const Vectormath::Aos::Matrix4 matrix(
        Vectormath::Aos::Vector4(weights[0], weights[1], weights[2], weights[3]),
        Vectormath::Aos::Vector4(weights[4], weights[5], weights[6], weights[7]),
        Vectormath::Aos::Vector4(weights[8], weights[9], weights[10], weights[11]),
        Vectormath::Aos::Vector4(weights[12], weights[13], weights[14], weights[15]));
    (void)static_cast<PModifierNetworkInstance*>(object)->setParameterMatrix4ByName("weights", matrix, 0);
}

} // namespace Ruviv::detail
