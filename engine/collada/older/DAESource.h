#pragma once

#include "collada/loader/PColladaDocumentObjects.h"

#include <cstdint>
#include <vector>

namespace Ruviv::PCollada {

class DAEArray;
class DAECombiner;
class DAEInputGroup;
class DAESource;

// An "input": its "idx", "semantic" and "source" reference; the source it names once resolved.
class DAEInput final : public DAEBase
{
public:
    static PClassDescriptor classDescriptor;
    const PClassDescriptor* getType() const override { return &classDescriptor; }
    // 6 without "source".
    PResult read(const TiXmlElement* element, PDatabase* database, PColladaLoader* loader) override;

    const char* idx = nullptr;
    const char* semantic = nullptr;
    const char* source = nullptr;
    DAESource* resolvedSource = nullptr;
};

// An "accessor": how its source's array is read as count elements of its parameters.
class DAEAccessor final : public DAEParameterGroup
{
public:
    static PClassDescriptor classDescriptor;
    const PClassDescriptor* getType() const override { return &classDescriptor; }
    // "count" 0, "stride" 1 and "offset" 0 when not given.
    PResult read(const TiXmlElement* element, PDatabase* database, PColladaLoader* loader) override;

    // The first value of element i, addressed in the array by its kind; null when i is not below
    // the count or the element's values do not all lie in the array.
    const void* getElement(uint32_t i) const;
    uint32_t getParameterCount() const { return static_cast<uint32_t>(getParameters().size()); }

    const char* source = nullptr;
    uint32_t count = 0;
    uint32_t offset = 0;
    uint32_t stride = 1;
    // One of the arrays of the accessor's source.
    const DAEArray* array = nullptr;
};

// A "source": its arrays (owned) and the accessors, combiner and joints of its "COMMON" technique
// (entered in the loader's table).
class DAESource final : public DAEBase
{
public:
    static PClassDescriptor classDescriptor;
    ~DAESource() override;
    const PClassDescriptor* getType() const override { return &classDescriptor; }
    // 6 without a "COMMON" technique or for an accessor whose "source" names none of the arrays.
    PResult read(const TiXmlElement* element, PDatabase* database, PColladaLoader* loader) override;

    // The i-th accessor, or null.
    DAEAccessor* getAccessor(uint32_t i) const { return i < accessors.size() ? accessors[i] : nullptr; }
    const std::vector<DAEArray*>& getArrays() const { return arrays; }
    // A source made in code: it owns the array; the accessor is the loader's.
    void adoptArray(DAEArray* array) { arrays.push_back(array); }
    void addAccessor(DAEAccessor* accessor) { accessors.push_back(accessor); }

    DAECombiner* combiner = nullptr;
    DAEInputGroup* joints = nullptr;

private:
    PResult readArrays(const TiXmlElement* element, PDatabase* database, PColladaLoader* loader);

    std::vector<DAEArray*> arrays;
    std::vector<DAEAccessor*> accessors;
};

} // namespace Ruviv::PCollada
