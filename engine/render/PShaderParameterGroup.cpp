/*
 * Stores the parameter values of a group in one of two arrays, chosen once by perValue: a block of
 * constructed values, or an array of pointers in which null means unset. getValue hides the
 * difference, and the typed stores, saving, copying and link release reach values through it.
 * setParameterCount has to run first, since every access is bounded by parameterCount and
 * loadValues reads nothing while it is zero. Links are recorded by field address, so they are
 * moved or released before a value's memory goes away.
 */
#include "render/PShaderParameterGroup.h"

#include "base/PMemory.h"
#include "base/PPrint.h"
#include "core/PObject.h"
#include "core/PParser.h"

#include <new>

namespace Ruviv {

// Only the array that belongs to the mode is in use; the other pointer stays null. Contiguous
// values were built with placement new, so their destructors are called by hand before the raw
// block is freed.
PShaderParameterGroup::~PShaderParameterGroup()
{
    if (perValue) {
        for (uint32_t i = 0; i < parameterCount; ++i) {
            destroyShaderParameterValue(slots[i]);
        }
        PMemory::freeAligned(slots);
        return;
    }
    for (uint32_t i = 0; i < parameterCount; ++i) {
        values[i].~PShaderParameterValue();
    }
    PMemory::freeAligned(values);
}

PShaderParameterValue* PShaderParameterGroup::getValue(uint32_t index) const
{
    if (index >= parameterCount) {
        return nullptr;
    }
    // In contiguous mode an index below the count always gives a value, so null there can only
    // mean out of range.
    return perValue ? slots[index] : &values[index];
}

PShaderParameterValue* PShaderParameterGroup::getOrCreateValue(uint32_t index, bool create)
{
    PShaderParameterValue* value = getValue(index);
    // getValue returns null both for an unset slot and for a bad index, so the index is tested
    // again before the slot is written. If no value can be had, the slot simply stays null.
    if (value == nullptr && create && perValue && index < parameterCount) {
        value = createShaderParameterValue();
        slots[index] = value;
    }
    return value;
}

PShaderParameterValue* PShaderParameterGroup::findValue(const char* name, uint32_t start) const
{
    const int32_t index = findParameter(name, start);
    return index < 0 ? nullptr : getValue(static_cast<uint32_t>(index));
}

// With 5 parameters and values only in slots 0 and 3, per-value mode gives 2; contiguous mode
// gives 5.
uint32_t PShaderParameterGroup::getSetValueCount() const
{
    if (!perValue) {
        return parameterCount;
    }
    uint32_t count = 0;
    for (uint32_t i = 0; i < parameterCount; ++i) {
        count += slots[i] != nullptr ? 1 : 0;
    }
    return count;
}

// Needs count above parameterCount, which still holds the old count here. The new array is
// allocated before the old one is touched, so running out of memory changes nothing.
PResult PShaderParameterGroup::grow(uint32_t count)
{
    if (perValue) {
        auto* larger = static_cast<PShaderParameterValue**>(PMemory::allocate(size_t{count} * sizeof(void*)));
        if (larger == nullptr) {
            return PE_RESULT_OUT_OF_MEMORY;
        }
        // Growing from 2 to 5 copies slots 0 and 1 and nulls 2 to 4. Only pointers are copied: the
        // values keep their addresses, so their link records stay valid without a move.
        for (uint32_t i = 0; i < count; ++i) {
            larger[i] = i < parameterCount ? slots[i] : nullptr;
        }
        PMemory::freeAligned(slots);
        slots = larger;
        return PE_RESULT_NO_ERROR;
    }
    auto* larger =
        static_cast<PShaderParameterValue*>(PMemory::allocate(size_t{count} * sizeof(PShaderParameterValue)));
    if (larger == nullptr) {
        return PE_RESULT_OUT_OF_MEMORY;
    }
    // The block is raw memory, so every element is constructed first: moveFrom needs a live
    // target, and the elements past the old count remain as default values.
    for (uint32_t i = 0; i < count; ++i) {
        new (&larger[i]) PShaderParameterValue;
    }
    // The links of the old values move with them (their records are keyed by field address).
    for (uint32_t i = 0; i < parameterCount; ++i) {
        larger[i].moveFrom(values[i]);
        values[i].~PShaderParameterValue();
    }
    PMemory::freeAligned(values);
    values = larger;
    return PE_RESULT_NO_ERROR;
}

// Works in two passes: all links of the dropped values are released before any value is destroyed.
// If a release fails, every value still exists and the count is unchanged, though links released
// up to then stay released. Going from 5 to 2 handles indices 2, 3 and 4.
PResult PShaderParameterGroup::shrink(uint32_t count, PObject* linkOwner)
{
    for (uint32_t i = count; i < parameterCount; ++i) {
        if (PShaderParameterValue* value = getValue(i)) {
            PResult result = value->releaseLinks(linkOwner);
            if (result != PE_RESULT_NO_ERROR) {
                return result;
            }
        }
    }
    for (uint32_t i = count; i < parameterCount; ++i) {
        if (perValue) {
            destroyShaderParameterValue(slots[i]);
            slots[i] = nullptr;
        } else {
            values[i].~PShaderParameterValue();
        }
    }
    // A shrink to a nonzero count keeps the larger block, and the next grow replaces it. At zero
    // the block is freed and both pointers are nulled, so that the destructor or a later grow does
    // not free it again.
    if (count == 0) {
        PMemory::freeAligned(perValue ? static_cast<void*>(slots) : static_cast<void*>(values));
        slots = nullptr;
        values = nullptr;
    }
    return PE_RESULT_NO_ERROR;
}

PResult PShaderParameterGroup::setParameterCount(uint32_t count, PObject* linkOwner)
{
    if (count == parameterCount) {
        return PE_RESULT_NO_ERROR;
    }
    PResult result = count > parameterCount ? grow(count) : shrink(count, linkOwner);
    // The count is stored last because grow and shrink both use the old one to know which values
    // exist; on failure it goes on describing the old storage.
    if (result == PE_RESULT_NO_ERROR) {
        parameterCount = count;
    }
    return result;
}

// Unlike the typed stores below, this does not create a missing value: an unset parameter in
// per-value mode gives PE_RESULT_INSUFFICIENT_INFORMATION.
PResult PShaderParameterGroup::setParameterTypeAndFormat(uint32_t index, PShaderParameterType type,
                                                         uint32_t format)
{
    if (index >= parameterCount) {
        return PE_RESULT_OUT_OF_RANGE;
    }
    PShaderParameterValue* value = getValue(index);
    if (value == nullptr) {
        return PE_RESULT_INSUFFICIENT_INFORMATION;
    }
    value->type = type;
    value->format = format;
    return PE_RESULT_NO_ERROR;
}

PResult PShaderParameterGroup::setValueFloat(uint32_t index, float data, PShaderParameterType type,
                                             uint32_t format)
{
    if (index >= parameterCount) {
        return PE_RESULT_OUT_OF_RANGE;
    }
    PShaderParameterValue* value = getOrCreateValue(index, true);
    // The index was checked above, so null can only mean that per-value mode could not create a
    // value. The vector and matrix stores follow the same path.
    if (value == nullptr) {
        return PE_RESULT_INSUFFICIENT_INFORMATION;
    }
    value->setFloat(data, type, format);
    return PE_RESULT_NO_ERROR;
}

PResult PShaderParameterGroup::setValueVector4(uint32_t index, const Vectormath::Aos::Vector4& data,
                                               PShaderParameterType type, uint32_t format)
{
    if (index >= parameterCount) {
        return PE_RESULT_OUT_OF_RANGE;
    }
    PShaderParameterValue* value = getOrCreateValue(index, true);
    if (value == nullptr) {
        return PE_RESULT_INSUFFICIENT_INFORMATION;
    }
    value->setVector4(data, type, format);
    return PE_RESULT_NO_ERROR;
}

PResult PShaderParameterGroup::setValueMatrix4(uint32_t index, const Vectormath::Aos::Matrix4& data,
                                               PShaderParameterType type, uint32_t format)
{
    if (index >= parameterCount) {
        return PE_RESULT_OUT_OF_RANGE;
    }
    PShaderParameterValue* value = getOrCreateValue(index, true);
    if (value == nullptr) {
        return PE_RESULT_INSUFFICIENT_INFORMATION;
    }
    value->setMatrix4(data, type, format);
    return PE_RESULT_NO_ERROR;
}

// For per-value mode and an index below the count only, as slots is null in contiguous mode. Links
// are released under the stored owner before the value is given back; otherwise their records
// would refer to fields of a value no longer held here.
void PShaderParameterGroup::freeValue(uint32_t index)
{
    if (PShaderParameterValue* value = slots[index]) {
        (void)value->releaseLinks(owner);
        destroyShaderParameterValue(value);
        slots[index] = nullptr;
    }
}

PResult PShaderParameterGroup::clearParameter(uint32_t index)
{
    if (index >= parameterCount) {
        return PE_RESULT_OUT_OF_RANGE;
    }
    if (perValue) {
        freeValue(index);
    }
    return PE_RESULT_NO_ERROR;
}

PResult PShaderParameterGroup::clearParameterByName(const char* name, uint32_t start)
{
    const int32_t index = findParameter(name, start);
    return index < 0 ? PE_RESULT_OUT_OF_RANGE : clearParameter(static_cast<uint32_t>(index));
}

// With byId the element's own id replaces the index passed in; otherwise the caller guarantees
// that index is below the count.
PResult PShaderParameterGroup::loadValue(PParser& parser, PObject* linkOwner, uint32_t index, bool byId)
{
    if (byId) {
        int32_t id = -1;
        // An earlier read error is returned as it is, not reported as a wrong element.
        if (parser.getStatus() != PE_RESULT_NO_ERROR) {
            return parser.getStatus();
        }
        if (!parser.isCurrentElement(&PShaderParameterValue::inputClass) ||
            !parser.getAttributeValue(PShaderParameterValue::getParameterIdAttribute(), &id)) {
            printf("PShaderParameterGroup::loadValues : %s: expected a SHADERINPUT with a \"parameterID\"\n",
                   linkOwner->getName());
            return PE_RESULT_CORRUPT_DATA;
        }
        // With a count of 4, ids 0 to 3 pass, while 4 and -1 are rejected before they can index
        // the array.
        if (id < 0 || static_cast<uint32_t>(id) >= parameterCount) {
            printf("PShaderParameterGroup::loadValues : %s: parameterID %d is not below the parameter count "
                   "%u\n",
                   linkOwner->getName(), id, parameterCount);
            return PE_RESULT_CORRUPT_DATA;
        }
        index = static_cast<uint32_t>(id);
    }
    if (!perValue) {
        // A contiguous value read a second time drops what the first read linked.
        (void)values[index].releaseLinks(linkOwner);
        return values[index].load(parser, linkOwner);
    }
    // The element is read into a separate value that enters the slot only after a complete load. A
    // failed load thus leaves the slot's earlier value in place, and a repeated id replaces it
    // through freeValue.
    PShaderParameterValue* value = createShaderParameterValue();
    if (value == nullptr) {
        return PE_RESULT_OUT_OF_MEMORY;
    }
    PResult result = value->load(parser, linkOwner);
    if (result != PE_RESULT_NO_ERROR) {
        (void)value->releaseLinks(linkOwner);
        destroyShaderParameterValue(value);
        return result;
    }
    freeValue(index);
    slots[index] = value;
    return PE_RESULT_NO_ERROR;
}

PResult PShaderParameterGroup::loadValues(PParser& parser, PObject* linkOwner, uint32_t savedCount)
{
    if (parameterCount == 0) {
        return PE_RESULT_NO_ERROR;
    }
    // Position gives the index only if every parameter was saved. Values in slots 1 and 3 are
    // saved as two elements, which by position would land in 0 and 1. When a contiguous group's
    // count differs from savedCount, ids are needed too, and one not below the count ends the
    // load.
    const bool byId = perValue || savedCount != parameterCount;
    for (uint32_t i = 0; i < savedCount; ++i) {
        PResult result = loadValue(parser, linkOwner, i, byId);
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
    }
    return PE_RESULT_NO_ERROR;
}

PResult PShaderParameterGroup::saveValues(PParser& parser)
{
    for (uint32_t i = 0; i < parameterCount; ++i) {
        if (PShaderParameterValue* value = getValue(i)) {
            PResult result = value->save(parser, i);
            if (result != PE_RESULT_NO_ERROR) {
                return result;
            }
        }
    }
    return PE_RESULT_NO_ERROR;
}

// Source and target may differ in mode, as each side resolves its own storage. The count is set
// first, so a null target value can only mean that none could be created. The first failure stops
// the loop, and values copied before it stay.
PResult PShaderParameterGroup::copyValuesFrom(const PShaderParameterGroup& source, PObject* linkOwner,
                                              PLinkHandler& handler)
{
    PResult result = setParameterCount(source.parameterCount, linkOwner);
    for (uint32_t i = 0; i < source.parameterCount && result == PE_RESULT_NO_ERROR; ++i) {
        if (const PShaderParameterValue* from = source.getValue(i)) {
            PShaderParameterValue* to = getOrCreateValue(i, true);
            result = to != nullptr ? to->copyFrom(*from, linkOwner, handler) : PE_RESULT_OUT_OF_MEMORY;
        }
    }
    return result;
}

// Goes on after a failure so that every value gets its release, and returns the first error. The
// values themselves stay in place.
PResult PShaderParameterGroup::releaseValueLinks(PObject* linkOwner)
{
    PResult first = PE_RESULT_NO_ERROR;
    for (uint32_t i = 0; i < parameterCount; ++i) {
        if (PShaderParameterValue* value = getValue(i)) {
            PResult result = value->releaseLinks(linkOwner);
            if (first == PE_RESULT_NO_ERROR) {
                first = result;
            }
        }
    }
    return first;
}

} // namespace Ruviv
