/*
 * Turns the text of an array element into one typed vector chosen by the array's kind. read
 * settles the kind, from the class for typed arrays or from "type" for a generic one, and
 * readValues then checks the count and parses into the matching vector. Users must look at getKind
 * before taking a typed pointer, because the other vectors are not filled.
 */
#include "collada/older/DAEArray.h"

#include "collada/import14/colladaPrintf.h"
#include "collada/older/DAETextParsers.h"

#include <cstring>
#include <tinyxml.h>

namespace Ruviv::PCollada {

PClassDescriptor DAEArray::classDescriptor(&DAEBase::classDescriptor);
PClassDescriptor DAEFloatArray::classDescriptor(&DAEArray::classDescriptor);
PClassDescriptor DAEIntArray::classDescriptor(&DAEArray::classDescriptor);
PClassDescriptor DAENameArray::classDescriptor(&DAEArray::classDescriptor);
PClassDescriptor DAEBoolArray::classDescriptor(&DAEArray::classDescriptor);

PResult DAEArray::read(const TiXmlElement* element, PDatabase* database, PColladaLoader* loader)
{
    const PResult result = DAEBase::read(element, database, loader);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    if (kind == kUnread) {
        static const char* const kTypes[] = {"float", "int", "Name", "token"};
        const char* type = element->Attribute("type");
        if (element->Attribute("count") == nullptr || type == nullptr) {
            return PE_RESULT_CORRUPT_DATA;
        }
        // The position in kTypes is cast straight to Kind, so the table must keep the order of the
        // enum's values 0 to 3.
        for (uint32_t i = 0; i < 4 && kind == kUnread; ++i) {
            if (std::strcmp(type, kTypes[i]) == 0) {
                kind = static_cast<Kind>(i);
            }
        }
        if (kind == kUnread) {
            return PE_RESULT_INSUFFICIENT_INFORMATION;
        }
    }
    return readValues(element);
}

PResult DAEArray::readValues(const TiXmlElement* element)
{
    const char* countText = element->Attribute("count");
    if (countText == nullptr) {
        return PE_RESULT_CORRUPT_DATA;
    }
    count = static_cast<uint32_t>(std::strtoul(countText, nullptr, 10));
    const char* text = getElementText(element);
    const size_t length = text != nullptr ? std::strlen(text) : 0;
    // Checked before anything is allocated. A text of 10 characters allows a count up to 74; 75 is
    // refused.
    if (count > length + kCountSlack) {
        colladaPrintf(
            "Ruviv::PCollada::DAEArray: a count of %u is more than its text of %zu characters holds\n", count,
            length);
        return PE_RESULT_CORRUPT_DATA;
    }
    // Without a text the values stay as they were made.
    switch (kind) {
    case kFloat:
        // The vector gets its full size first because the parser writes through its data pointer.
        floats.assign(count, 0.0f);
        parseFloats(floats.data(), text, text != nullptr ? count : 0);
        break;
    case kInt:
        ints.assign(count, 0);
        parseInts(ints.data(), text, text != nullptr ? count : 0);
        break;
    case kName:
    case kToken:
        names.assign(count, std::string());
        parseNames(names.data(), text, text != nullptr ? count : 0);
        break;
    // Reached for kBool, since read has already replaced or refused kUnread.
    default:
        bools.assign(count, 0);
        parseBools(bools.data(), text, text != nullptr ? count : 0);
        break;
    }
    return PE_RESULT_NO_ERROR;
}

// The caller must cast by getKind. The pointer leads into the vector and is good until another
// read or setFloats changes it.
const void* DAEArray::getElement(uint64_t i) const
{
    if (i >= count) {
        return nullptr;
    }
    switch (kind) {
    case kFloat:
        return floats.data() + i;
    case kInt:
        return ints.data() + i;
    case kName:
    case kToken:
        return names.data() + i;
    case kBool:
        return bools.data() + i;
    default:
        return nullptr;
    }
}

void DAEArray::setFloats(std::vector<float> values)
{
    kind = kFloat;
    // The size must be taken before the move empties the argument.
    count = static_cast<uint32_t>(values.size());
    floats = std::move(values);
}

} // namespace Ruviv::PCollada
