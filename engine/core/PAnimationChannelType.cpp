/*
 * Keeps the global list of animation channel types, hands out their ids and orders channel entries
 * by them. Constructing a type only gives it an id; it can be found by name after registerType.
 * The engine calls initialiseList first, as it readies the lock that guards the list, then
 * registerBuiltInTypes, and terminateList at the end.
 */
#include "core/PAnimationChannelType.h"

#include "base/PMutex.h"
#include "base/PNamedRegistry.h"

#include <atomic>

namespace Ruviv {

namespace {

// Constant-initialised: the list is empty before any static constructor runs.
constinit PNamedRegistry<PAnimationChannelType> registry;
// Types made after the built-in ones take the ids from kBuiltInCount up.
std::atomic<uint32_t> nextTypeId{PAnimationChannelType::kBuiltInCount};

} // namespace

// The built-in types with their fixed ids, whatever the order in which static objects of other
// files are constructed: sorted channel entries then come out the same in every build.
struct PBuiltInChannelTypes
{
    using B = PAnimationChannelType::BuiltIn;
    // Each row gives name, component count, kind and id. The id must equal the row's position,
    // since getBuiltInTypes promises id order: "Rotation" has 4 components, kind 1 and id 1.
    PAnimationChannelType types[PAnimationChannelType::kBuiltInCount] = {
        {B{}, "Time", 1, 0, 0},
        {B{}, "Rotation", 4, 1, 1},
        {B{}, "Translation", 3, 4, 2},
        {B{}, "Scale", 3, 2, 3},
        {B{}, "ShaderInstanceParameter", 4, 0, 4},
        {B{}, "ShaderInstanceFloatParameter", 1, 0, 5},
        {B{}, "LightColor", 4, 0, 6},
        {B{}, "CameraFov", 1, 0, 7},
        {B{}, "CameraZNear", 1, 0, 8},
        {B{}, "CameraZFar", 1, 0, 9},
        {B{}, "CameraLeft", 1, 0, 10},
        {B{}, "CameraRight", 1, 0, 11},
        {B{}, "CameraTop", 1, 0, 12},
        {B{}, "CameraBottom", 1, 0, 13},
        {B{}, "MorphTargetWeight1", 1, 0, 14},
        {B{}, "MorphTargetWeight2", 2, 0, 15},
        {B{}, "MorphTargetWeight3", 3, 0, 16},
        {B{}, "MorphTargetWeight4", 4, 0, 17},
        {B{}, "UserAttributeBool", 1, 8, 18},
        {B{}, "UserAttributeInt", 1, 8, 19},
        {B{}, "UserAttributeFloat", 1, 8, 20},
        {B{}, "UserAttributeVector", 1, 8, 21},
    };
};

namespace {

PBuiltInChannelTypes builtInTypes;

} // namespace

// fetch_add returns the old value, so the first type made this way gets id 22 and the next 23,
// even when threads construct types at once.
PAnimationChannelType::PAnimationChannelType(const char* name, uint32_t componentCount, uint32_t kind)
    : PNamedListEntry(name), componentCount(componentCount), kind(kind), id(nextTypeId.fetch_add(1))
{
}

PAnimationChannelType::PAnimationChannelType(BuiltIn, const char* name, uint32_t componentCount,
                                             uint32_t kind, uint32_t id)
    : PNamedListEntry(name), componentCount(componentCount), kind(kind), id(id)
{
}

PAnimationChannelType::~PAnimationChannelType()
{
    // The list links the objects themselves, so a destroyed type must not stay in it.
    unregisterType();
}

PResult PAnimationChannelType::registerType()
{
    return registry.add(*this);
}

void PAnimationChannelType::unregisterType()
{
    registry.remove(*this);
}

PAnimationChannelType* PAnimationChannelType::find(const char* name)
{
    return registry.find(name);
}

PAnimationChannelType* PAnimationChannelType::getBuiltInTypes()
{
    return builtInTypes.types;
}

void PAnimationChannelType::registerBuiltInTypes()
{
    for (PAnimationChannelType& type : builtInTypes.types) {
        (void)type.registerType();
    }
}

PResult PAnimationChannelType::initialiseList()
{
    return registry.getMutex().initialise();
}

void PAnimationChannelType::terminateList()
{
    PScopedMutexLock guard(registry.getMutex());
    PAnimationChannelType*& list = registry.getListLocked();
    // list refers to the registry's own head, which moves on with each removal until it is null.
    // The types themselves live on.
    while (list != nullptr) {
        (void)list->removeFromList(list);
    }
}

int compareChannelEntries(const PAnimationChannelKey& a, const PAnimationChannelKey& b)
{
    // Type 1 with value 2 gives 0x01000002 and type 2 with value 0 gives 0x02000000, so the latter
    // sorts first. Types stay apart only for ids below 256 and values below 0x1000000.
    const uint32_t keyA = (a.channelType != nullptr ? a.channelType->getId() << 24 : 0u) | a.value;
    const uint32_t keyB = (b.channelType != nullptr ? b.channelType->getId() << 24 : 0u) | b.value;
    if (keyA > keyB) {
        return -1;
    }
    return keyA < keyB ? 1 : 0;
}

} // namespace Ruviv
