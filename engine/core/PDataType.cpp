/*
 * Looks up data types by id or by name, over a constant table of built-in types and a linked list
 * of types added at run time. Built-in ids index the table directly, which compile-time checks
 * protect. Other ids are searched for in the list, which registration objects join when
 * constructed and leave when destroyed. The list and the id counter are shared without a lock
 * here.
 */
#include "core/PDataType.h"

#include <cstring>

namespace Ruviv {

namespace {

// Derives the packed shape and the byte size from the same two numbers, so they cannot disagree:
// "float3x4" with 12 components of 4 bytes gets shape 0x000C0004 and size 48.
constexpr PDataType row(const char* name, uint32_t components, uint32_t componentSize, uint32_t baseType,
                        uint32_t id)
{
    return PDataType{name, PDataType::packShape(components, componentSize), components * componentSize,
                     baseType, id};
}

// Ids are fixed: files name types by text, code by these row numbers.
constexpr PDataType kBuiltInTypes[] = {
    row("float", 1, 4, 0, 0),      row("float2", 2, 4, 0, 1),     row("float3", 3, 4, 0, 2),
    row("float4", 4, 4, 0, 3),     row("uint", 1, 4, 4, 4),       row("uint2", 2, 4, 4, 5),
    row("uint3", 3, 4, 4, 6),      row("uint4", 4, 4, 4, 7),      row("short", 1, 2, 8, 8),
    row("short2", 2, 2, 8, 9),     row("short3", 3, 2, 8, 10),    row("short4", 4, 2, 8, 11),
    row("ushort", 1, 2, 12, 12),   row("ushort2", 2, 2, 12, 13),  row("ushort3", 3, 2, 12, 14),
    row("ushort4", 4, 2, 12, 15),  row("uchar", 1, 1, 16, 16),    row("uchar2", 2, 1, 16, 17),
    row("uchar3", 3, 1, 16, 18),   row("uchar4", 4, 1, 16, 19),   row("int", 1, 4, 20, 20),
    row("int2", 2, 4, 20, 21),     row("int3", 3, 4, 20, 22),     row("int4", 4, 4, 20, 23),
    row("half", 1, 2, 24, 24),     row("half2", 2, 2, 24, 25),    row("half3", 3, 2, 24, 26),
    row("half4", 4, 2, 24, 27),    row("char", 1, 1, 28, 28),     row("float3x4", 12, 4, 0, 29),
    row("float4x4", 16, 4, 0, 30), row("11_11_10", 1, 4, 4, 31),  row("shortun", 1, 2, 32, 32),
    row("shortun2", 2, 2, 32, 33), row("shortun3", 3, 2, 32, 34), row("shortun4", 4, 2, 32, 35),
    row("NULL", 1, 0, 36, 36),
};

static_assert(sizeof(kBuiltInTypes) / sizeof(kBuiltInTypes[0]) == kDataTypeNotFound, "37 built-in types");

// getRenderDataType uses the id as the array index, so a row inserted or moved without renumbering
// must stop the build.
constexpr bool rowsMatchTheirIds()
{
    for (uint32_t i = 0; i < kDataTypeNotFound; ++i) {
        if (kBuiltInTypes[i].id != i) {
            return false;
        }
    }
    return true;
}
static_assert(rowsMatchTheirIds(), "every row sits at its id");

// Constant-initialised so that registrations made by static constructors of other files find them
// ready.
constinit PRegisteredDataType* registeredTypes = nullptr;
// Only counts up, so an id is not handed on when its type goes: after 38 and 39 are taken and 39
// is destroyed, the next type gets 40.
constinit uint32_t nextRegisteredId = kFirstRegisteredDataTypeId;

} // namespace

const PDataType* getRenderDataType(uint32_t id)
{
    if (id < kDataTypeNotFound) {
        return &kBuiltInTypes[id];
    }
    // Id 37 also ends up here and matches nothing, because registered ids start at 38.
    for (const PRegisteredDataType* entry = registeredTypes; entry != nullptr; entry = entry->getNext()) {
        if (entry->getId() == id) {
            return entry->getDataType();
        }
    }
    return nullptr;
}

uint32_t findRenderDataTypeId(const char* name)
{
    if (name == nullptr) {
        return kDataTypeNotFound;
    }
    // The table is searched first, so a registered type that reuses a built-in name can be reached
    // by id only.
    for (const PDataType& type : kBuiltInTypes) {
        if (std::strcmp(type.name, name) == 0) {
            return type.id;
        }
    }
    for (const PRegisteredDataType* entry = registeredTypes; entry != nullptr; entry = entry->getNext()) {
        const PDataType* type = entry->getDataType();
        // An entry without a record or a name is passed over, yet it still occupies its id.
        if (type != nullptr && type->name != nullptr && std::strcmp(type->name, name) == 0) {
            return entry->getId();
        }
    }
    return kDataTypeNotFound;
}

PRegisteredDataType::PRegisteredDataType(const PDataType* dataType)
    : id(nextRegisteredId++), dataType(dataType)
{
    addToList(registeredTypes);
}

PRegisteredDataType::~PRegisteredDataType()
{
    // Only the list entry goes; the record belongs to the registrant and is not freed.
    removeFromList(registeredTypes);
}

const PRegisteredDataType* PRegisteredDataType::getFirst()
{
    return registeredTypes;
}

} // namespace Ruviv
