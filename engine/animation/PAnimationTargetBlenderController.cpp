#include "animation/PAnimationTargetBlenderController.h"

#include "animation/PAnimationNetworkInstance.h"
#include "animation/PMorphModifierWeightsUserDataObject.h"
#include "animation/detail/PDataSourceLink.h"
#include "animation/detail/PMorphWeightsParameter.h"
#include "core/PAnimationChannelType.h"
#include "core/PLinkHandler.h"
#include "core/PLinkRequest.h"
#include "core/PParser.h"
#include "core/PUserAttribute.h"
#include "math/VectormathMatrix.h"
#include "math/VectormathQuat.h"
#include "render/PShaderInstance.h"
#include "scene/PCameraNode.h"
#include "scene/PLightNode.h"
#include "scene/PNode.h"

#include <cmath>
#include <cstring>

namespace Ruviv {

namespace {

using Vectormath::Aos::Matrix3;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Quat;
using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;

uint32_t dataSourceAttributeId = 0;
const PAttributeDescriptor kTargetBlenderAttributes[] = {
    {"dataSource", &dataSourceAttributeId, PAttributeType::String},
};

// The built-in key types by id.
enum KeyType : uint32_t {
    kRotation = 1,
    kTranslation = 2,
    kScale = 3,
    kShaderInstanceParameter = 4,
    kShaderInstanceFloatParameter = 5,
    kLightColor = 6,
    kCameraFov = 7,
    kCameraZNear = 8,
    kCameraZFar = 9,
    kCameraLeft = 10,
    kCameraBottom = 13,
    kMorphTargetWeight1 = 14,
    kMorphTargetWeight2 = 15,
    kMorphTargetWeight3 = 16,
    kMorphTargetWeight4 = 17,
    kUserAttributeBool = 18,
    kUserAttributeInt = 19,
    kUserAttributeFloat = 20,
    kUserAttributeVector = 21,
    kNotBuiltIn = 0xFFFFFFFFu,
};

enum PendingFlags : uint32_t {
    kPendingRotation = 1,
    kPendingScale = 2,
    kPendingTranslation = 4,
    // Left, right, top and bottom follow as 8, 16, 32 and 64.
    kPendingCameraLeft = 8,
    kPendingTransform = kPendingRotation | kPendingScale | kPendingTranslation,
    kPendingCamera = 8 | 16 | 32 | 64,
};

uint32_t builtInId(const PAnimationChannelType* type)
{
    const PAnimationChannelType* builtIns = PAnimationChannelType::getBuiltInTypes();
    return type >= builtIns && type < builtIns + PAnimationChannelType::kBuiltInCount
               ? static_cast<uint32_t>(type - builtIns)
               : kNotBuiltIn;
}

// v.x converted toward zero, held to the 32-bit range (0 for NaN): animated values are not
// trusted to stay inside what an int can hold.
int32_t truncateToInt(float value)
{
    if (!(value == value)) {
        return 0;
    }
    if (value >= 2147483648.0f) {
        return INT32_MAX;
    }
    if (value <= -2147483648.0f) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(value);
}

// What one target object is given by the slots of its group.
struct PendingValues
{
    uint32_t flags = 0;
    Quat rotation;
    Vector3 scale{1.0f};
    Vector3 translation{0.0f};
    // Left, right, top, bottom.
    float extents[4] = {};
};

// The text after the "#" that follows the first character of a target name, or null.
const char* parameterName(const char* name)
{
    const char* hash = name != nullptr && name[0] != '\0' ? std::strchr(name + 1, '#') : nullptr;
    return hash != nullptr ? hash + 1 : nullptr;
}

void applyShaderParameter(PObject* object, const char* name, const float* value, bool asFloat)
{
    const char* parameter = parameterName(name);
    if (parameter == nullptr || object == nullptr || !object->isA(&PShaderInstance::classDescriptor)) {
        return;
    }
    auto* instance = static_cast<PShaderInstance*>(object);
    if (asFloat) {
        (void)instance->setParameterFloatByName(parameter, value[0], 0);
    } else {
        (void)instance->setParameterVector4ByName(parameter, Vector4(value[0], value[1], value[2], value[3]),
                                                  0);
    }
}

void applyMorphWeight(PObject* object, const char* name, int32_t index, float value)
{
    if (parameterName(name) == nullptr || object == nullptr) {
        return;
    }
    const PClassDescriptor* weightsClass = &PMorphModifierWeightsUserDataObject::classDescriptor;
    PObject* weights = object->isA(weightsClass) ? object : object->findUserDataOfType(weightsClass);
    if (weights != nullptr && index >= 0) {
        (void)static_cast<PMorphModifierWeightsUserDataObject*>(weights)->setWeight(uint32_t(index), value);
    }
}

void applyUserAttribute(PObject* object, const PUserAttributeSemantic* semantic, uint32_t keyType,
                        const float* value)
{
    if (semantic == nullptr || object == nullptr || !object->isA(&PUserAttributeList::classDescriptor)) {
        return;
    }
    auto* list = static_cast<PUserAttributeList*>(object);
    for (uint32_t i = 0; i < list->getCount(); ++i) {
        PUserAttribute& attribute = list->getAttribute(i);
        if (attribute.getSemantic() != semantic) {
            continue;
        }
        switch (keyType) {
        case kUserAttributeBool:
            attribute.setBool(value[0] > 0.5f);
            break;
        case kUserAttributeInt:
            attribute.setInt(truncateToInt(value[0]));
            break;
        case kUserAttributeFloat:
            attribute.setFloat(value[0]);
            break;
        default:
            attribute.setVector(Vector4(value[0], value[1], value[2], value[3]));
            break;
        }
        return;
    }
}

void applyLightColor(PObject* object, const float* value)
{
    if (object != nullptr && object->isA(&PLightNode::classDescriptor)) {
        static_cast<PLightNode*>(object)->setColor(Vector4(value[0], value[1], value[2], value[3]));
    }
}

void applyCameraValue(PObject* object, uint32_t keyType, float value)
{
    if (object == nullptr || !object->isA(&PCameraNode::classDescriptor)) {
        return;
    }
    auto* camera = static_cast<PCameraNode*>(object);
    if (keyType == kCameraFov) {
        camera->setFOV(value);
    } else if (keyType == kCameraZNear) {
        camera->setNearPlane(value);
    } else {
        camera->setFarPlane(value);
    }
}

// One slot of a group: values that combine per object are kept pending, the others are set now.
void applySlot(const PAnimationSlot& slot, const PAnimationTargetBinding& binding, const char* name,
               PendingValues& pending)
{
    const float* v = slot.value;
    const uint32_t keyType = builtInId(slot.entry.keyType);
    switch (keyType) {
    case kRotation: {
        const Quat q(v[0], v[1], v[2], v[3]);
        // A zero quaternion has no direction; it stands for no rotation rather than a NaN matrix.
        pending.rotation = norm(q) > 0.0f ? normalize(q) : Quat::identity();
        pending.flags |= kPendingRotation;
        break;
    }
    case kScale:
        pending.scale = Vector3(v[0], v[1], v[2]);
        pending.flags |= kPendingScale;
        break;
    case kTranslation:
        pending.translation = Vector3(v[0], v[1], v[2]);
        pending.flags |= kPendingTranslation;
        break;
    case kCameraLeft:
    case kCameraLeft + 1:
    case kCameraLeft + 2:
    case kCameraBottom:
        pending.extents[keyType - kCameraLeft] = v[0];
        pending.flags |= kPendingCameraLeft << (keyType - kCameraLeft);
        break;
    case kCameraFov:
    case kCameraZNear:
    case kCameraZFar:
        applyCameraValue(binding.object, keyType, v[0]);
        break;
    case kLightColor:
        applyLightColor(binding.object, v);
        break;
    case kShaderInstanceParameter:
    case kShaderInstanceFloatParameter:
        applyShaderParameter(binding.object, name, v, keyType == kShaderInstanceFloatParameter);
        break;
    case kMorphTargetWeight1:
        applyMorphWeight(binding.object, name, binding.getIndex(), v[0]);
        break;
    case kMorphTargetWeight2:
    case kMorphTargetWeight3:
    case kMorphTargetWeight4:
        // The weights matrix's first column is the slot's value, the other columns are 0.
        detail::setMorphWeightsParameter(binding.object, v, 4);
        break;
    case kUserAttributeBool:
    case kUserAttributeInt:
    case kUserAttributeFloat:
    case kUserAttributeVector:
        applyUserAttribute(binding.object, binding.getSemantic(), keyType, v);
        break;
    default:
        break;
    }
}

void applyTransform(PObject* object, const PendingValues& pending)
{
    if (object == nullptr || !object->isA(&PNode::classDescriptor)) {
        return;
    }
    auto* node = static_cast<PNode*>(object);
    Matrix4 local = node->getLocalMatrix();
    const bool rotation = (pending.flags & kPendingRotation) != 0;
    const bool scale = (pending.flags & kPendingScale) != 0;
    if (rotation && scale) {
        const Matrix3 r(pending.rotation);
        local.setUpper3x3(Matrix3(r.getCol0() * pending.scale.getX(), r.getCol1() * pending.scale.getY(),
                                  r.getCol2() * pending.scale.getZ()));
    } else if (rotation) {
        local.setUpper3x3(Matrix3(pending.rotation));
    } else if (scale) {
        local.setUpper3x3(Matrix3::scale(pending.scale));
    }
    if ((pending.flags & kPendingTranslation) != 0) {
        local.setTranslation(pending.translation);
    }
    node->setLocalMatrix(local);
}

void applyExtents(PObject* object, const PendingValues& pending)
{
    if (object == nullptr || !object->isA(&PCameraNode::classDescriptor)) {
        return;
    }
    auto* camera = static_cast<PCameraNode*>(object);
    const float current[4] = {camera->getLeft(), camera->getRight(), camera->getTop(), camera->getBottom()};
    float extents[4];
    for (uint32_t i = 0; i < 4; ++i) {
        extents[i] = (pending.flags & (kPendingCameraLeft << i)) != 0 ? pending.extents[i] : current[i];
    }
    camera->setOrthographic(extents[0], extents[1], extents[3], extents[2]);
}

} // namespace

PClassDescriptor PAnimationTargetBlenderController::classDescriptor(
    "ANIMATIONTARGETBLENDERCONTROLLER", &createInstance<PAnimationTargetBlenderController>,
    &PAnimationDataSource::classDescriptor, kTargetBlenderAttributes,
    sizeof(kTargetBlenderAttributes) / sizeof(kTargetBlenderAttributes[0]));

PAnimationTargetBlenderController::PAnimationTargetBlenderController(PDatabase* database, const char* name)
    : PAnimationDataSource(database, name)
{
}

PAnimationTargetBlenderController::~PAnimationTargetBlenderController()
{
    (void)releaseLink(this, dataSource);
}

PResult PAnimationTargetBlenderController::setDataSource(PAnimationDataSource* source, PLinkHandler& handler)
{
    return linkSource(source, handler, dataSource);
}

PObject* PAnimationTargetBlenderController::getInput(uint32_t index) const
{
    return index == 0 ? dataSource : nullptr;
}

PResult PAnimationTargetBlenderController::setInput(uint32_t index, PObject* object)
{
    if (index != 0) {
        return PE_RESULT_OUT_OF_RANGE;
    }
    if (object != nullptr && !object->isA(&PAnimationDataSource::classDescriptor)) {
        return PE_RESULT_INVALID_ARGUMENT;
    }
    return setDataSource(static_cast<PAnimationDataSource*>(object), getDefaultLinkHandler());
}

uint32_t PAnimationTargetBlenderController::getInputType(uint32_t index) const
{
    return index == 0 ? kAnimationConnectionSlotArray : kAnimationConnectionNone;
}

PResult PAnimationTargetBlenderController::getInputName(uint32_t index, char* buffer, uint32_t size) const
{
    if (index != 0) {
        return PE_RESULT_OUT_OF_RANGE;
    }
    if (size < sizeof("Anim Data Source")) {
        return PE_RESULT_INSUFFICIENT_DATA;
    }
    return copyConnectionName("Anim Data Source", buffer, size);
}

bool PAnimationTargetBlenderController::visit(PAnimationHierarchyVisitContext& context,
                                              PAnimationHierarchyNode* parent)
{
    if (!context.enter(this, parent)) {
        return false;
    }
    if (dataSource != nullptr && !dataSource->visit(context, this)) {
        return false;
    }
    context.leave(this, parent);
    return true;
}

PResult PAnimationTargetBlenderController::applyToTargets(PAnimationNetworkInstance* instance,
                                                          const PAnimationSlot* slots)
{
    if (instance == nullptr || slots == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    const PAnimationSet* set = getAnimationSet();
    if (set == nullptr) {
        return PE_RESULT_NO_ERROR;
    }
    const PAnimationTargetEntry* table = set->getTargetTable();
    const uint32_t count = set->getTargetTableCount();
    for (uint32_t p = 0; p < count;) {
        const uint32_t nameIndex = table[table[p].slot].targetNameIndex;
        const PAnimationTargetBinding* binding = instance->getTargetBinding(nameIndex);
        const char* name = set->getTargetName(nameIndex);
        PendingValues pending;
        for (; p < count && table[table[p].slot].targetNameIndex == nameIndex; ++p) {
            const PAnimationSlot& slot = slots[table[p].slot];
            if (binding != nullptr && binding->object != nullptr && slot.isPresent()) {
                applySlot(slot, *binding, name, pending);
            }
        }
        if ((pending.flags & kPendingTransform) != 0) {
            applyTransform(binding->object, pending);
        }
        if ((pending.flags & kPendingCamera) != 0) {
            applyExtents(binding->object, pending);
        }
    }
    return PE_RESULT_NO_ERROR;
}

PResult PAnimationTargetBlenderController::load(PParser& parser)
{
    const PResult result = detail::loadDataSourceLink(parser, dataSourceAttributeId, this, dataSource, "PAnimationTargetBlenderController");
    return result != PE_RESULT_NO_ERROR ? result : PAnimationDataSource::load(parser);
}

PResult PAnimationTargetBlenderController::save(PParser& parser)
{
    const PResult result = detail::saveDataSourceLink(parser, dataSourceAttributeId, dataSource);
    return result != PE_RESULT_NO_ERROR ? result : PAnimationDataSource::save(parser);
}

PResult PAnimationTargetBlenderController::cloneUserData(PObject* clone, PLinkHandler& handler)
{
    const PResult result = PAnimationDataSource::cloneUserData(clone, handler);
    return result != PE_RESULT_NO_ERROR
               ? result
               : detail::cloneDataSourceLink(handler, clone, dataSource, static_cast<PAnimationTargetBlenderController*>(clone)->dataSource);
}

void PAnimationTargetBlenderController::releaseLinks()
{
    (void)releaseLink(this, dataSource);
    PAnimationDataSource::releaseLinks();
}

} // namespace Ruviv
