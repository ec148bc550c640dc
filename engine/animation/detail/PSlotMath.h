#pragma once

#include "animation/PAnimationDataSource.h"
#include "core/PAnimationChannelType.h"
#include "math/VectormathQuat.h"

#include <cstring>

namespace Ruviv::detail {

// The four floats of a slot value as the shared vector maths quaternion and back.
inline Vectormath::Aos::Quat loadValue(const float* value)
{
    return Vectormath::Aos::Quat(value[0], value[1], value[2], value[3]);
}

inline void storeValue(const Vectormath::Aos::Quat& q, float* value)
{
    value[0] = q.getX();
    value[1] = q.getY();
    value[2] = q.getZ();
    value[3] = q.getW();
}

// The registered "Rotation" key type, read without the registry's lock (evaluation may run on a
// worker).
inline const PAnimationChannelType* rotationKeyType()
{
    return &PAnimationChannelType::getBuiltInTypes()[1];
}

// Slot j present with `value` and a copy of the context's entry j.
inline void writeSlot(PAnimationSlot& slot, const float* value, const PAnimationTargetEntry& entry)
{
    std::memcpy(slot.value, value, sizeof(slot.value));
    slot.entry = entry;
}

} // namespace Ruviv::detail
