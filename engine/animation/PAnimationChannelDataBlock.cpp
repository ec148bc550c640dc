/*
 * Keeps animation keys as one flat float array and moves it between memory, a parser and clones.
 * New storage is filled completely before install frees the old array and takes over pointer, type
 * and count together, so a failed resize leaves the block as it was. Loading empties the block
 * first: load reads the attributes and the base object, then hands the declared count to readKeys
 * through keyCount, and readKeys installs the array only when every float has arrived. Saving
 * writes the same parts in the order load expects them.
 */
#include "animation/PAnimationChannelDataBlock.h"

#include "base/PMemory.h"
#include "base/PPrint.h"
#include "core/PAnimationChannelType.h"
#include "core/PDataType.h"
#include "core/PParser.h"

#include <algorithm>
#include <cstring>

namespace Ruviv {

namespace {

// The attribute table holds the addresses of these ids; load and save pass the ids to the parser
// to name an attribute.
uint32_t keyCountAttributeId = 0;
uint32_t keyTypeAttributeId = 0;
const PAttributeDescriptor kBlockAttributes[] = {
    {"keyCount", &keyCountAttributeId, PAttributeType::Integer},
    {"keyType", &keyTypeAttributeId, PAttributeType::String},
};

// Floats read from a file per step: the storage grows with the floats actually there, so a key
// count that claims more than the file holds costs no more memory than the file does.
constexpr size_t kReadChunkFloats = 16384;

// Floats of the storage of `count` keys of `components` floats: the keys and a tail of at least
// four floats.
size_t storageFloats(uint32_t count, uint32_t components)
{
    // Ten keys of three floats take 30 + 4 = 34 floats. The product is formed in size_t, so a
    // large count does not wrap at 32 bits. A count of zero still gives the tail, which readKeys
    // uses to get the tail size alone.
    return size_t(count) * components + std::max<uint32_t>(4, components);
}

float* allocateStorage(uint32_t count, uint32_t components)
{
    return static_cast<float*>(PMemory::allocate(storageFloats(count, components) * sizeof(float)));
}

const PDataType* floatType()
{
    return getRenderDataType(kDataTypeFloat);
}

} // namespace

PClassDescriptor PAnimationChannelDataBlock::classDescriptor("ANIMATIONCHANNELDATABLOCK",
                                                             &createInstance<PAnimationChannelDataBlock>,
                                                             &PObject::classDescriptor, kBlockAttributes,
                                                             sizeof(kBlockAttributes) /
                                                                 sizeof(kBlockAttributes[0]));
// Only names the child element: it has no create function, no parent class and no attributes.
PClassDescriptor PAnimationChannelDataBlock::keysClass("KEYS", nullptr, nullptr, nullptr, 0);

PAnimationChannelDataBlock::PAnimationChannelDataBlock(PDatabase* database, const char* name)
    : PObject(database, name)
{
}

PAnimationChannelDataBlock::~PAnimationChannelDataBlock()
{
    PMemory::freeAligned(keys);
}

uint32_t PAnimationChannelDataBlock::getComponentCount() const
{
    return keyType != nullptr ? keyType->getComponentCount() : 0;
}

// Takes ownership of `storage` and frees the present array, so a caller must copy what it needs
// out of `keys` first. The storage must come from PMemory and hold `count` keys of `type` plus the
// tail.
void PAnimationChannelDataBlock::install(const PAnimationChannelType* type, float* storage, uint32_t count)
{
    PMemory::freeAligned(keys);
    keys = storage;
    keyType = type;
    keyCount = count;
}

PResult PAnimationChannelDataBlock::setKeyCount(const PAnimationChannelType* newType, uint32_t count)
{
    const PAnimationChannelType* type = newType != nullptr ? newType : keyType;
    if (type == nullptr) {
        return PE_RESULT_INSUFFICIENT_INFORMATION;
    }
    const uint32_t components = type->getComponentCount();
    float* storage = allocateStorage(count, components);
    if (storage == nullptr) {
        return PE_RESULT_OUT_OF_MEMORY;
    }
    // Clears the added keys, the components the old type did not have and the tail in one go; the
    // copy below then overwrites only what is kept.
    std::memset(storage, 0, storageFloats(count, components) * sizeof(float));
    const uint32_t kept = std::min(count, keyCount);
    const uint32_t oldComponents = getComponentCount();
    const uint32_t copied = std::min(components, oldComponents);
    // Copies key by key because the two strides can differ: from three to four components, key 2
    // moves from float 6 to float 8 and its fourth float stays zero. An empty block has kept = 0,
    // so its null `keys` is not read.
    for (uint32_t k = 0; k < kept; ++k) {
        std::memcpy(storage + size_t(k) * components, keys + size_t(k) * oldComponents,
                    copied * sizeof(float));
    }
    install(type, storage, count);
    return PE_RESULT_NO_ERROR;
}

bool PAnimationChannelDataBlock::isEqual(const PAnimationChannelDataBlock& other) const
{
    if (keyType != other.keyType || keyCount != other.keyCount) {
        return false;
    }
    // Only the keys are compared, not the tail. The float comparison takes 0.0 and -0.0 as equal,
    // which a byte comparison would not, and a block holding a NaN differs even from itself.
    const size_t floats = size_t(keyCount) * getComponentCount();
    for (size_t i = 0; i < floats; ++i) {
        if (!(keys[i] == other.keys[i])) {
            return false;
        }
    }
    return true;
}

PResult PAnimationChannelDataBlock::load(PParser& parser)
{
    int32_t declaredCount = 0;
    // The count is read as a signed integer so that a negative one can be turned down before the
    // cast to unsigned below.
    if (!parser.getAttributeValue(keyCountAttributeId, &declaredCount) || declaredCount < 0) {
        printf("PAnimationChannelDataBlock::load : element without a valid \"keyCount\"\n");
        return PE_RESULT_CORRUPT_DATA;
    }
    const char* typeName = nullptr;
    const PAnimationChannelType* type = nullptr;
    if (parser.readStringAttribute(keyTypeAttributeId, typeName) && typeName[0] != '\0') {
        type = PAnimationChannelType::find(typeName);
        if (type == nullptr) {
            printf("PAnimationChannelDataBlock::load : unknown key type \"%s\"\n", typeName);
            return PE_RESULT_CORRUPT_DATA;
        }
    }
    // The keys are installed once they are read; until then the block stays empty and typed.
    install(type, nullptr, 0);
    const auto count = static_cast<uint32_t>(declaredCount);
    PResult result = PObject::load(parser);
    // Without a key type there is no size for a key, so the declared count is dropped and the
    // block stays empty; no "KEYS" child is asked for.
    if (result != PE_RESULT_NO_ERROR || type == nullptr) {
        return result;
    }
    if (!parser.isCurrentElement(&keysClass)) {
        printf("PAnimationChannelDataBlock::load : %s has no \"KEYS\" for its %u keys\n", getName(), count);
        return PE_RESULT_CORRUPT_DATA;
    }
    // Only passes the count to readKeys, which sets the field back to zero before anything can
    // fail.
    keyCount = count;
    result = readKeys(parser);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    // Both steps past the keys must succeed. An error the parser reports itself goes before the
    // general corrupt-data result. The keys are already installed here and stay so even on
    // failure.
    if (!parser.nextElement(true) || !parser.nextElement(true)) {
        return parser.getStatus() != PE_RESULT_NO_ERROR ? parser.getStatus() : PE_RESULT_CORRUPT_DATA;
    }
    return PE_RESULT_NO_ERROR;
}

// keyCount holds the declared count while the keys are read; on failure the block is left empty.
PResult PAnimationChannelDataBlock::readKeys(PParser& parser)
{
    const uint32_t count = keyCount;
    keyCount = 0;
    const uint32_t components = getComponentCount();
    // An example with 10000 keys of four floats: total is 40000 and tail 4. The buffer grows to
    // 16388, 32772 and then 40004 floats, with reads of 16384, 16384 and 7232 floats.
    const size_t total = size_t(count) * components;
    const size_t tail = storageFloats(0, components);
    float* buffer = nullptr;
    size_t capacity = 0;
    size_t filled = 0;
    for (;;) {
        const size_t wanted = std::min(total, filled + kReadChunkFloats);
        if (wanted + tail > capacity) {
            // Growing to at least twice the filled part keeps the copying in proportion to the
            // total for long arrays. The cap at `total` leaves no slack beyond the tail in the
            // last buffer.
            const size_t grown = std::min(total, std::max(wanted, filled * 2)) + tail;
            auto* larger = static_cast<float*>(PMemory::allocate(grown * sizeof(float)));
            if (larger == nullptr) {
                PMemory::freeAligned(buffer);
                return PE_RESULT_OUT_OF_MEMORY;
            }
            if (filled != 0) {
                std::memcpy(larger, buffer, filled * sizeof(float));
            }
            PMemory::freeAligned(buffer);
            buffer = larger;
            capacity = grown;
        }
        // Tested after the allocation, so that a count of zero also gets a buffer for the tail
        // that is cleared below.
        if (filled == total) {
            break;
        }
        PResult result =
            parser.readData(floatType(), buffer + filled, static_cast<uint32_t>(wanted - filled));
        if (result != PE_RESULT_NO_ERROR) {
            PMemory::freeAligned(buffer);
            return result;
        }
        filled = wanted;
    }
    // The buffer is not cleared when allocated and the reads fill only the keys, so the tail is
    // zeroed here.
    std::memset(buffer + total, 0, tail * sizeof(float));
    install(keyType, buffer, count);
    return PE_RESULT_NO_ERROR;
}

PResult PAnimationChannelDataBlock::save(PParser& parser)
{
    const auto count = static_cast<int32_t>(keyCount);
    PResult result = parser.setAttributeValue(keyCountAttributeId, PAttributeType::Integer, &count);
    if (result == PE_RESULT_NO_ERROR && keyType != nullptr) {
        result = parser.setAttributeValue(keyTypeAttributeId, PAttributeType::String, keyType->getName());
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = PObject::save(parser);
    }
    if (result != PE_RESULT_NO_ERROR || keyType == nullptr) {
        return result;
    }
    result = parser.beginElement(&keysClass);
    const uint32_t floats = keyCount * getComponentCount();
    // A typed block without keys still writes an empty "KEYS" element, since load turns down a
    // typed block that lacks it. An untyped block has returned before this point.
    if (result != PE_RESULT_NO_ERROR || floats == 0) {
        return result == PE_RESULT_NO_ERROR ? parser.endEmptyElement() : result;
    }
    result = parser.writeData(floatType(), keys, floats);
    return result == PE_RESULT_NO_ERROR ? parser.endElement(&keysClass) : result;
}

PResult PAnimationChannelDataBlock::cloneUserData(PObject* clone, PLinkHandler& handler)
{
    PResult result = PObject::cloneUserData(clone, handler);
    if (result != PE_RESULT_NO_ERROR || keyType == nullptr) {
        return result;
    }
    // The cast is unchecked: the clone must be a block of this class.
    auto* copy = static_cast<PAnimationChannelDataBlock*>(clone);
    // Gives the clone storage of its own with the same type and count, so both arrays have the
    // same layout and one copy moves all keys. An untyped source leaves the clone's keys alone.
    result = copy->setKeyCount(keyType, keyCount);
    if (result == PE_RESULT_NO_ERROR && keyCount != 0) {
        std::memcpy(copy->keys, keys, size_t(keyCount) * getComponentCount() * sizeof(float));
    }
    return result;
}

} // namespace Ruviv
