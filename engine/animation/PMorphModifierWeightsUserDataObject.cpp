/*
 * Keeps a list of float weights and moves it to and from a parser. The count travels as an
 * attribute of the object's element and the values as the data of a child element, which is
 * written and expected only when the count is not zero. Loading takes the attribute, lets the base
 * class load, then reads the child in chunks and moves the parser past it. Saving follows the same
 * order.
 */
#include "animation/PMorphModifierWeightsUserDataObject.h"

#include "base/PPrint.h"
#include "core/PDataType.h"
#include "core/PParser.h"

#include <algorithm>

namespace Ruviv {

namespace {

// The declared count is not trusted for one allocation: the weights arrive in chunks and the
// array grows with them, so a damaged count fails at the end of the data instead.
constexpr uint32_t kReadChunk = 4096;

// The table below holds this variable's address; load and save pass its value to the parser to
// pick the attribute.
uint32_t weightCountAttributeId = 0;
const PAttributeDescriptor kWeightsAttributes[] = {
    {"weightCount", &weightCountAttributeId, PAttributeType::Integer},
};

} // namespace

PClassDescriptor PMorphModifierWeightsUserDataObject::classDescriptor(
    "MORPHMODIFIERWEIGHTS", &createInstance<PMorphModifierWeightsUserDataObject>, &PObject::classDescriptor,
    kWeightsAttributes, sizeof(kWeightsAttributes) / sizeof(kWeightsAttributes[0]));
// Has no create function, base class or attributes, as it serves only to mark the child element
// that holds the values.
PClassDescriptor PMorphModifierWeightsUserDataObject::weightsClass("WEIGHTS", nullptr, nullptr, nullptr, 0);

PMorphModifierWeightsUserDataObject::PMorphModifierWeightsUserDataObject(PDatabase* database,
                                                                         const char* name)
    : PObject(database, name)
{
}

PResult PMorphModifierWeightsUserDataObject::setWeightCount(uint32_t count)
{
    return weights.setCount(count);
}

PResult PMorphModifierWeightsUserDataObject::setWeight(uint32_t index, float value)
{
    float* weight = weights.get(index);
    if (weight == nullptr) {
        return PE_RESULT_OUT_OF_RANGE;
    }
    *weight = value;
    return PE_RESULT_NO_ERROR;
}

float PMorphModifierWeightsUserDataObject::getWeight(uint32_t index) const
{
    const float* weight = weights.get(index);
    return weight != nullptr ? *weight : 0.0f;
}

PResult PMorphModifierWeightsUserDataObject::readWeights(PParser& parser, uint32_t count)
{
    const PDataType* floatType = getRenderDataType(kDataTypeFloat);
    uint32_t filled = 0;
    while (filled < count) {
        // A count of 10000 is read as chunks of 4096, 4096 and 1808.
        const uint32_t wanted = std::min(count - filled, kReadChunk);
        PResult result = weights.setCount(filled + wanted);
        if (result == PE_RESULT_NO_ERROR) {
            // The data pointer is fetched after each growth, so it stays right if growing moves
            // the array.
            result = parser.readData(floatType, weights.getData() + filled, wanted);
        }
        // Chunks already read are dropped as well, so a failed load does not leave a partial list.
        if (result != PE_RESULT_NO_ERROR) {
            (void)weights.setCount(0);
            return result;
        }
        filled += wanted;
    }
    return PE_RESULT_NO_ERROR;
}

PResult PMorphModifierWeightsUserDataObject::load(PParser& parser)
{
    int32_t declared = 0;
    // A negative count must be refused before the cast below, which would turn -1 into 4294967295.
    if (!parser.getAttributeValue(weightCountAttributeId, &declared) || declared < 0) {
        printf("PMorphModifierWeightsUserDataObject::load : element without a valid \"weightCount\"\n");
        return PE_RESULT_CORRUPT_DATA;
    }
    const auto count = static_cast<uint32_t>(declared);
    // Old weights go first, so loading a count of 0 into a filled object leaves it empty.
    PResult result = setWeightCount(0);
    if (result == PE_RESULT_NO_ERROR) {
        result = PObject::load(parser);
    }
    if (result != PE_RESULT_NO_ERROR || count == 0) {
        return result;
    }
    if (!parser.isCurrentElement(&weightsClass)) {
        printf("PMorphModifierWeightsUserDataObject::load : %s has no \"WEIGHTS\" for its %u weights\n",
               getName(), count);
        return PE_RESULT_CORRUPT_DATA;
    }
    result = readWeights(parser, count);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    // Both advances have to succeed. If one fails while the parser reports no error, the data is
    // treated as corrupt.
    if (!parser.nextElement(true) || !parser.nextElement(true)) {
        return parser.getStatus() != PE_RESULT_NO_ERROR ? parser.getStatus() : PE_RESULT_CORRUPT_DATA;
    }
    return PE_RESULT_NO_ERROR;
}

PResult PMorphModifierWeightsUserDataObject::save(PParser& parser)
{
    const auto count = static_cast<int32_t>(weights.getCount());
    PResult result = parser.setAttributeValue(weightCountAttributeId, PAttributeType::Integer, &count);
    if (result == PE_RESULT_NO_ERROR) {
        result = PObject::save(parser);
    }
    if (result != PE_RESULT_NO_ERROR || count == 0) {
        return result;
    }
    result = parser.beginElement(&weightsClass);
    if (result == PE_RESULT_NO_ERROR) {
        result = parser.writeData(getRenderDataType(kDataTypeFloat), weights.getData(), weights.getCount());
    }
    // After a failed write the element is not closed, and the caller gets the write's error.
    return result == PE_RESULT_NO_ERROR ? parser.endElement(&weightsClass) : result;
}

PResult PMorphModifierWeightsUserDataObject::cloneUserData(PObject* clone, PLinkHandler& handler)
{
    PResult result = PObject::cloneUserData(clone, handler);
    // The cast is unchecked: the clone must be an object of this class.
    auto* copy = static_cast<PMorphModifierWeightsUserDataObject*>(clone);
    if (result == PE_RESULT_NO_ERROR) {
        result = copy->setWeightCount(weights.getCount());
    }
    // Runs only once the copy has the same count, which keeps the element pointers on both sides
    // valid.
    for (uint32_t i = 0; i < weights.getCount() && result == PE_RESULT_NO_ERROR; ++i) {
        *copy->weights.get(i) = *weights.get(i);
    }
    return result;
}

} // namespace Ruviv
