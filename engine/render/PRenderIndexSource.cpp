/*
 * Holds the index array a draw call walks through, with its element type, primitive kind, restart
 * value and the lowest and highest index used. The array is either a block this object owns or
 * memory lent by a caller, and the owned flag decides who frees it. Setting a format or external
 * memory clears the index range, so computeIndexRange or setIndexRange has to come after the
 * indices are in place. Loading reads the attributes, then the base class, then the raw indices,
 * and saving writes in the same order. Replacing the array marks the bindings dirty.
 */
#include "render/PRenderIndexSource.h"

#include "base/PMemory.h"
#include "base/PPrint.h"
#include "core/PDataType.h"
#include "core/PParser.h"
#include "render/detail/PLocalBlock.h"
#include "render/PRenderInterface.h"

#include <cstring>

namespace Ruviv {

namespace {

// The attribute table below holds the addresses of these ids, while load and save pass their
// values to the parser, so an id written through the table is what both of them use.
uint32_t primitiveAttributeId = 0;
uint32_t minimumIndexAttributeId = 0;
uint32_t maximumIndexAttributeId = 0;
uint32_t primitiveRestartAttributeId = 0;
uint32_t formatAttributeId = 0;
uint32_t countAttributeId = 0;

const PAttributeDescriptor kIndexSourceAttributes[] = {
    {"primitive", &primitiveAttributeId, PAttributeType::String},
    {"minimumIndex", &minimumIndexAttributeId, PAttributeType::Integer},
    {"maximumIndex", &maximumIndexAttributeId, PAttributeType::Integer},
    {"primitiveRestart", &primitiveRestartAttributeId, PAttributeType::Integer},
    {"format", &formatAttributeId, PAttributeType::String},
    {"count", &countAttributeId, PAttributeType::Integer},
};

// The last entry has no name and carries kPrimitiveNone, the value load tests for to reject an
// unknown primitive name.
const PEnumEntry kPrimitiveTable[] = {
    {"points", kPrimitivePoints},
    {"lines", kPrimitiveLines},
    {"lineloop", kPrimitiveLineLoop},
    {"linestrip", kPrimitiveLineStrip},
    {"triangles", kPrimitiveTriangles},
    {"trianglestrip", kPrimitiveTriangleStrip},
    {"trianglefan", kPrimitiveTriangleFan},
    {"quads", kPrimitiveQuads},
    {"quadstrip", kPrimitiveQuadStrip},
    {"pointsprite", kPrimitivePointSprite},
    {nullptr, kPrimitiveNone},
};

// The index loops for one element width: the restart value compares in that width.
template <typename T> struct IndexLoops
{
    // The restart value is cut to the element width before comparing. With 0xFFFFFFFF and 16-bit
    // indices it becomes 65535 and matches; uncut, no 16-bit index could equal it.
    static bool isRestart(T value, bool restart, uint32_t restartValue)
    {
        return restart && value == static_cast<T>(restartValue);
    }

    // False when every index is the restart value.
    static bool findRange(const void* data, uint32_t count, bool restart, uint32_t restartValue,
                          uint32_t& minimum, uint32_t& maximum)
    {
        const T* indices = static_cast<const T*>(data);
        // The first index that is not a restart seeds both bounds through this flag, so the zeros
        // below never count as data. With restart value 255, the 8-bit indices 7, 255, 3 give 3 to
        // 7.
        bool found = false;
        uint32_t low = 0;
        uint32_t high = 0;
        for (uint32_t i = 0; i < count; ++i) {
            const T value = indices[i];
            if (isRestart(value, restart, restartValue)) {
                continue;
            }
            if (!found || value < low) {
                low = value;
            }
            if (!found || value > high) {
                high = value;
            }
            found = true;
        }
        // The caller's bounds stay untouched when nothing was found, which covers a count of 0 as
        // well.
        if (found) {
            minimum = low;
            maximum = high;
        }
        return found;
    }

    static bool checkRange(const void* data, uint32_t count, bool restart, uint32_t restartValue, uint32_t low,
                           uint32_t high)
    {
        const T* indices = static_cast<const T*>(data);
        bool valid = true;
        for (uint32_t i = 0; i < count; ++i) {
            const T value = indices[i];
            // Restart values are exempt because they do not address a vertex. The loop goes on
            // after a bad index so that each one is reported, and a count of 0 passes.
            if ((value < low || value > high) && !isRestart(value, restart, restartValue)) {
                printf("Index #%d (value=%d) falls outside of permissable range %d->%d\n", static_cast<int>(i),
                       static_cast<int>(value), static_cast<int>(low), static_cast<int>(high));
                valid = false;
            }
        }
        return valid;
    }
};

} // namespace

const PEnumEntry* getPrimitiveTable()
{
    return kPrimitiveTable;
}

PClassDescriptor PRenderIndexSource::classDescriptor("RENDERINDEXSOURCE", &createInstance<PRenderIndexSource>,
                                                     &PRenderInterfaceBound::classDescriptor, kIndexSourceAttributes,
                                                     sizeof(kIndexSourceAttributes) /
                                                         sizeof(kIndexSourceAttributes[0]));
// Names the element that wraps the raw indices: save opens it and loadIndices expects to stand on
// it.
PClassDescriptor PRenderIndexSource::dataClass("INDEXSOURCEDATA", nullptr, nullptr, nullptr, 0);

// A new source starts with the null data type object, whereas clearIndices leaves a null pointer,
// so code that reads the type has to cope with both.
PRenderIndexSource::PRenderIndexSource(PDatabase* database, const char* name)
    : PRenderInterfaceBound(database, name), indexType(getRenderDataType(kDataTypeNull))
{
}

PRenderIndexSource::~PRenderIndexSource()
{
    // Bindings go first, while the indices still exist and before the base destructor runs, where
    // virtual calls no longer reach this class.
    releaseBindings();
    if (owned) {
        PMemory::freeAligned(indices);
    }
}

PResult PRenderIndexSource::allocateIndices(const PDataType* type, uint32_t newCount)
{
    // Taken before the type and count are overwritten below. A new type alone counts as a size
    // change: 6 ushort indices take 12 bytes, 6 uint indices take 24.
    const bool sizeChanged = type != indexType || newCount != count;
    if (hasLocalData()) {
        // The product is formed in 64 bits, since 0x40000000 four-byte indices make 0x100000000
        // bytes, which would wrap to 0 in 32 bits.
        const uint64_t bytes = uint64_t{newCount} * (type != nullptr ? type->getSize() : 0);
        auto* array = static_cast<uint8_t*>(detail::allocateLocalBlock(static_cast<size_t>(bytes)));
        if (array == nullptr) {
            return PE_RESULT_OUT_OF_MEMORY;
        }
        // The old block is freed once the new one exists, so running out of memory leaves the
        // previous indices, type and count in place. Old contents are not carried over.
        if (owned) {
            PMemory::freeAligned(indices);
        }
        indices = array;
        allocatedCount = newCount;
        owned = true;
    }
    markBindingsDirty(hasLocalData(), sizeChanged);
    indexType = type;
    count = newCount;
    return PE_RESULT_NO_ERROR;
}

PResult PRenderIndexSource::setIndexFormat(const PDataType* type, uint32_t newCount, uint32_t kind)
{
    // A rejected type changes nothing. Past this check the primitive is replaced and the range
    // cleared, even if the allocation then fails.
    if (type == nullptr || !isIndexDataType(type->getId())) {
        return PE_RESULT_INVALID_ARGUMENT;
    }
    primitive = kind;
    (void)clearIndexRange();
    // Without local data there is no array to allocate, so just the count and type are recorded,
    // with null indices.
    if (!hasLocalData()) {
        (void)setExternalIndices(newCount, type, nullptr);
        return PE_RESULT_NO_ERROR;
    }
    return allocateIndices(type, newCount);
}

PResult PRenderIndexSource::setExternalIndices(uint32_t newCount, const PDataType* type, void* external)
{
    (void)clearIndexRange();
    // An owned block is freed before the new pointer is stored, so external must not point into
    // it. The caller keeps ownership of external and has to keep it alive while it is in use here.
    if (owned) {
        PMemory::freeAligned(indices);
    }
    // Compares against the previous allocatedCount, so this must run before that field is
    // overwritten below.
    markBindingsDirty(external != nullptr, allocatedCount != newCount);
    indices = static_cast<uint8_t*>(external);
    owned = false;
    count = newCount;
    allocatedCount = newCount;
    indexType = type;
    return PE_RESULT_NO_ERROR;
}

PResult PRenderIndexSource::clearIndices()
{
    (void)clearIndexRange();
    // Must run while owned still tells whether the block is ours to release.
    freeLocalData();
    indexType = nullptr;
    count = 0;
    allocatedCount = 0;
    owned = false;
    return PE_RESULT_NO_ERROR;
}

PResult PRenderIndexSource::setIndexRange(uint32_t minimum, uint32_t maximum)
{
    // The pair is stored without checking its order. Load treats equal bounds, such as the cleared
    // 0 and 0, as a range still to be computed.
    minimumIndex = minimum;
    maximumIndex = maximum;
    return PE_RESULT_NO_ERROR;
}

PResult PRenderIndexSource::clearIndexRange()
{
    return setIndexRange(0, 0);
}

void PRenderIndexSource::setPrimitiveRestart(bool enabled, uint32_t value)
{
    // The stored range is not updated here. Set the restart value before computeIndexRange, which
    // leaves restart indices out of the bounds.
    restartEnabled = enabled;
    restartValue = value;
}

PResult PRenderIndexSource::computeIndexRange()
{
    // Missing indices give a different result from an unusable type or an array with nothing but
    // restart values. In all these cases the previous range is kept.
    if (indices == nullptr) {
        return PE_RESULT_INSUFFICIENT_INFORMATION;
    }
    bool found = false;
    switch (indexType != nullptr ? indexType->getId() : kDataTypeNotFound) {
    case kDataTypeUchar:
        found = IndexLoops<uint8_t>::findRange(indices, count, restartEnabled, restartValue, minimumIndex,
                                               maximumIndex);
        break;
    case kDataTypeUshort:
        found = IndexLoops<uint16_t>::findRange(indices, count, restartEnabled, restartValue, minimumIndex,
                                                maximumIndex);
        break;
    case kDataTypeUint:
        found = IndexLoops<uint32_t>::findRange(indices, count, restartEnabled, restartValue, minimumIndex,
                                                maximumIndex);
        break;
    default:
        return PE_RESULT_INVALID_ARGUMENT;
    }
    return found ? PE_RESULT_NO_ERROR : PE_RESULT_INVALID_ARGUMENT;
}

bool PRenderIndexSource::validateIndexRange(uint32_t low, uint32_t high) const
{
    bool valid = true;
    // The stored range is tested as it stands. After a clear it is 0 to 0, so a low of 4 fails
    // here until the range has been filled in.
    if (minimumIndex < low) {
        printf("Render index source minimumIndex %d falls outside of specified range %d->%d\n",
               static_cast<int>(minimumIndex), static_cast<int>(low), static_cast<int>(high));
        valid = false;
    }
    if (maximumIndex > high) {
        printf("Render index source maximumIndex %d falls outside of specified range %d->%d\n",
               static_cast<int>(maximumIndex), static_cast<int>(low), static_cast<int>(high));
        valid = false;
    }
    // With no array the loops run zero times and the answer rests on the stored range alone.
    const uint32_t checked = indices != nullptr ? count : 0;
    switch (indexType != nullptr ? indexType->getId() : kDataTypeNotFound) {
    case kDataTypeUchar:
        // The loop stands before the earlier verdict in the expression, so bad indices are still
        // printed when the stored range has already failed.
        return IndexLoops<uint8_t>::checkRange(indices, checked, restartEnabled, restartValue, low, high) && valid;
    case kDataTypeUshort:
        return IndexLoops<uint16_t>::checkRange(indices, checked, restartEnabled, restartValue, low, high) && valid;
    case kDataTypeUint:
        return IndexLoops<uint32_t>::checkRange(indices, checked, restartEnabled, restartValue, low, high) && valid;
    default:
        printf("Render index source has unrecognized index data type\n");
        return false;
    }
}

bool PRenderIndexSource::draw(PRenderInterface& renderInterface, uint32_t vertexCount)
{
    // A source with no indices still supplies the primitive kind for a plain draw from vertex 0;
    // vertexCount matters in that case alone.
    if (count != 0) {
        return renderInterface.drawIndexSource(this);
    }
    return renderInterface.drawArrays(primitive, 0, vertexCount);
}

PResult PRenderIndexSource::load(PParser& parser)
{
    const char* text = nullptr;
    // Without this attribute the current primitive is kept.
    if (parser.readStringAttribute(primitiveAttributeId, text)) {
        primitive = static_cast<uint32_t>(enumValueFromName(kPrimitiveTable, text));
        if (primitive == kPrimitiveNone) {
            printf("PRenderIndexSource::load : unknown primitive \"%s\"\n", text);
            return PE_RESULT_CORRUPT_DATA;
        }
    }
    int32_t minimum = 0;
    int32_t maximum = 0;
    (void)parser.getAttributeValue(minimumIndexAttributeId, &minimum);
    (void)parser.getAttributeValue(maximumIndexAttributeId, &maximum);
    // Bounds are compared unsigned, matching how they are stored. A minimum of 10 with no maximum
    // is 10 against 0, so both drop to 0 and the range is computed further down.
    if (static_cast<uint32_t>(minimum) > static_cast<uint32_t>(maximum)) {
        minimum = 0;
        maximum = 0;
    }
    int32_t restart = 0;
    // The presence of the attribute is what switches restart on, so a restart value of 0 is valid.
    if (parser.getAttributeValue(primitiveRestartAttributeId, &restart)) {
        setPrimitiveRestart(true, static_cast<uint32_t>(restart));
    }
    int32_t countValue = 0;
    const char* format = nullptr;
    if (!parser.getAttributeValue(countAttributeId, &countValue) || !parser.readStringAttribute(formatAttributeId, format)) {
        printf("PRenderIndexSource::load : an index source needs \"count\" and \"format\"\n");
        return PE_RESULT_CORRUPT_DATA;
    }
    // An empty source may have a type that is not an index type, since no element will be read in
    // its width.
    const PDataType* type = getRenderDataType(findRenderDataTypeId(format));
    // Index data of any other type would be read and drawn in a width it does not have.
    if (type == nullptr || (countValue != 0 && !isIndexDataType(type->getId()))) {
        printf("PRenderIndexSource::load : \"%s\" is not an index type\n", format);
        return PE_RESULT_CORRUPT_DATA;
    }
    PResult result = PRenderInterfaceBound::load(parser);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    // Type and count are assigned after the base class has loaded, and loadIndices needs both to
    // size its read.
    indexType = type;
    count = static_cast<uint32_t>(countValue);
    if (hasLocalData() && count != 0) {
        result = loadIndices(parser);
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
    } else {
        // Nothing was allocated, but recording the count keeps a later setExternalIndices with the
        // same count from being treated as a size change.
        allocatedCount = count;
    }
    minimumIndex = static_cast<uint32_t>(minimum);
    maximumIndex = static_cast<uint32_t>(maximum);
    // Equal bounds cover both a missing range and a stored one such as 5 to 5. The result is
    // ignored because a source without indices simply keeps the stored values.
    if (minimumIndex == maximumIndex) {
        (void)computeIndexRange();
    }
    return PE_RESULT_NO_ERROR;
}

PResult PRenderIndexSource::loadIndices(PParser& parser)
{
    if (parser.getStatus() != PE_RESULT_NO_ERROR) {
        return parser.getStatus();
    }
    if (!parser.isCurrentElement(&dataClass)) {
        printf("PRenderIndexSource::load : %s: INDEXSOURCEDATA of %u indices is missing\n", getName(), count);
        return PE_RESULT_CORRUPT_DATA;
    }
    uint8_t* array = nullptr;
    PResult result = detail::readLocalBlock(parser, indexType, count, array);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    // The previous block is released after the read has succeeded, so a failed read leaves it in
    // place.
    if (owned) {
        PMemory::freeAligned(indices);
    }
    indices = array;
    allocatedCount = count;
    owned = true;
    markBindingsDirty(true, true);
    // The array and its ownership are recorded before the parser moves on, so a failure here does
    // not leak it.
    return detail::advance(parser, 2, "PRenderIndexSource::load", getName());
}

PResult PRenderIndexSource::save(PParser& parser)
{
    PResult result = PE_RESULT_NO_ERROR;
    if (primitive != kPrimitiveNone) {
        result = parser.setAttributeValue(primitiveAttributeId, PAttributeType::String,
                                          enumNameFromValue(kPrimitiveTable, static_cast<int32_t>(primitive)));
    }
    // The casts keep the bit pattern and load casts back, so a restart value of 0xFFFFFFFF is
    // written as -1 and returns unchanged.
    const auto minimum = static_cast<int32_t>(minimumIndex);
    const auto maximum = static_cast<int32_t>(maximumIndex);
    const auto restart = static_cast<int32_t>(restartValue);
    const auto countValue = static_cast<int32_t>(count);
    // A bound of 0 is left out because load starts from 0.
    if (result == PE_RESULT_NO_ERROR && minimum != 0) {
        result = parser.setAttributeValue(minimumIndexAttributeId, PAttributeType::Integer, &minimum);
    }
    if (result == PE_RESULT_NO_ERROR && maximum != 0) {
        result = parser.setAttributeValue(maximumIndexAttributeId, PAttributeType::Integer, &maximum);
    }
    if (result == PE_RESULT_NO_ERROR && restartEnabled) {
        result = parser.setAttributeValue(primitiveRestartAttributeId, PAttributeType::Integer, &restart);
    }
    if (result == PE_RESULT_NO_ERROR && indexType != nullptr) {
        result = parser.setAttributeValue(formatAttributeId, PAttributeType::String, indexType->getName());
    }
    // Load refuses a source without a count, so 0 is written too.
    if (result == PE_RESULT_NO_ERROR) {
        result = parser.setAttributeValue(countAttributeId, PAttributeType::Integer, &countValue);
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = PRenderInterfaceBound::save(parser);
    }
    // Indices are written for local data alone; otherwise the attributes are the whole record.
    if (result != PE_RESULT_NO_ERROR || !hasLocalData() || indexType == nullptr || indices == nullptr || count == 0) {
        return result;
    }
    result = parser.beginElement(&dataClass);
    if (result == PE_RESULT_NO_ERROR) {
        result = parser.writeData(indexType, indices, count);
    }
    return result == PE_RESULT_NO_ERROR ? parser.endElement(&dataClass) : result;
}

PResult PRenderIndexSource::cloneUserData(PObject* clone, PLinkHandler& handler)
{
    PResult result = PRenderInterfaceBound::cloneUserData(clone, handler);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    auto* copy = static_cast<PRenderIndexSource*>(clone);
    copy->primitive = primitive;
    copy->restartEnabled = restartEnabled;
    copy->restartValue = restartValue;
    // The clone gets its own block even when this source uses external memory, so the two do not
    // share an array.
    if (indices != nullptr) {
        result = copy->allocateIndices(indexType, count);
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
        // The array can still be null after a successful allocateIndices, because that call
        // allocates nothing when the clone has no local data.
        if (copy->indices != nullptr) {
            std::memcpy(copy->indices, indices, size_t{count} * indexType->getSize());
        }
    } else {
        (void)copy->setExternalIndices(count, indexType, nullptr);
    }
    // The range is copied last, since setExternalIndices above clears it.
    copy->minimumIndex = minimumIndex;
    copy->maximumIndex = maximumIndex;
    copy->markBindingsDirty(true, true);
    return PE_RESULT_NO_ERROR;
}

// This method and the next two hand the work to the render interface. Release passes the handle
// alone, so it does not depend on this source's indices.
PRenderInterfaceBoundData* PRenderIndexSource::createRenderInterfaceData(PRenderInterface& renderInterface)
{
    return renderInterface.createIndexSourceData(this);
}

PRenderInterfaceBoundData* PRenderIndexSource::updateRenderInterfaceData(PRenderInterface& renderInterface,
                                                                         PRenderInterfaceBoundData* handle,
                                                                         uint32_t dirtyMask)
{
    return renderInterface.updateIndexSourceData(this, handle, dirtyMask);
}

void PRenderIndexSource::releaseRenderInterfaceData(PRenderInterface& renderInterface,
                                                    PRenderInterfaceBoundData* handle)
{
    renderInterface.releaseIndexSourceData(handle);
}

PResult PRenderIndexSource::allocateLocalData()
{
    // Rebuilds the block from the type, count and primitive that freeLocalData leaves in place.
    // The index range is cleared on the way, and a type that is not an index type is refused.
    return setIndexFormat(indexType, count, primitive);
}

void PRenderIndexSource::freeLocalData()
{
    // External memory is forgotten rather than freed. The pointer and flag are reset either way,
    // so a second call does nothing.
    if (indices != nullptr && owned) {
        releaseLocalBlock(indices);
    }
    indices = nullptr;
    owned = false;
}

} // namespace Ruviv
