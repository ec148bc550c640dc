/*
 * Reads a document source: its value arrays, and the accessors, combiner and joints that say how
 * the values are used. DAESource::read loads the arrays first, because each accessor is tied to
 * one of them by name right after it is read. From then on DAEAccessor::getElement turns an
 * element number into an address in that array. Ownership is split: the source deletes its arrays,
 * while everything from the technique passes to the loader's table once it has been read
 * successfully.
 */
#include "collada/older/DAESource.h"

#include "collada/loader/PColladaLoader.h"
#include "collada/older/DAEArray.h"
#include "collada/older/DAEInputGroup.h"
#include "collada/older/DAETextParsers.h"

#include <cstring>
#include <memory>
#include <tinyxml.h>

namespace Ruviv::PCollada {

// Each descriptor is given that of the C++ base class, which for the accessor is
// DAEParameterGroup; the two have to change together.
PClassDescriptor DAEInput::classDescriptor(&DAEBase::classDescriptor);
PClassDescriptor DAEAccessor::classDescriptor(&DAEParameterGroup::classDescriptor);
PClassDescriptor DAESource::classDescriptor(&DAEBase::classDescriptor);

namespace {

uint32_t unsignedAttribute(const TiXmlElement* element, const char* name, uint32_t fallback)
{
    const char* text = element->Attribute(name);
    // The fallback serves only a missing attribute. Text without leading digits reads as 0, and
    // reading stops at the first character that is not a digit, so "12x" gives 12.
    return text != nullptr ? static_cast<uint32_t>(std::strtoul(text, nullptr, 10)) : fallback;
}

// Reads the object from the element and enters it in the loader's table, which owns it from then on.
template <typename T>
PResult readEntered(const TiXmlElement* element, PDatabase* database, PColladaLoader* loader,
                    std::unique_ptr<T> object, T*& made)
{
    // Cleared first, so after a failure the caller's member is null and the object has been freed
    // with its unique_ptr.
    made = nullptr;
    const PResult result = object->read(element, database, loader);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    made = object.get();
    (void)loader->addDAEBaseObject(object.release());
    return PE_RESULT_NO_ERROR;
}

} // namespace

PResult DAEInput::read(const TiXmlElement* element, PDatabase* database, PColladaLoader* loader)
{
    const PResult result = DAEBase::read(element, database, loader);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    // The three pointers refer to text held by the element and last only as long as the document.
    // A missing "idx" or "semantic" leaves null and is no failure.
    idx = element->Attribute("idx");
    semantic = element->Attribute("semantic");
    source = element->Attribute("source");
    return source != nullptr ? PE_RESULT_NO_ERROR : PE_RESULT_CORRUPT_DATA;
}

PResult DAEAccessor::read(const TiXmlElement* element, PDatabase* database, PColladaLoader* loader)
{
    const PResult result = DAEParameterGroup::read(element, database, loader);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    count = unsignedAttribute(element, "count", 0);
    stride = unsignedAttribute(element, "stride", 1);
    offset = unsignedAttribute(element, "offset", 0);
    source = element->Attribute("source");
    return PE_RESULT_NO_ERROR;
}

const void* DAEAccessor::getElement(uint32_t i) const
{
    if (array == nullptr || i >= count) {
        return nullptr;
    }
    // With stride 3, offset 1 and i = 2 the element starts at 7; three parameters then need the
    // values 7 to 9, so an array of at least 10. Only the parameters have to fit, not a whole
    // stride, so the last element may end the array early. The 64-bit sum cannot wrap.
    const uint64_t first = uint64_t{i} * stride + offset;
    if (first + getParameterCount() > array->getCount()) {
        return nullptr;
    }
    return array->getElement(first);
}

DAESource::~DAESource()
{
    // Accessors, combiner and joints are left alone: the loader's table owns them, and deleting
    // them here would free them twice.
    for (DAEArray* array : arrays) {
        delete array;
    }
}

PResult DAESource::readArrays(const TiXmlElement* element, PDatabase* database, PColladaLoader* loader)
{
    // Generic arrays first, then each typed kind, each kind in document order.
    static const struct
    {
        const char* name;
        DAEArray* (*make)();
    } kArrays[] = {
        {"array", [] { return new DAEArray; }},
        {"float_array", []() -> DAEArray* { return new DAEFloatArray; }},
        {"int_array", []() -> DAEArray* { return new DAEIntArray; }},
        {"Name_array", []() -> DAEArray* { return new DAENameArray; }},
        {"bool_array", []() -> DAEArray* { return new DAEBoolArray; }},
    };
    // The order of the table decides the order of the arrays: a "float_array" that precedes an
    // "array" in the document is still stored after it. It matters when two arrays share an
    // identifier, as an accessor takes the first match.
    for (const auto& kind : kArrays) {
        for (const TiXmlElement* child = element->FirstChildElement(kind.name); child != nullptr;
             child = child->NextSiblingElement(kind.name)) {
            DAEArray* array = kind.make();
            if (array == nullptr) {
                return PE_RESULT_OUT_OF_MEMORY;
            }
            const PResult result = array->read(child, database, loader);
            if (result != PE_RESULT_NO_ERROR) {
                // The failed array is not in the list yet, so it is freed here; those listed
                // before it are left to the destructor.
                delete array;
                return result;
            }
            arrays.push_back(array);
        }
    }
    return PE_RESULT_NO_ERROR;
}

PResult DAESource::read(const TiXmlElement* element, PDatabase* database, PColladaLoader* loader)
{
    PResult result = DAEBase::read(element, database, loader);
    if (result == PE_RESULT_NO_ERROR) {
        result = readArrays(element, database, loader);
    }
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    const TiXmlElement* technique = findTechnique(element, "COMMON");
    if (technique == nullptr) {
        return PE_RESULT_CORRUPT_DATA;
    }
    for (const TiXmlElement* child = technique->FirstChildElement("accessor"); child != nullptr;
         child = child->NextSiblingElement("accessor")) {
        auto* accessor = new DAEAccessor;
        if (accessor == nullptr) {
            return PE_RESULT_OUT_OF_MEMORY;
        }
        result = accessor->read(child, database, loader);
        // The reference is matched without its first character, whatever that is.
        const char* reference = accessor->source;
        // "#weights" matches the array identified as "weights". An array without an id is matched
        // by its name, and the first match is kept. The test for an empty reference keeps
        // reference + 1 from stepping past the terminator.
        for (const DAEArray* array : arrays) {
            const char* identifier = array->getId() != nullptr ? array->getId() : array->getName();
            if (result == PE_RESULT_NO_ERROR && accessor->array == nullptr && reference != nullptr &&
                reference[0] != '\0' && identifier != nullptr &&
                std::strcmp(identifier, reference + 1) == 0) {
                accessor->array = array;
            }
        }
        if (result == PE_RESULT_NO_ERROR && accessor->array == nullptr) {
            result = PE_RESULT_CORRUPT_DATA;
        }
        // The accessor enters the loader's table only after its array is found, so up to here this
        // method still owns it and must delete it.
        if (result != PE_RESULT_NO_ERROR) {
            delete accessor;
            return result;
        }
        (void)loader->addDAEBaseObject(accessor);
        accessors.push_back(accessor);
    }
    if (const TiXmlElement* child = technique->FirstChildElement("combiner")) {
        result = readEntered(child, database, loader, std::make_unique<DAECombiner>(), combiner);
    }
    // The result is tested so that a failed combiner is reported and not overwritten by the
    // outcome of the joints.
    if (const TiXmlElement* child = technique->FirstChildElement("joints");
        child != nullptr && result == PE_RESULT_NO_ERROR) {
        // A skin's joints name the accessors of their source.
        auto group = std::make_unique<DAEInputGroup>();
        // Has to be set before readEntered, which runs the group's read.
        group->acceptsAccessors = true;
        result = readEntered(child, database, loader, std::move(group), joints);
    }
    return result;
}

} // namespace Ruviv::PCollada
