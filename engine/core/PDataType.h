#pragma once

#include "base/PSimpleList.h"

#include <cstdint>

namespace Ruviv {

// How one element of a vertex or index stream is encoded: its scalar family, component count and
// bytes. The built-in types form a fixed table addressed by id (code) and by name (files); further
// types can be registered at run time (PRegisteredDataType).
struct PDataType
{
    // Packs a component count (high 16 bits) and the size of one component in bytes (low 16 bits).
    static constexpr uint32_t packShape(uint32_t componentCount, uint32_t componentSize)
    {
        return (componentCount << 16) | (componentSize & 0xFFFFu);
    }

    const char* name = nullptr;
    uint32_t packedShape = 0;
    // Bytes of one element.
    uint32_t size = 0;
    // Id of the first type of the element's scalar family: 0 for every float type, 4 for the uint types.
    uint32_t baseType = 0;
    uint32_t id = 0;

    const char* getName() const { return name; }
    uint32_t getComponentCount() const { return packedShape >> 16; }
    uint32_t getComponentSize() const { return packedShape & 0xFFFFu; }
    uint32_t getSize() const { return size; }
    uint32_t getBaseType() const { return baseType; }
    uint32_t getId() const { return id; }
};

// Ids of the built-in data types (their rows in the table), the id of a failed lookup and the first id
// of the types registered at run time.
enum PDataTypeId : uint32_t {
    kDataTypeFloat = 0,
    kDataTypeFloat2 = 1,
    kDataTypeFloat3 = 2,
    kDataTypeFloat4 = 3,
    kDataTypeUint = 4,
    kDataTypeUint2 = 5,
    kDataTypeUint3 = 6,
    kDataTypeUint4 = 7,
    kDataTypeShort = 8,
    kDataTypeShort2 = 9,
    kDataTypeShort3 = 10,
    kDataTypeShort4 = 11,
    kDataTypeUshort = 12,
    kDataTypeUshort2 = 13,
    kDataTypeUshort3 = 14,
    kDataTypeUshort4 = 15,
    kDataTypeUchar = 16,
    kDataTypeUchar2 = 17,
    kDataTypeUchar3 = 18,
    kDataTypeUchar4 = 19,
    kDataTypeInt = 20,
    kDataTypeInt2 = 21,
    kDataTypeInt3 = 22,
    kDataTypeInt4 = 23,
    kDataTypeHalf = 24,
    kDataTypeHalf2 = 25,
    kDataTypeHalf3 = 26,
    kDataTypeHalf4 = 27,
    kDataTypeChar = 28,
    kDataTypeFloat3x4 = 29,
    kDataTypeFloat4x4 = 30,
    kDataType11_11_10 = 31,
    kDataTypeShortun = 32,
    kDataTypeShortun2 = 33,
    kDataTypeShortun3 = 34,
    kDataTypeShortun4 = 35,
    // "NULL": no type; unset stream definitions and index sources start with it. Its element size is 0.
    kDataTypeNull = 36,
    // What a failed name lookup returns; it names no type, and also counts the built-in types.
    kDataTypeNotFound = 37,
    kFirstRegisteredDataTypeId = 38,
};

// The data type of an id: the table row for ids 0-36, a registered type for ids from 38, null for 37
// and for ids nobody registered. The record is constant and lives as long as its registration.
const PDataType* getRenderDataType(uint32_t id);

// The id of the data type of that name: the table rows in id order, then the registered types, both
// compared exactly (letter case counts); kDataTypeNotFound for a null or unknown name.
uint32_t findRenderDataTypeId(const char* name);

// True for the three types index data may have: "uchar", "ushort" and "uint".
constexpr bool isIndexDataType(uint32_t id)
{
    return id == kDataTypeUchar || id == kDataTypeUshort || id == kDataTypeUint;
}

// A data type registered at run time for as long as the object lives: construction takes the next id
// (38, 39, ... in registration order) and enters the registrant's record, destruction removes it. The
// record must outlive the registration. Register and unregister on the main thread while no load runs;
// lookups may run on any thread.
class PRegisteredDataType : public PSimpleListElement<PRegisteredDataType>
{
public:
    explicit PRegisteredDataType(const PDataType* dataType);
    ~PRegisteredDataType();
    PRegisteredDataType(const PRegisteredDataType&) = delete;
    PRegisteredDataType& operator=(const PRegisteredDataType&) = delete;

    uint32_t getId() const { return id; }
    const PDataType* getDataType() const { return dataType; }

    // The registered types, newest first; getNext walks on.
    static const PRegisteredDataType* getFirst();

private:
    uint32_t id = 0;
    const PDataType* dataType = nullptr;
};

} // namespace Ruviv
