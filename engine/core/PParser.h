#pragma once

#include "base/PError.h"
#include "base/PMemoryBase.h"
#include "core/PBase.h"
#include "core/PClassDescriptor.h"
#include "core/detail/PPieceCarver.h"

#include <cstddef>
#include <cstdint>

namespace Ruviv {

struct PDataType;
class PDatabase;
class PLinkProxyBase;
class PObject;
class PStream;
struct PUserDataListElement;

// One entry of a name table: a text and the value it stands for. A table ends with an entry whose
// name is null; that entry's value is the answer for a name the table does not hold.
struct PEnumEntry
{
    const char* name = nullptr;
    int32_t value = 0;
};

// The entry whose name equals text, or the terminating entry (also for a null text).
const PEnumEntry* findEnumEntryByName(const PEnumEntry* table, const char* text);
// The value of that entry (the terminator's value when the name is absent).
int32_t enumValueFromName(const PEnumEntry* table, const char* text);
// The name of the first entry holding value, or "UNKNOWN".
const char* enumNameFromValue(const PEnumEntry* table, int32_t value);

// What a link attribute is written as: the target's database name (null for a target in the
// database being saved) and object name, or the text of a link still waiting to be resolved.
struct PLinkAttributeText
{
    const char* databaseName = nullptr;
    const char* objectName = nullptr;
    // A link not resolved yet: the pending request's text (empty when there is none).
    bool unresolved = false;
    char pendingText[4096] = {};
    // The target is save-disabled: it is written as an empty text.
    bool saveDisabled = false;
};

// Reader and writer of the engine's element files, made for one stream and one database, either
// to load or to save it. A file is a tree of elements; every element is a registered element class
// and carries values of the attributes registered on its class or its ancestors, optionally data
// arrays and child elements. The load and save of every persistent class talk only to this
// interface, so one implementation serves the binary form (PBinaryParser) and the XML form
// (PXMLParser).
//
// While it stands on an element start the parser holds that element's attribute values in its
// value store, one slot per global attribute id, valid until the next nextElement.
//
// Failures are sticky: once a read or write failed, getStatus holds the first failing result and
// every later read answers false or that result; after a failed load or save the parser is only
// deleted. One thread uses a parser.
class PParser : public PBase, public PMemoryBase
{
public:
    static PClassDescriptor classDescriptor;

    // Longest string value an attribute holds (its slot keeps a terminating zero as well).
    static constexpr uint32_t kMaxStringLength = 4095;
    // Deepest nesting of elements a reader accepts; deeper files fail with PE_RESULT_CORRUPT_DATA.
    static constexpr uint32_t kMaxDepth = 512;

    ~PParser() override;
    PParser(const PParser&) = delete;
    PParser& operator=(const PParser&) = delete;

    const PClassDescriptor* getType() const override { return &classDescriptor; }

    // PE_RESULT_NO_ERROR, or the first failure of this parser (PE_RESULT_OUT_OF_MEMORY when the value store
    // could not be allocated).
    PResult getStatus() const { return status; }

    // Copies the value of an attribute the current element gave into destination: a 32-bit integer
    // or float (4 bytes), two floats (8), three (12), four (16); for a string the address of the
    // stored text (a const char*, valid until the next nextElement). False, with destination
    // untouched, when the element did not give the attribute or the id is unknown.
    bool getAttribute(uint32_t attributeId, void* destination) const;

    // Writing. valueType is the type of the value passed: 1 integer (int32_t*), 2 string (the
    // const char* itself), 3 float (float*), 4-6 two to four floats (float*), 7 link (only
    // writeLinkAttribute). Results: PE_RESULT_NULL_POINTER_ARGUMENT null value, PE_RESULT_INVALID_ARGUMENT a
    // value the form cannot hold (a string longer than kMaxStringLength, or, in XML, holding a double quote),
    // PE_RESULT_CORRUPT_DATA no element open or an unknown attribute id, PE_RESULT_INSUFFICIENT_INFORMATION a
    // value type the attribute or the operation does not take, PE_RESULT_UNKNOWN_ERROR the stream refused a
    // write, PE_RESULT_NOT_FOUND a link target without name or in an unnamed other database.
    [[nodiscard]] virtual PResult writeLinkAttribute(uint32_t attributeId, PAttributeType valueType,
                                                     const PLinkProxyBase& proxy) = 0;
    [[nodiscard]] virtual PResult writeAttribute(uint32_t attributeId, PAttributeType valueType,
                                                 const void* value) = 0;
    // Reads count elements of dataType into destination (count x the type's size bytes).
    // PE_RESULT_NULL_POINTER_ARGUMENT null type or destination; PE_RESULT_CORRUPT_DATA when no data stands
    // there; PE_RESULT_INSUFFICIENT_DATA when the data ends early.
    [[nodiscard]] virtual PResult readData(const PDataType* dataType, void* destination, uint32_t count) = 0;
    // Reads and checks the file header (PE_RESULT_CORRUPT_DATA when it is not this parser's form,
    // PE_RESULT_INSUFFICIENT_DATA when it ends early).
    [[nodiscard]] virtual PResult readHeader() = 0;
    // Steps to the next element start; with wantEnds also to each element end, reported as the
    // end-of-children marker (getEndMarker). Unknown elements are skipped whole, unknown attributes
    // ignored. False at the end of the data or on a failure (then getStatus is non-zero).
    virtual bool nextElement(bool wantEnds) = 0;
    // Starts one pass of a save (measuring: the binary form's first pass, which writes nothing).
    [[nodiscard]] virtual PResult beginFile(bool measuring) = 0;
    [[nodiscard]] virtual PResult endFile() = 0;
    // Opens an element of the descriptor's class; attributes follow, then data or children.
    [[nodiscard]] virtual PResult beginElement(const PClassDescriptor* descriptor) = 0;
    // Closes an element that has only attributes.
    [[nodiscard]] virtual PResult endEmptyElement() = 0;
    // Closes an element that has data or children.
    [[nodiscard]] virtual PResult endElement(const PClassDescriptor* descriptor) = 0;
    // Writes count elements of dataType from data. PE_RESULT_NULL_POINTER_ARGUMENT null type or data;
    // PE_RESULT_INVALID_ARGUMENT a type the form cannot write; PE_RESULT_UNKNOWN_ERROR a refused write.
    [[nodiscard]] virtual PResult writeData(const PDataType* dataType, const void* data, uint32_t count) = 0;

