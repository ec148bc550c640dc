#pragma once

#include "collada/loader/PColladaDocumentObjects.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Ruviv::PCollada {

// An array of a source: floats, ints, names (and tokens) or bools, by its kind. A generic "array"
// takes its kind from its "type"; the four typed arrays have theirs by class.
class DAEArray : public DAEBase
{
public:
    enum Kind : uint32_t { kFloat = 0, kInt = 1, kName = 2, kToken = 3, kBool = 4, kUnread = 5 };
    // A "count" that claims this many values more than its text has characters is refused, so a
    // short document cannot ask for a huge array.
    static constexpr uint32_t kCountSlack = 64;

    static PClassDescriptor classDescriptor;
    // A generic "array", of the kind its "type" names.
    DAEArray() = default;
    const PClassDescriptor* getType() const override { return &classDescriptor; }
    // 6 without "count" (or, generic, "type") or for a count its text cannot hold; 7 for a type
    // other than "float", "int", "Name" and "token".
    PResult read(const TiXmlElement* element, PDatabase* database, PColladaLoader* loader) override;

    uint32_t getCount() const { return count; }
    Kind getKind() const { return kind; }
    // Element i by the kind: a float, an int32_t, a std::string or a byte; null past the count.
    const void* getElement(uint64_t i) const;
    const float* getFloats() const { return floats.data(); }
    const int32_t* getInts() const { return ints.data(); }
    const std::string* getNames() const { return names.data(); }
    const uint8_t* getBools() const { return bools.data(); }
    // A float array made in code (the flat normals of a segment), read by no element.
    void setFloats(std::vector<float> values);

protected:
    explicit DAEArray(Kind fixedKind) : kind(fixedKind) {}

private:
    PResult readValues(const TiXmlElement* element);

    std::vector<float> floats;
    std::vector<int32_t> ints;
    std::vector<std::string> names;
    std::vector<uint8_t> bools;
    uint32_t count = 0;
    Kind kind = kUnread;
};

class DAEFloatArray final : public DAEArray
{
public:
    static PClassDescriptor classDescriptor;
    DAEFloatArray() : DAEArray(kFloat) {}
    const PClassDescriptor* getType() const override { return &classDescriptor; }
};

class DAEIntArray final : public DAEArray
{
public:
    static PClassDescriptor classDescriptor;
    DAEIntArray() : DAEArray(kInt) {}
    const PClassDescriptor* getType() const override { return &classDescriptor; }
};

class DAENameArray final : public DAEArray
{
public:
    static PClassDescriptor classDescriptor;
    DAENameArray() : DAEArray(kName) {}
    const PClassDescriptor* getType() const override { return &classDescriptor; }
};

class DAEBoolArray final : public DAEArray
{
public:
    static PClassDescriptor classDescriptor;
    DAEBoolArray() : DAEArray(kBool) {}
    const PClassDescriptor* getType() const override { return &classDescriptor; }
};

} // namespace Ruviv::PCollada
