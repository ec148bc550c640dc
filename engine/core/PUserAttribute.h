#pragma once

#include "base/PError.h"
#include "base/PSimpleList.h"
#include "core/PObject.h"
#include "math/VectormathVector.h"

#include <cstdint>

namespace Ruviv {

class PLinkHandler;
class PParser;
struct PEnumEntry;

// A named meaning of a user attribute ("TextureFileName", "COLLADANodeName", ...). Every semantic
// sits in one global list, newest first: the engine's own are static objects that list themselves
// when constructed; names met in files are added at run time by findOrCreate and freed by engine
// terminate. Any thread: the list is internally locked.
class PUserAttributeSemantic : public PNamedListEntry<PUserAttributeSemantic>
{
public:
    // Keeps the name (which must outlive the semantic) and lists the semantic; a semantic whose
    // name is listed already stays off the list.
    explicit PUserAttributeSemantic(const char* name);
    // Takes the semantic off the list.
    ~PUserAttributeSemantic();

    // PE_RESULT_INSUFFICIENT_DATA without name, PE_RESULT_NAME_ALREADY_EXISTS when a semantic of that name is
    // listed; else lists it first. PE_RESULT_NO_ERROR.
    [[nodiscard]] PResult registerSemantic();
    void unregisterSemantic();

    // The listed semantic of that name; null for null or an unknown name.
    static PUserAttributeSemantic* find(const char* name);
    // The listed semantic of that name, else a new one with its own copy of the name; null for a
    // null name or without memory.
    static PUserAttributeSemantic* findOrCreate(const char* name);
    // Engine terminate: deletes every semantic made by findOrCreate and their freelist. Records
    // still pointing at one must not use it afterwards.
    static void terminate();

private:
    PUserAttributeSemantic(const char* name, bool ownsName);

    bool ownsName = false;
};

// Value types of a user attribute; stored in files by the names of getUserAttributeTypeNames.
enum class PUserAttributeType : int32_t {
    Unknown = 0,
    Bool = 1,
    Int = 2,
    Float = 3,
    // Text of fewer than kStaticTextSize characters, kept in the record.
    Static = 4,
    // Longer text, in a block the record owns.
    Dynamic = 5,
    Vector = 6,
    Matrix = 7,
};

// "unknown", "bool", "int", "float", "static", "dynamic", "vector", "matrix" and the terminator.
const PEnumEntry* getUserAttributeTypeNames();

// One typed value of a user attribute list, with an optional semantic. A record owns its dynamic
// text; records are not copied (use copyFrom) but may be moved into another record.
class PUserAttribute
{
public:
    // Room in the record for a text and its terminator.
    static constexpr uint32_t kStaticTextSize = 64;

    PUserAttribute() = default;
    ~PUserAttribute();
    PUserAttribute(const PUserAttribute&) = delete;
    PUserAttribute& operator=(const PUserAttribute&) = delete;

    // Every setter first frees a dynamic text the record holds.
    void setBool(bool flag);
    void setInt(int32_t value);
    void setFloat(float value);
    // PE_RESULT_NULL_POINTER_ARGUMENT for null; a text shorter than kStaticTextSize is copied into the record
    // (Static), a longer one into an owned block (Dynamic; PE_RESULT_OUT_OF_MEMORY without memory, the record
    // is then Unknown).
    [[nodiscard]] PResult setString(const char* text);
    void setVector(const Vectormath::Aos::Vector4& vector);
    // 16 floats, four groups of four (the matrix's columns); PE_RESULT_NULL_POINTER_ARGUMENT for null.
    [[nodiscard]] PResult setMatrix(const float* values);
    void setSemantic(PUserAttributeSemantic* newSemantic) { semantic = newSemantic; }

    PUserAttributeType getType() const { return type; }
    PUserAttributeSemantic* getSemantic() const { return semantic; }
    // The values by type; what another type's getter answers is unspecified.
    bool getBool() const { return value.flag != 0; }
    int32_t getInt() const { return value.integer; }
    float getFloat() const { return value.real; }
    Vectormath::Aos::Vector4 getVector() const;
    const float* getMatrix() const { return value.matrix; }
    // The text of a Static or Dynamic value (valid while the record keeps it): PE_RESULT_NO_ERROR;
    // PE_RESULT_INSUFFICIENT_INFORMATION for other types.
    [[nodiscard]] PResult getString(const char*& text) const;

    // A copy of `other` (a dynamic text gets its own block: PE_RESULT_OUT_OF_MEMORY without memory).
    [[nodiscard]] PResult copyFrom(const PUserAttribute& other);
    // Takes over `other`'s value, type and semantic; `other` becomes Unknown without semantic.
    void moveFrom(PUserAttribute& other);

    // Reads the "USERATTRIBUTE" element the parser stands on and steps past it. PE_RESULT_CORRUPT_DATA for
    // another element, a missing or unknown "type" or a missing value attribute; PE_RESULT_OUT_OF_MEMORY
    // without memory.
    [[nodiscard]] PResult load(PParser& parser);
    [[nodiscard]] PResult save(PParser& parser) const;

private:
    void release();

    PUserAttributeSemantic* semantic = nullptr;
    union Value {
        uint8_t flag;
        int32_t integer;
        float real;
        char text[kStaticTextSize];
        char* dynamicText;
        float vector[4];
        float matrix[16];
    } value = {};
    PUserAttributeType type = PUserAttributeType::Unknown;
};

// A list of typed user attributes ("USERATTRIBUTELIST"), attached by tools to objects as user data
// to carry extra facts such as source file names or compiler options. Used under its database's
// lock.
class PUserAttributeList : public PObject
{
public:
    static PClassDescriptor classDescriptor;
    // The element of one record.
    static PClassDescriptor attributeClass;

    PUserAttributeList(PDatabase* database, const char* name);
    ~PUserAttributeList() override;

    const PClassDescriptor* getType() const override { return &classDescriptor; }

    // Resizes the list to n records: the first ones (up to the old count) keep their values, new
    // ones are Unknown without semantic, dropped ones are freed. PE_RESULT_OUT_OF_MEMORY without memory
    // (nothing changes).
    [[nodiscard]] PResult setCount(uint32_t n);
    uint32_t getCount() const { return count; }
    // Record i (below getCount).
    PUserAttribute& getAttribute(uint32_t i) { return records[i]; }
    const PUserAttribute& getAttribute(uint32_t i) const { return records[i]; }

    // PE_RESULT_CORRUPT_DATA without "count" or with fewer "USERATTRIBUTE" elements than it says; a record's
    // failure.
    [[nodiscard]] PResult load(PParser& parser) override;
    [[nodiscard]] PResult save(PParser& parser) override;
    // The clone gets copies of the records.
    [[nodiscard]] PResult cloneUserData(PObject* clone, PLinkHandler& handler) override;

private:
    // setCount, with the new array cut from the parser's pieces when one is given and the array
    // fits one (else from the heap).
    [[nodiscard]] PResult resize(uint32_t n, PParser* parser);

    PUserAttribute* records = nullptr;
    uint32_t count = 0;
    // The records are a piece of the parser that loaded them (PParser::allocateLoadedPiece).
    bool recordsArePiece = false;
};

} // namespace Ruviv