    // Helpers every load and save uses.

    bool getAttributeValue(uint32_t attributeId, void* destination) const
    {
        return getAttribute(attributeId, destination);
    }
    // The text of a string or link attribute the current element gave; false (text untouched) for
    // an attribute of another type or one the element did not give.
    bool readStringAttribute(uint32_t attributeId, const char*& text) const;
    [[nodiscard]] PResult setAttributeValue(uint32_t attributeId, PAttributeType valueType, const void* value)
    {
        return writeAttribute(attributeId, valueType, value);
    }
    // Writes the link of a user-data entry as a link attribute.
    [[nodiscard]] PResult writeLinkAttributeValue(uint32_t attributeId, PAttributeType valueType,
                                                  PUserDataListElement& entry);
    bool isCurrentElement(const PClassDescriptor* descriptor) const { return current == descriptor; }
    // True when the current element's class is the descriptor's or derives from it.
    bool isCurrentElementA(const PClassDescriptor* descriptor) const;
    // The class of the element the parser stands on, the end marker, or null (nothing, or a text
    // value of the XML form).
    const PClassDescriptor* getCurrentElement() const { return current; }
    // The end-of-children marker: the descriptor registered under "/".
    static const PClassDescriptor* getEndMarker();
    // Number of attribute ids the store covers (ids 1 to this number).
    uint32_t getAttributeCount() const { return attributeCount; }

    // Memory for what a load gives its objects (the bytes of a binary object, the records of a
    // list): n bytes (1 to kLargestLoadedPiece), aligned to 16, cut from blocks shared by the pieces
    // of this parser; null for another size or without memory. The holder frees it with
    // releaseLoadedPiece, on any thread; a block goes back to the heap once all its pieces are
    // released and the parser is gone.
    static constexpr size_t kLargestLoadedPiece = detail::PPieceCarver::kLargestPiece;
    void* allocateLoadedPiece(size_t n) { return pieces.carve(n); }
    static void releaseLoadedPiece(void* piece) { detail::PPieceCarver::release(piece); }

    PStream* getStream() const { return stream; }
    PDatabase* getDatabase() const { return database; }

protected:
    // Builds the value store for every attribute id registered now; getStatus is PE_RESULT_OUT_OF_MEMORY
    // when it cannot be allocated.
    PParser(PStream* stream, PDatabase* database);

    // The registered attribute of an id, null for 0, an id beyond the store or an unknown id.
    static const PAttributeDescriptor* findAttributeRecord(uint32_t attributeId);
    // Storage bytes of a value of a registered type; 0 for a type without storage.
    static uint32_t getValueSize(PAttributeType type);
    // True when an attribute registered with `registered` takes a value of type `passed`.
    static bool acceptsValueType(PAttributeType registered, PAttributeType passed);

    // The slot of an attribute id, null when it has no storage.
    uint8_t* getValueSlot(uint32_t attributeId) const
    {
        return attributeId <= attributeCount ? slots[attributeId] : nullptr;
    }
    // Marks the value of an attribute id as given (in its slot) or not given by the current element.
    void setPresent(uint32_t attributeId, bool present);
    // setPresent(attributeId, true) for an id with a slot.
    void markPresent(uint32_t attributeId) { entries[attributeId].stamp = currentStamp; }
    // Marks every value as not given (one counter step, not a pass over the store).
    void clearPresentFlags()
    {
        if (++currentStamp == 0) {
            restartStamps();
        }
    }

    // Describes what a link attribute holds. PE_RESULT_NOT_FOUND for a target without name or in an unnamed
    // other database.
    [[nodiscard]] PResult describeLink(const PLinkProxyBase& proxy, PLinkAttributeText& text) const;

    // Records the first failure; later ones are dropped.
    void recordFailure(PResult result);
    // recordFailure, then the first failure.
    PResult fail(PResult result)
    {
        recordFailure(result);
        return status;
    }

    PStream* stream;
    PDatabase* database;
    const PClassDescriptor* current = nullptr;
    PResult status = PE_RESULT_NO_ERROR;

private:
    // After 2^32 - 1 elements: clears every stamp and starts again from 1, so an old stamp cannot
    // pass as current.
    void restartStamps();

    // How getAttribute hands out the value of an id, fixed by its registered type.
    enum class ValueKind : uint8_t { None, Text, Bytes };
    // The current element's value of an id: given when its stamp is the current one.
    struct ValueEntry
    {
        uint32_t stamp;
        ValueKind kind;
        // Bytes of a value of kind Bytes.
        uint8_t size;
    };

    detail::PPieceCarver pieces;
    uint8_t* store = nullptr;
    ValueEntry* entries = nullptr;
    uint8_t** slots = nullptr;
    uint32_t attributeCount = 0;
    // Stamp of the values the current element gave; never 0, the stamp of a value not given.
    uint32_t currentStamp = 1;
};

} // namespace Ruviv
