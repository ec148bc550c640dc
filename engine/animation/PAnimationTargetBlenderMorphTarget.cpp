#include "animation/PAnimationTargetBlenderMorphTarget.h"

#include "animation/PAnimationNetworkInstanceMorphTarget.h"
#include "animation/detail/PMorphWeightsParameter.h"
#include "core/PAnimationChannelType.h"

#include <algorithm>

namespace Ruviv {

namespace {

// A slot carries at most four values, whatever its key type announces.
constexpr uint32_t kSlotValueCount = sizeof(PAnimationSlot::value) / sizeof(float);

} // namespace

PClassDescriptor PAnimationTargetBlenderMorphTarget::classDescriptor(
    "ANIMATIONTARGETBLENDERMORPHTARGET", &createInstance<PAnimationTargetBlenderMorphTarget>,
    &PAnimationTargetBlenderController::classDescriptor, nullptr, 0);

PAnimationTargetBlenderMorphTarget::PAnimationTargetBlenderMorphTarget(PDatabase* database, const char* name)
    : PAnimationTargetBlenderController(database, name)
{
}

PAnimationTargetBlenderMorphTarget::~PAnimationTargetBlenderMorphTarget() = default;

PResult PAnimationTargetBlenderMorphTarget::applyToTargets(PAnimationNetworkInstance* instance,
                                                           const PAnimationSlot* slots)
{
    if (instance == nullptr || slots == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    if (!instance->isA(&PAnimationNetworkInstanceMorphTarget::classDescriptor)) {
        return PE_RESULT_INSUFFICIENT_INFORMATION;
    }
    const PAnimationSet* set = getAnimationSet();
    if (set == nullptr) {
        return PE_RESULT_NO_ERROR;
    }
    const PAnimationTargetEntry* table = set->getTargetTable();
    for (uint32_t j = 0; j < set->getTargetTableCount(); ++j) {
        const PAnimationSlot& slot = slots[j];
        if (!slot.isPresent()) {
            continue;
        }
        const PAnimationTargetBinding* binding = instance->getTargetBinding(table[j].targetNameIndex);
        if (binding != nullptr) {
            const uint32_t count = std::min(slot.entry.keyType->getComponentCount(), kSlotValueCount);
            detail::setMorphWeightsParameter(binding->object, slot.value, count);
        }
    }
    return PE_RESULT_NO_ERROR;
}

} // namespace Ruviv
